#pragma once

#include "model/TuningHistory.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <vector>

// The recorder's note events while a recording runs; in memory only.
struct SessionsHistory {
    using NoteEvent = std::vector<TuningHistory>;

    explicit SessionsHistory(QString fileName = {}, QDateTime start = QDateTime::currentDateTime())
        : name(std::move(fileName))
        , startDate(std::move(start))
    {
    }

    QString name;
    std::map<qint64, std::vector<NoteEvent>> allNoteHistory;
    NoteEvent currentNoteHistory;
    const QDateTime startDate;
};
