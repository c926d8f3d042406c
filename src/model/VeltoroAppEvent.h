/*
 * Declares the event type: a case tag plus a parameter map, built only through one static factory
 * per case, so each case always comes with the keys its factory fills. Readers get the tag, the
 * sent name and the map through three getters.
 */
#pragma once

#include <QString>
#include <QVariantMap>

// The closed vocabulary of usage events. Each event is made by the factory of
// its case and answers its event name and parameters; parameter values keep
// their own types (QString, bool, float, int), never converted to text.
class VeltoroAppEvent {
public:
    // There is one enumerator per factory below, in the same order. name() switches over all of
    // them, so a new enumerator needs its own factory and its own name, or it yields an empty
    // name.
    enum class Case {
        pageViewed,
        buttonClicked,
        changedTheme,
        useDeviceThemeChanged,
        viewedSupporter,
        tunerDisplayChanged,
        tunerCalibrationChanged,
        tunerTemperamentChanged,
        tunerTemperamentKeyChanged,
        tunerExperienceChanged,
        tunerHistoryLengthChanged,
        tunerResponseSpeedChanged,
        tunerNotationChanged,
        tunerDampeningChanged,
        tunerTranspositionChanged,
        tunerVibratoWidthChanged,
        tunerRangeChanged,
        tunerMicSensitivityChanged,
        tunerLineIndicatorChanged,
        savedTemperament,
        reverbLevelChanged,
        toneGeneratorToneChanged,
        toneGeneratorOctaveRoundingChanged,
        metronomeFlashChanged,
        metronomeNonAccentChanged,
        metronomeAccentChanged,
        metronomeBeat1Changed,
        metronomeFlashTypeChanged,
        addedSiriShortcut,
        editedSiriShortcut,
        deletedSiriShortcut,
        sharedRecording,
        sharedSession,
        sessionSortChanged,
        sessionRenamed,
        sessionCreated,
        miniPlayerSpeedChanged,
        miniPlayerPlayThroughTunerChanged,
        launchedApp,
        changeAppIcon,
    };

    // Argument names differ from the keys that are sent in places: pageName goes under page_name,
    // and the shortcut factories' name goes under value.
    static VeltoroAppEvent pageViewed(const QString& pageName);
    static VeltoroAppEvent buttonClicked(const QString& buttonName, const QString& pageName);
    static VeltoroAppEvent changedTheme(const QString& name);
    static VeltoroAppEvent useDeviceThemeChanged(bool value);
    static VeltoroAppEvent viewedSupporter(const QString& url);
    static VeltoroAppEvent tunerDisplayChanged(const QString& orientation);
    static VeltoroAppEvent tunerCalibrationChanged(float value);
    static VeltoroAppEvent tunerTemperamentChanged(const QString& value);
    static VeltoroAppEvent tunerTemperamentKeyChanged(const QString& value);
    static VeltoroAppEvent tunerExperienceChanged(const QString& level);
    static VeltoroAppEvent tunerHistoryLengthChanged(int value);
    static VeltoroAppEvent tunerResponseSpeedChanged(int value);
    static VeltoroAppEvent tunerNotationChanged(const QString& value);
    static VeltoroAppEvent tunerDampeningChanged(float value);
    // value is the transposition amount; it is sent under transposition together with
    // instrument_name.
    static VeltoroAppEvent tunerTranspositionChanged(int value, const QString& instrumentName);
    static VeltoroAppEvent tunerVibratoWidthChanged(int value);
    static VeltoroAppEvent tunerRangeChanged(const QString& value);
    static VeltoroAppEvent tunerMicSensitivityChanged(int value);
    static VeltoroAppEvent tunerLineIndicatorChanged(const QString& value);
    static VeltoroAppEvent savedTemperament(const QString& name, const QString& offsets);
    static VeltoroAppEvent reverbLevelChanged(int value);
    static VeltoroAppEvent toneGeneratorToneChanged(const QString& value);
    static VeltoroAppEvent toneGeneratorOctaveRoundingChanged(bool value);
    static VeltoroAppEvent metronomeFlashChanged(bool value);
    static VeltoroAppEvent metronomeNonAccentChanged(const QString& value);
    static VeltoroAppEvent metronomeAccentChanged(const QString& value);
    static VeltoroAppEvent metronomeBeat1Changed(const QString& value);
    static VeltoroAppEvent metronomeFlashTypeChanged(const QString& value);
    static VeltoroAppEvent addedSiriShortcut(const QString& name);
    static VeltoroAppEvent editedSiriShortcut(const QString& name);
    static VeltoroAppEvent deletedSiriShortcut(const QString& name);
    // The argument to is sent under the channel key.
    static VeltoroAppEvent sharedRecording(const QString& filename, const QString& to);
    static VeltoroAppEvent sharedSession(const QString& name, const QString& to);
    static VeltoroAppEvent sessionSortChanged(const QString& value);
    static VeltoroAppEvent sessionRenamed(const QString& value);
    // Sent with the keys name, duration, fileSize, notes and percentInTune, in argument order.
    static VeltoroAppEvent sessionCreated(
        const QString& name, float duration, int fileSize, int notes, int percentInTune);
    static VeltoroAppEvent miniPlayerSpeedChanged(int value);
    static VeltoroAppEvent miniPlayerPlayThroughTunerChanged(bool value);
    static VeltoroAppEvent launchedApp(const QString& value);
    static VeltoroAppEvent changeAppIcon(const QString& value);

    // The tag lets callers branch on the kind of event without comparing name strings.
    Case eventCase() const { return case_; }
    QString name() const;
    // Returns a copy of the map. QVariantMap is implicitly shared, so the copy is cheap until it
    // is modified, and changing it never changes the event.
    QVariantMap parameters() const { return parameters_; }

private:
    // Private, so no caller can pair a case with keys that its factory would not produce.
    VeltoroAppEvent(Case eventCase, QVariantMap parameters);

    // Set once at construction; with no setters, the case and the map stay matched for the event's
    // life.
    Case case_;
    QVariantMap parameters_;
};
