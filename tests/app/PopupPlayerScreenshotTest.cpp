// Renders the popup player bar over the recorder tab in both themes, for a person to look
// at: stopped, playing at 50 %, with its speed sheet up, and with its content open.
#include "app/PopupPlayerHost.h"
#include "audio/AudioService.h"
#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PopupBar.h"
#include "platform/gui/WaveformView.h"
#include "sessions/AudioPlayerViewController.h"
#include "sessions/SessionsTestSupport.h"
#include "sessions/SessionsViewController.h"
#include "support/AudioFileProbe.h"
#include "support/RecordingPdSender.h"
#include "support/ScreenshotPath.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Builds, for each theme, a window with the sessions list inside a navigation screen, the popup
// bar and a four-tab bar, all running transitions on one virtual clock; SetUp stores one session
// with a generated audio file and a second row that only fills the list.
class PopupPlayerScreenshotTest : public SessionsLibraryTest {
protected:
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        sender.install();
        AudioService::sharedInstance().setupPd();
        // A phrase that swells and fades, so the waveform has a shape.
        ASSERT_TRUE(makeWithFfmpeg(
            "aevalsrc=0.8*sin(2*PI*330*t)*abs(sin(PI*t/1.6)):s=8000:d=12", {}, Paths::sessions() + "/Etude in D.m4a"));
        Session row;
        row.id = "etude";
        row.setFilename("Etude in D.m4a");
        row.duration = 12;
        row.date = QDateTime(QDate(2026, 12, 1), QTime(18, 30));
        session = store_->add(row);
        Session other;
        other.id = "scales";
        other.setFilename("Scales in G.m4a");
        other.duration = 95;
        other.date = QDateTime(QDate(2026, 11, 28), QTime(9, 15));
        store_->add(other);
    }

    // The recorder tab, the bar and a tab bar, in the theme; the player set up and in.
    void build(const QString& theme)
    {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        window = std::make_unique<QWidget>();
        window->resize(375, 667);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The list's root is a Session built in place with name Sessions and id top, shown sorted
        // by date from the fixture's store.
        auto top = std::make_shared<Session>();
        top->name = "Sessions";
        top->id = "top";
        list = new SessionsViewController(top, SessionsSort::date, *store_);
        list->setTransitionScheduler(clock);
        auto* navigation = new NavigationController(list);
        navigation->setTransitionScheduler(clock);
        layout->addWidget(navigation, 1);
        bar = new PopupBar(window.get());
        bar->setTransitionScheduler(clock);
        layout->addWidget(bar);
        auto* tabs = new QTabBar(window.get());
        for (const char* title : { "Tuner", "Metronome", "Recorder", "Settings" })
            tabs->addTab(title);
        // Index 2 selects the Recorder tab, so the bar is pictured over that tab.
        tabs->setCurrentIndex(2);
        tabs->setExpanding(true);
        layout->addWidget(tabs);
        // Ignores the close callback; the content is a filled ViewController with the session's
        // display name centred in it and used as its navigation title.
        host = std::make_unique<PopupPlayerHost>(*bar, [this](const SessionRef& shown, std::function<void()>) {
            // Stands in for the session screen in popup mode.
            auto* content = new ViewController();
            content->setAutoFillBackground(true);
            auto* text = new QLabel(shown->displayName(), content);
            text->setAlignment(Qt::AlignCenter);
            (new QVBoxLayout(content))->addWidget(text);
            NavigationItem::of(content)->setTitle(shown->displayName());
            return content;
        });
        window->show();
        // Appearance is driven by hand so the list goes through its appear calls as it would
        // inside a shown navigation screen.
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        // Calls showPlayer with a notification built in place, not through observe(); the clock
        // advance lets the bar's entrance finish before the player is read.
        host->showPlayer({ NotificationName::didSelectAnalyzeSession, session });
        clock.advance(400ms);
        player = host->player();
        ASSERT_NE(player, nullptr);
        // The spy is made before the hasPeaks check, so a render that finishes between the check
        // and the wait is still caught.
        QSignalSpy rendered(player->waveform(), &WaveformView::waveformRendered);
        if (!player->waveform()->hasPeaks()) {
            ASSERT_TRUE(rendered.wait(60000));
        }
    }
    void save(const QString& name)
    {
        // Activates the layout and advances the clock so pending layout and transitions end, then
        // qWait lets paint events run before the window is grabbed.
        window->layout()->activate();
        clock.advance(400ms);
        QTest::qWait(30);
        const QImage image = window->grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(screenshotPath("app", name)));
    }
    void TearDown() override
    {
        // player is a QPointer, so this skips a player already deleted; the clock advance lets the
        // bar's dismiss run before the host and window go.
        if (player)
            player->closeAction();
        clock.advance(400ms);
        host.reset();
        window.reset();
        // A file decodes and goes to the patch on a worker: nothing may reach the recording
        // sender once it is gone.
        EXPECT_TRUE(QTest::qWaitFor([] { return !AudioService::sharedInstance().filePlayer().isBusy(); }, 60000));
        SessionsLibraryTest::TearDown();
    }

    RecordingPdSender sender;
    SessionRef session;
    VirtualScheduler clock;
    std::unique_ptr<QWidget> window;
    SessionsViewController* list = nullptr;
    PopupBar* bar = nullptr;
    std::unique_ptr<PopupPlayerHost> host;
    QPointer<AudioPlayerViewController> player;
};

TEST_F(PopupPlayerScreenshotTest, BarStoppedPlayingSheetAndContentInBothThemes)
{
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        SCOPED_TRACE(theme);
        build(theme);
        // For example OriginalLight becomes Light and then light, giving file names such as
        // popup-player-stopped-light.
        const QString suffix = QString(theme).remove("Original").toLower();
        save("popup-player-stopped-" + suffix);

        player->setState(AudioPlayerViewController::PlaybackState::play);
        // Delivers a playback percent of 50 as the patch would; the start label then reads 00:06,
        // half of the session's 12-second duration.
        PdDispatcher::shared().deliverFloat(patch::filePlayer::playbackPercent, 50);
        QCoreApplication::processEvents();
        ASSERT_EQ(player->playbackStartTimeLabel()->text(), "00:06");
        save("popup-player-playing-50-" + suffix);

        player->speedChangeAction();
        save("popup-player-speed-sheet-" + suffix);
        // The sheet is photographed before the check, so its screenshot is written even when the
        // sheet is missing; choosing an option then closes it for the next state.
        ASSERT_NE(player->speedSheet(), nullptr);
        player->speedSheet()->choose(10);
        clock.advance(400ms);

        player->tapAction();
        save("popup-player-content-" + suffix);
        player->closeAction();
        clock.advance(400ms);
        // Host and window are dropped at the end of each round, so the next theme builds
        // everything afresh.
        host.reset();
        window.reset();
    }
}

} // namespace
