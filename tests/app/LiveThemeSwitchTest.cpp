// A theme switched while the application runs, whichever screen shows: after the switch,
// and again after switching back, the screen is drawn in the theme it should be. Each
// probe looks at the window's pixels where a label or icon is: the colour most of its
// area shows must be the theme's background there, and enough of its pixels must lie
// well over toward the theme's colour for the text or the icon.
#include "ThemedMainWindowFixture.h"
#include "metronome/MetronomeViewController.h"
#include "model/Settings.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/TopMostScreen.h"
#include "sessions/SessionViewController.h"
#include "sessions/SessionsViewController.h"
#include "sessions/SessionsViewControllerCell.h"
#include "sessions/SessionsViewHeader.h"
#include "settings/SettingsViewController.h"
#include "support/Eventually.h"
#include "support/ScreenshotPath.h"
#include "support/WavFixture.h"
#include "tuner/TunerToneGeneratorViewController.h"
#include "tuner/TunerView.h"
#include "ui/FittingLabel.h"
#include "ui/MiniControlPlusMinusView.h"
#include "ui/PlayPauseButton.h"
#include "ui/ZoConfettiView.h"

#include <QAbstractAnimation>
#include <QHash>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// What one place of the screen should show: text or an icon in one theme colour over
// another.
struct Probe {
    QString name;
    QWidget* widget;
    const char* background;
    const char* foreground;
};

// How far a pixel lies from the background toward the foreground: 0 at the background,
// 1 at the foreground; antialiased text and icon edges lie between.
double towardForeground(const QColor& pixel, const QColor& background, const QColor& foreground)
{
    const double dr = foreground.red() - background.red(), dg = foreground.green() - background.green(),
                 db = foreground.blue() - background.blue();
    const double length = dr * dr + dg * dg + db * db;
    if (length == 0)
        return 0;
    return ((pixel.red() - background.red()) * dr + (pixel.green() - background.green()) * dg
               + (pixel.blue() - background.blue()) * db)
        / length;
}

bool near(const QColor& a, const QColor& b)
{
    constexpr int tolerance = 24;
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

class LiveThemeSwitchTest : public ThemedMainWindowTest {
protected:
    void SetUp() override
    {
        ThemedMainWindowTest::SetUp();
        Settings& settings = Settings::shared();
        savedInvert_ = settings.bInvertColors;
        settings.bThemeAuto = false;
        settings.bMetronomeFlash.setValue(false);
        Session session;
        session.id = QStringLiteral("LESSON");
        session.name = QStringLiteral("Session");
        session.setFilename(QStringLiteral("Lesson 4.wav"));
        session.date = QDateTime(QDate(2024, 3, 7), QTime(18, 30));
        session.duration = 3;
        session.fileSize = 264'644;
        SessionData data;
        data.id = QStringLiteral("data-LESSON");
        data.percentInTune = 86;
        session.data = data;
        ASSERT_TRUE(writeSilentWav(session.filePath(), 44100, 1, 3 * 44100));
        ASSERT_TRUE(store_->add(session));
    }
    void TearDown() override
    {
        window_.reset();
        VeltoroThemeManager::switchTheme(savedInvert_);
        ThemedMainWindowTest::TearDown();
    }

    // Lets presentations, the strip's scroll and the session's confetti finish, with the
    // pointer away from every control: the test's clock (the tab bar's, which the session
    // screen's confetti follows) moves on and the event loop runs until the window is still.
    void settle()
    {
        QTest::mouseMove(window_.get(), QPoint(window_->width() / 2, window_->height() / 2));
        clock_.advance(1s);
        ASSERT_EVENTUALLY(still(), 60000);
    }
    // Whether nothing moves: the top-most screen has appeared, no animation runs in real
    // time and no confetti falls. Each look moves the test's clock on a little.
    bool still()
    {
        clock_.advance(100ms);
        const ViewController* top = topMostScreen(window_.get());
        if (!top || !top->isAppeared())
            return false;
        for (const QAbstractAnimation* animation : window_->findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                return false;
        for (const ZoConfettiView* confetti : window_->findChildren<ZoConfettiView*>())
            if (confetti->isActive())
                return false;
        return true;
    }
    template <typename Screen> Screen* find() const
    {
        for (Screen* screen : window_->findChildren<Screen*>())
            if (screen->isVisible())
                return screen;
        return nullptr;
    }
    // The shown item of a navigation bar with the given object name.
    QToolButton* barItem(const QString& name) const
    {
        for (QToolButton* button : window_->findChildren<QToolButton*>(name)) {
            const QWidget* bar = button->parentWidget();
            if (button->isVisible() && bar && bar->objectName() == "navigationBar")
                return button;
        }
        return nullptr;
    }
    // The probes of the screen shown for each case.
    std::vector<Probe> probesFor(const QString& screen)
    {
        const char* background = "Global.backgroundColor";
        const char* text = "Global.textColor";
        if (screen == "tuner") {
            auto* tuner = find<TunerToneGeneratorViewController>();
            if (!tuner)
                return {};
            return { { "cents caption", tuner->centsSecondaryLabel, background, "Global.secondaryTextColor" },
                // Without a settings form in this test the strip's buttons read as unavailable.
                { "reference pitch", tuner->tunerView->referenceAButton, background, "Global.secondaryTextColor" },
                { "metronome button", tuner->metronomeButton, background, "Global.CG.textColor" } };
        }
        if (screen == "metronome") {
            auto* metronome = find<MetronomeViewController>();
            if (!metronome)
                return {};
            return { { "beat", metronome->beatValueLabel, background, text },
                { "tempo marking", metronome->tempoMarkingLabel, background, text },
                { "tempo", metronome->tempoControlView->valueLabel, background, text },
                { "previous marking icon", metronome->previousTempoButton, background, text },
                { "start button", metronome->metronomeButton, background, "Global.CG.textColor" } };
        }
        if (screen.startsWith("recorder")) {
            auto* list = find<SessionsViewController>();
            if (!list)
                return {};
            auto* row = qobject_cast<SessionsViewControllerCell*>(list->tableView()->cellForRow({ 1, 0 }));
            if (!row)
                row = qobject_cast<SessionsViewControllerCell*>(list->tableView()->cellForRow({ 0, 0 }));
            std::vector<Probe> probes { { "title", list->header()->titleLabel, background, text },
                { "counts", list->header()->fileCountLabel, background, text },
                { "search icon", barItem("searchButton"), background, text },
                { "new folder icon", barItem("createFolderButton"), background, text },
                { "more icon", barItem("moreButton"), background, text } };
            if (row) {
                probes.push_back({ "row name", row->nameLabel, background, text });
                probes.push_back({ "row more icon", row->moreButton, background, text });
                // Rows narrower than a phone leave the preview button out.
                if (row->playPauseButton->isVisible())
                    probes.push_back({ "row preview button", row->playPauseButton, background, "Global.CG.textColor" });
            } else {
                ADD_FAILURE() << "no row";
            }
            return probes;
        }
        if (screen == "settings") {
            auto* settings = find<SettingsViewController>();
            if (!settings)
                return {};
            std::vector<Probe> probes;
            for (QLabel* label : settings->findChildren<QLabel*>()) {
                if (label->isVisible() && label->text() == "Restore Default Settings")
                    probes.push_back({ "row title", label, "TableView.cellBackgroundColor", text });
                if (label->isVisible() && label->objectName() == "navigationTitle")
                    probes.push_back({ "navigation title", label, background, text });
            }
            return probes;
        }
        if (screen == "session") {
            auto* session = find<SessionViewController>();
            if (!session)
                return {};
            return { { "play button", session->playPauseButton(), background, "Global.CG.textColor" },
                { "more icon", barItem("sessionMoreButton"), background, text },
                { "close icon", barItem("sessionCloseButton"), background, text } };
        }
        return {};
    }

    // Every probe, on a picture of the window as it is drawn now.
    void expectDrawn(const std::vector<Probe>& probes, const QString& shotName)
    {
        ASSERT_FALSE(probes.empty()) << "no screen to look at";
        QCoreApplication::processEvents();
        const QImage shot = window_->grab().toImage();
        shot.save(screenshotPath("app", shotName));
        const ThemeManager& themes = ThemeManager::shared();
        for (const Probe& probe : probes) {
            SCOPED_TRACE(probe.name.toStdString());
            ASSERT_TRUE(probe.widget && probe.widget->isVisible()) << "not shown";
            const QColor background = themes.color(probe.background).value_or(QColor());
            const QColor foreground = themes.color(probe.foreground).value_or(QColor());
            const QRect area
                = QRect(probe.widget->mapTo(window_.get(), QPoint(0, 0)), probe.widget->size()) & shot.rect();
            QHash<QRgb, int> counts;
            int inForeground = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor pixel = shot.pixelColor(x, y);
                    ++counts[pixel.rgb()];
                    inForeground += towardForeground(pixel, background, foreground) >= 0.6;
                }
            }
            QRgb backdrop = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(backdrop))
                    backdrop = it.key();
            EXPECT_TRUE(near(QColor(backdrop), background))
                << "the backdrop is " << QColor(backdrop).name().toStdString() << ", the theme's " << probe.background
                << " is " << background.name().toStdString();
            EXPECT_GE(inForeground, 6) << "too little in the theme's " << probe.foreground << " "
                                       << foreground.name().toStdString();
        }
    }

    IdleRecorder recorder_;
    bool savedInvert_ = true;
};

} // namespace

TEST_F(LiveThemeSwitchTest, EveryScreenFollowsASwitchAndTheSwitchBack)
{
    struct Case {
        const char* screen;
        int tab;
    };
    const Case cases[] = {
        { "tuner", MainTabBarController::tunerTab },
        { "metronome", MainTabBarController::metronomeTab },
        { "recorder", MainTabBarController::recorderTab },
        // Shown in the split view first, then in the recorder's stack: re-parented.
        { "recorder-after-split", MainTabBarController::recorderTab },
        { "settings", MainTabBarController::settingsTab },
        { "session", MainTabBarController::recorderTab },
    };
    for (bool light : { true, false }) {
        for (const Case& c : cases) {
            const QString screen = QString::fromLatin1(c.screen);
            const QString name = QStringLiteral("theme-switch-%1-from-%2").arg(screen, light ? "light" : "dark");
            SCOPED_TRACE(name.toStdString());
            const bool split = screen == "recorder-after-split";
            buildWindow(light, split ? QSize(1024, 768) : QSize(390, 844), recorder_);
            tabBar()->setSelectedIndex(c.tab);
            settle();
            if (split) {
                window_->resize(390, 844);
                settle();
            }
            if (screen == "session") {
                tabBar()->openRecordedSession(QStringLiteral("LESSON"));
                settle();
            }
            expectDrawn(probesFor(screen), name + "-0");

            VeltoroThemeManager::switchTheme(!light);
            settle();
            expectDrawn(probesFor(screen), name + "-1-switched");

            VeltoroThemeManager::switchTheme(light);
            settle();
            expectDrawn(probesFor(screen), name + "-2-back");
        }
    }
}
