#pragma once

#include <QList>
#include <QString>

// A named tempo range in beats per minute, both ends inclusive.
struct TempoMarking {
    QString name;
    QString description;
    int min = 0;
    int max = 0;

    bool operator==(const TempoMarking&) const = default;
};

// The tempo markings, slowest first. Neighbouring rows share their boundary tempo; no row
// covers tempos above 300. Built once on first use and shared read-only.
const QList<TempoMarking>& tempoMarkingTable();
