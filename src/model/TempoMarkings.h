#pragma once

#include "audio/PdListener.h"

#include <QObject>
#include <QString>
#include <functional>

// The tempo marking selected for the metronome. It follows every tempo the system sends to
// "tempoFromApp" (the dispatcher delivers our own sends to listeners of that name too) and
// lets the metronome screen step through the markings. Main thread only.
class TempoMarkings : public QObject, public PdListener {
    Q_OBJECT
public:
    static constexpr const char* tempoSource = "tempoFromApp";

    // Registers with PdDispatcher::shared() for "tempoFromApp" (for the rest of the object's
    // life) and selects the marking of the current settings tempo.
    explicit TempoMarkings(QObject* parent = nullptr);

    int currentTempoMarkingIndex() const { return _currentTempoMarkingIndex; }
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

    // The dispatcher's callback: the value truncated toward zero is the tempo. Values that
    // are not finite or do not fit an int change nothing.
    void receiveFloat(float value, const std::string& source) override;

    // Where the constructor reads the current tempo. The settings store installs a source
    // returning its tempo; until then (or after setting an empty function) it is the default
    // tempo, 60. Main thread only.
    using TempoSource = std::function<int()>;
    static void setCurrentTempoSource(TempoSource source);
    static int currentSettingsTempo();

signals:
    // The selection or one of the current texts changed.
    void changed();

private:
    int _currentTempoMarkingIndex = 0;
    QString currentName_;
    QString currentDescription_;
    int currentValue_ = 0;
};
