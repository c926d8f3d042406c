/*
 * Keeps the selected tempo marking in step with the metronome tempo. Two process-wide slots, the
 * settings tempo source and the installed feed, are read only when a TempoMarkings is constructed,
 * so they must be set before the objects that should use them are made. Every selection goes
 * through setCurrentTempoMarkingIndex, which wraps the index, copies the row's texts and max, and
 * emits changed.
 */
#include "model/TempoMarkings.h"

#include "model/TempoFeed.h"
#include "model/TempoMarking.h"

#include <cmath>
#include <limits>

namespace {

// Used while no source is installed; 60 selects Larghetto (58 to 66).
constexpr int defaultTempo = 60;

// Function-local statics are created on first use, so they exist before any constructor reads
// them.
TempoMarkings::TempoSource& settingsTempoSource()
{
    static TempoMarkings::TempoSource source;
    return source;
}

const TempoFeed*& installedTempoFeed()
{
    static const TempoFeed* feed = nullptr;
    return feed;
}

} // namespace

TempoMarkings::TempoMarkings(QObject* parent)
    : QObject(parent)
{
    // The subscription is kept in subscriptions_, which ties its end to this object; the lambda
    // captures this for that long.
    if (const TempoFeed* feed = installedTempoFeed())
        feed->tempos().subscribe([this](float tempo) { receiveTempo(tempo); }).disposed(subscriptions_);
    // Runs after subscribing; with no source installed this selects Larghetto, the first row
    // covering 60.
    updateTempoMarkingsWithTempo(currentSettingsTempo());
}

void TempoMarkings::setCurrentTempoMarkingIndex(int index)
{
    const QList<TempoMarking>& table = tempoMarkingTable();
    const int rows = static_cast<int>(table.size());
    // Wraps rather than clamps: -1 gives row 17 (Super fast!) and 18 gives row 0, so prevTempo
    // from row 0 lands on the last row.
    if (index < 0)
        index = rows - 1;
    else if (index >= rows)
        index = 0;
    const TempoMarking& row = table.at(index);
    currentTempoMarkingIndex_ = index;
    currentName_ = row.name;
    currentDescription_ = row.description;
    // currentValue_ becomes the row's upper bound, e.g. 69 for Adagio, not the tempo that chose
    // the row.
    currentValue_ = row.max;
    emit changed();
}

int TempoMarkings::currentTempoMarkingTempo() const { return tempoMarkingTable().at(currentTempoMarkingIndex_).max; }

void TempoMarkings::setCurrentName(const QString& name)
{
    // Changes the text only; the index stays, and the next selection overwrites the text.
    currentName_ = name;
    emit changed();
}

void TempoMarkings::setCurrentDescription(const QString& description)
{
    currentDescription_ = description;
    emit changed();
}

void TempoMarkings::nextTempo() { setCurrentTempoMarkingIndex(currentTempoMarkingIndex_ + 1); }

void TempoMarkings::prevTempo() { setCurrentTempoMarkingIndex(currentTempoMarkingIndex_ - 1); }

void TempoMarkings::updateTempoMarkingsWithTempo(int tempo)
{
    const QList<TempoMarking>& table = tempoMarkingTable();
    for (int row = 0; row < table.size(); ++row) {
        // Boundary example: 116 matches Allegro Moderato (112 to 116) before Allegro; negative
        // tempos or 301 match nothing and leave the selection as it is.
        if (table.at(row).min <= tempo && tempo <= table.at(row).max) {
            setCurrentTempoMarkingIndex(row);
            return;
        }
    }
}

void TempoMarkings::receiveTempo(float value)
{
    // Truncates toward zero, so 119.9 becomes 119 (Allegro) and -0.5 becomes 0 (Larghissimo).
    const double tempo = std::trunc(static_cast<double>(value));
    // The range test keeps the int cast defined for huge floats; NaN stays NaN after trunc and
    // fails isfinite.
    if (!std::isfinite(tempo) || tempo < std::numeric_limits<int>::min() || tempo > std::numeric_limits<int>::max())
        return;
    updateTempoMarkingsWithTempo(static_cast<int>(tempo));
}

void TempoMarkings::setCurrentTempoSource(TempoSource source) { settingsTempoSource() = std::move(source); }

int TempoMarkings::currentSettingsTempo()
{
    const TempoSource& source = settingsTempoSource();
    // An empty std::function tests false, so clearing the source falls back to 60.
    return source ? source() : defaultTempo;
}

void TempoMarkings::setTempoFeed(const TempoFeed* feed) { installedTempoFeed() = feed; }
