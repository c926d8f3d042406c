// Renders every shared control and both banners in both themes, for a person to look at.
#include "ThemeFixture.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/ThemeBinding.h"
#include "support/ScreenshotPath.h"
#include "ui/Banners.h"
#include "ui/HairlineView.h"
#include "ui/HexagonButton.h"
#include "ui/LabelExtension.h"
#include "ui/MiniControlPlusMinusView.h"
#include "ui/PlayPauseButton.h"
#include "ui/RectButton.h"
#include "ui/RotatingButton.h"
#include "ui/VeltoroThemeManager.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

namespace {

// Each widget is added centred in a horizontal layout, and the trailing stretch pushes the row to
// the left; adding a widget to the layout reparents it to the container, which is itself a child
// of parent.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* container = new QWidget(parent);
    auto* layout = new QHBoxLayout(container);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignCenter);
    layout->addStretch();
    return container;
}

// One of each control, in the states worth seeing.
class Gallery : public QWidget {
public:
    Gallery()
    {
        // The background binding is what the screenshot test checks, where the pixel near the
        // bottom-left corner must equal Global.backgroundColor in each theme.
        ThemeBinding::backgroundColor(this, "Global.backgroundColor");
        auto* layout = new QVBoxLayout(this);

        auto* navigation = new QToolBar;
        // The role strings are set as properties on plain Qt widgets and kept exactly as they
        // stand, since the theme manager is given them under roleProperty.
        navigation->setProperty(VeltoroThemeManager::roleProperty, "navigationBar");
        auto* title = new QLabel("Navigation title");
        title->setProperty(VeltoroThemeManager::roleProperty, "navigationTitle");
        navigation->addWidget(title);
        layout->addWidget(navigation);

        auto* keys = new QWidget;
        // The keys are placed by hand, not by a layout. Three hexagons 62 wide sit at x = 0, 62
        // and 124, and the RectButton spans x = 196 to 252, all inside the fixed 260 width.
        keys->setFixedSize(260, 80);
        const char* states[] { "normal", "pressed", "selected" };
        for (int i = 0; i < 3; ++i) {
            auto* key = new HexagonButton(keys);
            key->setGeometry(i * 62, 4, 62, 72);
            // The index picks the state by the states array: 0 stays normal, 1 is pressed and 2 is
            // selected.
            key->isDown = i == 1;
            key->isSelected = i == 2;
            // Kept so showPressedKeys can refresh these keys' fills once the window has been
            // drawn.
            pressable.append(key);
            // The name is a child of the key, covering the key's 60 x 70 area at its origin, so it
            // is drawn centred over the key.
            auto* name = new QLabel(states[i], key);
            name->setAlignment(Qt::AlignCenter);
            name->setGeometry(0, 0, 60, 70);
            ThemeBinding::textColor(name, "ToneGenerator.noteTextColor");
        }
        auto* rect = new RectButton(keys);
        rect->setGeometry(196, 10, 56, 60);
        layout->addWidget(keys);

        auto* tempo = new MiniControlPlusMinusView;
        tempo->textLabel->setText("Tempo");
        // Only tempo gets an explicit range, 20 to 300 around 120; beats keeps its default limits.
        tempo->min = 20;
        tempo->max = 300;
        tempo->setCurrentValue(120);
        auto* beats = new MiniControlPlusMinusView;
        beats->textLabel->setText("Beats");
        beats->setCurrentValue(4);
        layout->addWidget(row(this, { tempo, beats }));

        auto* play = new PlayPauseButton;
        auto* pause = new PlayPauseButton;
        // Switched without animation, so the grab shows the pause shape at once. play and small
        // keep the paused default, which shows the play shape.
        pause->setPaused(false, false);
        auto* small = new PlayPauseButton;
        // The scale is set before the size hint is read, so small is sized for 0.8; the loop below
        // sets the same fixed size again.
        small->kScale = 0.8;
        small->setFixedSize(small->sizeHint());
        for (PlayPauseButton* button : { play, pause, small }) {
            button->setFixedSize(button->sizeHint());
            // The callback writes the colour into the shape layer's fill and calls update() so the
            // new fill is painted.
            ThemeManager::shared().bindColor(
                button, "playPauseShapeLayer.fillColor", "Global.textColor", [button](const QColor& color) {
                    button->playPauseShapeLayer.fillColor = color;
                    button->update();
                });
        }
        layout->addWidget(row(this, { play, pause, small }));

        auto* hairline = new HairlineView;
        hairline->setFixedHeight(1);
        layout->addWidget(hairline);

        auto* duration = new QLabel("12 h 5 m");
        QFont unit = duration->font();
        unit.setPointSize(7);
        // rangeOfText finds the first match, so in "12 h 5 m" the 7 pt unit font covers only the h
        // at 3 and the m at 7.
        LabelExtension::setFont(duration, unit, LabelExtension::rangeOfText(duration, "h"));
        LabelExtension::setFont(duration, unit, LabelExtension::rangeOfText(duration, "m"));
        auto* about = new RotatingButton("About");
        auto* segments = new QWidget;
        segments->setProperty(VeltoroThemeManager::roleProperty, "segmentedControl");
        auto* segmentLayout = new QHBoxLayout(segments);
        segmentLayout->setSpacing(0);
        for (const char* name : { "Date", "Name", "Score" }) {
            auto* segment = new QPushButton(name);
            segment->setCheckable(true);
            // Only the Date segment starts checked.
            segment->setChecked(QString(name) == "Date");
            segmentLayout->addWidget(segment);
        }
        layout->addWidget(row(this, { duration, about, segments }));

        auto* search = new QWidget;
        search->setProperty(VeltoroThemeManager::roleProperty, "searchBar");
        auto* searchLayout = new QHBoxLayout(search);
        auto* field = new QLineEdit("Search sessions");
        searchLayout->addWidget(field);
        layout->addWidget(search);

        auto* tabs = new QTabBar;
        for (const char* name : { "Tuner", "Metronome", "Recorder", "Settings" })
            tabs->addTab(name);
        layout->addWidget(tabs);
        resize(390, 520);
    }
    // A first draw shows the normal fill for a pressed key until its next updateFill().
    void showPressedKeys()
    {
        // Called after qWaitForWindowExposed, so it runs after the first draw, which would
        // otherwise leave the pressed key in the normal fill.
        for (BaseButton* key : pressable)
            key->updateFill();
    }
    QList<BaseButton*> pressable;
};

} // namespace

TEST_F(ThemedTest, ControlsScreenshotInBothThemes)
{
    // Each pass loads one theme, then builds and grabs a fresh Gallery, so no widget carries
    // bindings over from the other theme.
    for (bool invert : { true, false }) {
        VeltoroThemeManager().setup(invert, 844);
        Gallery gallery;
        gallery.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
        gallery.showPressedKeys();
        const QImage image = gallery.grab().toImage();
        // The file name carries the theme name, so the two passes write two separate images.
        const QString path = screenshotPath("ui", "controls-" + VeltoroThemeManager::themeName(invert));
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        // The gallery is painted in the theme's background, not left blank.
        EXPECT_EQ(QColor(image.pixel(2, image.height() - 2)), themeColor("Global.backgroundColor"));
    }
}

TEST_F(ThemedTest, BannersScreenshotInBothThemes)
{
    // One window stays shown across both themes; the banners are presented while it is on screen,
    // and it is grabbed as well.
    QMainWindow window;
    window.resize(390, 844);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The icon is filled once, before the loop, with the tint colour of the theme loaded at that
    // point, so both passes use the same icon.
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(themeColor("Global.tintColor"));
    for (bool invert : { true, false }) {
        VeltoroThemeManager().setup(invert, 844);
        const QString theme = VeltoroThemeManager::themeName(invert);
        showNotification("Temperament Key Changed", "The temperament now starts on D", icon);
        // The banner is grabbed only after waiting out its entrance.
        QTest::qWait(450); // after the entrance
        ASSERT_TRUE(BannerPresenter::shared().currentWindow()->grab().save(
            screenshotPath("ui", "banner-notification-" + theme)));
        // The main window is grabbed as well, to show how it looks while the banner is up.
        ASSERT_TRUE(window.grab().save(screenshotPath("ui", "banner-in-window-" + theme)));
        showProcessingNote("Compressing...");
        QTest::qWait(350);
        ASSERT_TRUE(
            BannerPresenter::shared().currentWindow()->grab().save(screenshotPath("ui", "banner-processing-" + theme)));
        // The processing note is dismissed by the same text it was shown with, followed by a wait,
        // before the next theme is set up.
        BannerPresenter::shared().dismiss("Compressing...");
        QTest::qWait(250);
    }
}
