/*
 * Turns key presses into two-number lists for the patch, adding the transposition read from the
 * settings at send time. It silences the whole tone generator on two occasions: when the
 * transposition changes, which also happens once as the service is built, and when the application
 * goes to the background while no key holds a note.
 */
#include "audio/ToneGeneratorService.h"

#include "audio/PatchMessages.h"
#include "audio/PdSender.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Settings.h"

ToneGeneratorService& ToneGeneratorService::shared()
{
    // Allocated once and never deleted here, so the shared service is not torn down at process
    // exit.
    static ToneGeneratorService* service = new ToneGeneratorService(Settings::shared());
    return *service;
}

ToneGeneratorService::ToneGeneratorService(Settings& settings)
    : settings_(settings)
{
    backgroundObserver_
        = NotificationCenter::defaultCenter().addObserver(NotificationName::applicationDidEnterBackground,
            [this](const Notification&) { applicationDidEnterBackground(); });
    // The subscription fires at once, so creating the service clears the tone generator.
    // The bag is a member, so the subscription ends with the service.
    disposeBag.insert(settings_.transposition.asObservable().distinctUntilChanged().subscribe(
        [this](const Instrument&) { clearAllNotes(); }));
}

ToneGeneratorService::~ToneGeneratorService() { backgroundObserver_.dispose(); }

void ToneGeneratorService::noteOn(int midiNote) { sendNote(midiNote, 1); }

void ToneGeneratorService::noteOff(int midiNote) { sendNote(midiNote, 0); }

void ToneGeneratorService::sendNote(int note, int velocity)
{
    // The transposition is read on every send; note 60 under a transposition of -2 goes out as
    // [58, 1].
    const int semitones = settings_.transposition.value().transposition;
    PdSender::current().sendList(
        { static_cast<float>(note + semitones), static_cast<float>(velocity) }, patch::tones::playList);
}

void ToneGeneratorService::applicationDidEnterBackground()
{
    // While a key holds a note, the state is on and the note keeps sounding in the background.
    if (state == ToneGeneratorState::off)
        clearAllNotes();
}

void ToneGeneratorService::clearAllNotes() { PdSender::current().sendBang(patch::tones::clearAllNotes); }
