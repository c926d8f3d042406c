#pragma once

#include "TunerFixture.h"
#include "TunerTestSupport.h"
#include "audio/PatchMessages.h"
#include "audio/ToneGeneratorService.h"
#include "platform/VirtualScheduler.h"
#include "support/RecordingAnalyticsProvider.h"
#include "tuner/HexNoteButton.h"
#include "tuner/PianoKeyboardView.h"
#include "tuner/PianoView.h"
#include "tuner/ToneGenerator.h"
#include "tuner/TunerComponentsView.h"

#include <QApplication>
#include <chrono>
#include <utility>
#include <vector>

// The [note, velocity] lists sent to "PlayList".
using PlayList = std::vector<std::pair<int, int>>;

// The keyboard area shown in a window, on the hexagonal keys unless a test switches, with
// the patch and analytics recorded. Touches are real touch events on the window; both
// keyboards time their taps on a virtual clock, so a test decides the time between them.
class KeyboardAreaTest : public TunerTest {
protected:
    void SetUp() override
    {
        TunerTest::SetUp();
        Settings& settings = Settings::shared();
        settings.bOctaveRounding = true;
        settings.tunerComponent = TunerComponent::ToneGenerator;
        ToneGeneratorService::shared().state = ToneGeneratorState::off;
        area = std::make_unique<TunerComponentsView>();
        area->setScheduler(clock);
        area->resize(414, 220);
        area->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
        keys = area->toneGeneratorView;
        piano = area->pianoView;
        sender.clear();
        analytics->clear();
    }
    void TearDown() override { area.reset(); }

    // The [note, velocity] lists sent to "PlayList", in order; taken, so the next call
    // sees only what came after.
    PlayList takePlayList()
    {
        PlayList sent;
        for (const auto& message : sender.to(patch::tones::playList))
            sent.emplace_back(int(message.values.at(0)), int(message.values.at(1)));
        sender.clear();
        return sent;
    }
    int clearBangs() const { return int(sender.to(patch::tones::clearAllNotes).size()); }

    QPoint inWindow(QWidget* view, QPointF local) const
    {
        return area->mapFromGlobal(view->mapToGlobal(local)).toPoint();
    }
    QPoint centreOf(QWidget* key) const { return inWindow(key, QPointF(key->width() / 2.0, key->height() / 2.0)); }
    QTest::QTouchEventWidgetSequence touch() { return QTest::touchEvent(area.get(), touchScreen()); }
    // One finger down for a tenth of a second on the clock.
    void tap(QWidget* key)
    {
        touch().press(0, centreOf(key));
        clock.advance(tapLength);
        touch().release(0, centreOf(key));
    }
    HexNoteButton* key(int pitchClass) const { return keys->notes.at(pitchClass); }
    // Makes the last accepted press the given note, as if it had just sounded.
    void after(int note)
    {
        keys->lastNote = note;
        keys->lastNoteMod = ((note % 12) + 12) % 12;
        keys->firstNote = false;
    }

    static constexpr std::chrono::milliseconds tapLength { 100 };

    VirtualScheduler clock;
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
    std::unique_ptr<TunerComponentsView> area;
    ToneGenerator* keys = nullptr;
    PianoView* piano = nullptr;
};
