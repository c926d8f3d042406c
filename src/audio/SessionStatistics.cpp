#include "audio/SessionStatistics.h"

#include <cmath>
#include <optional>
#include <vector>

namespace {

// Milliseconds since the epoch at which each of an event's readings was taken, in
// `instants`. A local date is converted through the C library, which reads the zone's
// rules again on each call (a stat of the zone file): done per reading, that held the
// window for a second after a long take. So a local date's offset from UTC is asked for
// at the event's two ends only; when they agree, it is the offset of every reading
// between them (a zone never changes its offset twice within one note), and each reading
// costs only its wall-clock time. When the offset changed within the event, or a date
// is not local, each reading is converted on its own.
void readingInstants(const SessionStatistics::NoteEvent& event, std::vector<qint64>& instants)
{
    constexpr qint64 msecsPerDay = 86'400'000;
    constexpr qint64 epochJulianDay = 2'440'588; // 1970-01-01
    auto wallClock = [](const QDateTime& date) {
        return (date.date().toJulianDay() - epochJulianDay) * msecsPerDay + date.time().msecsSinceStartOfDay();
    };
    auto isLocal = [](const QDateTime& date) { return date.isValid() && date.timeSpec() == Qt::LocalTime; };

    instants.clear();
    instants.reserve(event.size());
    const QDateTime& first = event.front().date;
    const QDateTime& last = event.back().date;
    std::optional<qint64> offset;
    if (isLocal(first) && isLocal(last)) {
        const qint64 firstOffset = wallClock(first) - first.toMSecsSinceEpoch();
        if (firstOffset == wallClock(last) - last.toMSecsSinceEpoch())
            offset = firstOffset;
    }
    for (const TuningHistory& reading : event)
        instants.push_back(
            offset && isLocal(reading.date) ? wallClock(reading.date) - *offset : reading.date.toMSecsSinceEpoch());
}

double secondsBetween(qint64 from, qint64 to) { return static_cast<double>(to - from) / 1000.0; }

bool reachesTune(float cents, float tolerance) { return std::fabs(cents) <= tolerance; }
bool isInTune(float cents, float tolerance) { return std::fabs(cents) < tolerance; }

// A running mean. Cents are summed as 32-bit reals in arrival order and divided by
// their count as a 32-bit real (Mean<float>); times and phase figures in 64 bits.
template <typename Number> struct Mean {
    Number sum = 0;
    int count = 0;
    void add(Number value)
    {
        sum += value;
        ++count;
    }
    std::optional<double> value() const
    {
        if (count == 0)
            return std::nullopt;
        return static_cast<double>(sum / static_cast<Number>(count));
    }
};

} // namespace

float SessionStatistics::inTuneTolerance(int tuningWidth, float vibratoWidth)
{
    return static_cast<float>(tuningWidth) + (tuningWidth == 2 ? vibratoWidth : 0.0f);
}

NoteHistory SessionStatistics::noteStatistics(qint64 note, const std::vector<NoteEvent>& events, float tolerance)
{
    Mean<double> timeUntilInTune, attack, sustain, release;
    Mean<float> allCents;
    int inTune = 0;
    std::vector<qint64> instants;
    for (const NoteEvent& event : events) {
        if (event.empty())
            continue;
        readingInstants(event, instants);
        const qint64 start = instants.front();
        const qint64 end = instants.back();
        const double length = secondsBetween(start, end);
        const double window = std::min(length / 8.0, maximumPhaseWindow);

        for (size_t i = 0; i < event.size(); ++i) {
            if (reachesTune(event[i].centsOffset, tolerance)) {
                timeUntilInTune.add(secondsBetween(start, instants[i]));
                break;
            }
        }
        Mean<float> attackCents, sustainCents, releaseCents;
        for (size_t i = 0; i < event.size(); ++i) {
            const TuningHistory& reading = event[i];
            const double sinceStart = secondsBetween(start, instants[i]);
            const double untilEnd = secondsBetween(instants[i], end);
            if (sinceStart < window)
                attackCents.add(reading.centsOffset);
            if (sinceStart > window && untilEnd > window)
                sustainCents.add(reading.centsOffset);
            if (untilEnd < window)
                releaseCents.add(reading.centsOffset);
            allCents.add(reading.centsOffset);
            if (isInTune(reading.centsOffset, tolerance))
                ++inTune;
        }
        // An event too short or too sparse to have a sustain has no say in the
        // sustain figure, rather than wiping it out.
        for (auto [mean, phase] : { std::pair { attackCents.value(), &attack },
                 std::pair { sustainCents.value(), &sustain }, std::pair { releaseCents.value(), &release } }) {
            if (mean)
                phase->add(*mean);
        }
    }

    NoteHistory history;
    history.note = note;
    history.averageTimeUntilInTune = timeUntilInTune.value().value_or(neverInTune);
    history.averageDeviation = static_cast<float>(allCents.value().value_or(0.0));
    history.percentInTune = allCents.count > 0 ? static_cast<double>(inTune) / allCents.count * 100.0 : 0.0;
    // A phase that no event had is stored as 0.
    history.averageAttackDeviation = attack.value().value_or(0.0);
    history.averageSustainDeviation = sustain.value().value_or(0.0);
    history.averageReleaseDeviation = release.value().value_or(0.0);
    history.playCount = static_cast<qint64>(events.size());
    return history;
}

SessionData SessionStatistics::sessionData(const NoteEvents& allNoteHistory, float tolerance, const QString& id)
{
    SessionData data;
    data.id = id;
    Mean<float> allCents;
    int readings = 0, inTune = 0;
    Mean<double> timeUntilInTune;
    for (const auto& [note, events] : allNoteHistory) {
        const NoteHistory history = noteStatistics(note, events, tolerance);
        // Only notes that came in tune have a time to average; a note that never
        // did is not a negative time.
        if (history.averageTimeUntilInTune != neverInTune)
            timeUntilInTune.add(history.averageTimeUntilInTune);
        data.noteHistory.push_back(history);
        for (const NoteEvent& event : events) {
            for (const TuningHistory& reading : event) {
                allCents.add(reading.centsOffset);
                ++readings;
                if (isInTune(reading.centsOffset, tolerance))
                    ++inTune;
            }
        }
    }
    data.averageDeviation = static_cast<float>(allCents.value().value_or(0.0));
    data.averageTimeUntilInTune = timeUntilInTune.value().value_or(neverInTune);
    data.percentInTune
        = readings > 0 ? static_cast<double>(static_cast<float>(inTune) / static_cast<float>(readings) * 100.0f) : 0.0;
    return data;
}
