#pragma once

#include "platform/DisposeBag.h"

#include <QObject>
#include <QString>
#include <functional>

class TempoFeed;

// The tempo marking selected for the metronome. It follows every tempo the system sends to
// the metronome (through the installed TempoFeed) and lets the metronome screen step through
// the markings. Main thread only.
class TempoMarkings : public QObject {
    Q_OBJECT
public:
    // Subscribes to the installed tempo feed (for the rest of the object's life) and selects
    // the marking of the current settings tempo.
    explicit TempoMarkings(QObject* parent = nullptr);

    int currentTempoMarkingIndex() const { return currentTempoMarkingIndex_; }
    // Below 0 selects the last row, past the last row selects row 0; copies the row's name,
    // description and max.
    void setCurrentTempoMarkingIndex(int index);
    int currentTempoMarkingTempo() const;

    const QString& currentName() const { return currentName_; }
    void setCurrentName(const QString& name);
    const QString& currentDescription() const { return currentDescription_; }
    void setCurrentDescription(const QString& description);
    int currentValue() const { return currentValue_; }

    void nextTempo();
    void prevTempo();

    // Selects the first row with min <= tempo <= max, so a shared boundary tempo goes to the
    // lower row; a tempo no row covers changes nothing.
    void updateTempoMarkingsWithTempo(int tempo);

    // A tempo from the feed: the value truncated toward zero is the tempo. Values that are
    // not finite or do not fit an int change nothing.
    void receiveTempo(float value);

    // Where the constructor reads the current tempo. The launch installs a source returning
    // the settings' tempo; until then (or after setting an empty function) it is the default
    // tempo, 60. Main thread only.
    using TempoSource = std::function<int()>;
    static void setCurrentTempoSource(TempoSource source);
    static int currentSettingsTempo();

    // Where markings created afterwards hear the tempi sent to the metronome. Start-up
    // installs the audio side's feed; without one (the default, or after nullptr) markings
    // change only when told to. The feed must outlive the markings. Main thread only.
    static void setTempoFeed(const TempoFeed* feed);

signals:
    // The selection or one of the current texts changed.
    void changed();

private:
    int currentTempoMarkingIndex_ = 0;
    QString currentName_;
    QString currentDescription_;
    int currentValue_ = 0;
    DisposeBag subscriptions_;
};
