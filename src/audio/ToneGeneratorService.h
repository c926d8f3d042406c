#pragma once

#include "audio/ToneGeneratorState.h"
#include "platform/Disposable.h"
#include "platform/DisposeBag.h"

#include <QObject>
#include <QString>

class Settings;

// Turns note-on and note-off requests into "PlayList" messages with the current
// transposition applied, and silences the tone generator whenever the transposition
// changes or the application goes to the background while no note is sustained.
//
// Main thread only.
class ToneGeneratorService : public QObject {
    Q_OBJECT
public:
    // The process's service over Settings::shared(), created on first use.
    static ToneGeneratorService& shared();

    // A service over the given settings store; creating it clears the tone generator once.
    explicit ToneGeneratorService(Settings& settings);
    ~ToneGeneratorService() override;

    // Written by the hexagonal keys and the piano: on while they sustain notes.
    ToneGeneratorState state = ToneGeneratorState::off;
    DisposeBag disposeBag;

    void noteOn(int midiNote);
    void noteOff(int midiNote);
    // [note + transposition semitones, velocity] to "PlayList".
    void sendNote(int note, int velocity);

    // Stops every note the tone generator sounds (the keys clear their own marks).
    void clearAllNotes();

    void applicationDidEnterBackground();

private:
    Settings& settings_;
    Disposable backgroundObserver_;
};
