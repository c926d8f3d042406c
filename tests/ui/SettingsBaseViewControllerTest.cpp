// The settings form base: headers and rules, footers, row heights, text fields and the
// theme of an open form.
#include "ui/SettingsBaseViewController.h"

#include "platform/gui/ButtonRow.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SegmentedRow.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"
#include "platform/gui/TextRow.h"
#include "platform/gui/ThemeManager.h"
#include "support/Eventually.h"
#include "ui/BaseSelectorViewController.h"
#include "ui/FittingLabel.h"
#include "ui/VeltoroThemeManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test gets a new settings controller that is 390 wide and 700 high, laid out, shown and
// exposed under the non-inverted theme. Because SetUp applies that theme again before every test,
// a test that switches theme and stops early does not leave the inverted theme for the next test.
// The helpers read a section's header view, and the rule and title inside it, by object name. A
// null result means that part is absent, and the tests assert on that absence as well as on
// geometry.
class SettingsBaseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The theme is applied before the controller exists, so its widgets are created with the
        // light colours that the theme-switch tests capture as their starting values. The first
        // argument is the same invert flag the screenshot test passes.
        VeltoroThemeManager().setup(false, 844);
        screen = std::make_unique<SettingsBaseViewController>();
        // The width 390 is the value the rule geometry is computed from (390 − 32) further down.
        screen->resize(390, 700);
        screen->loadViewIfNeeded();
        screen->show();
        // An ASSERT in SetUp ends the test when the window never appears, because none of the
        // header or row geometry checks mean anything for a hidden window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }
    void show(Form* form)
    {
        // Layout is forced straight after setForm, so header views and row rectangles can be read
        // synchronously without waiting on the event loop.
        screen->setForm(form);
        screen->tableView()->layoutIfNeeded();
    }
    // This reads null when the table gives a section no header view at all, as it does for an
    // untitled first section.
    QWidget* header(int section) const { return screen->tableView()->headerView(section); }
    static QWidget* rule(QWidget* header) { return header->findChild<QWidget*>("settingsHeaderRule"); }
    static QLabel* title(QWidget* header) { return header->findChild<QLabel*>("settingsHeaderTitle"); }

    std::unique_ptr<SettingsBaseViewController> screen;
};

// An empty title makes an untitled section. Each section here holds exactly one row, so row index
// 0 of a section is that row.
FormSection* sectionWith(const QString& title, FormRow* row)
{
    auto* section = new FormSection(title);
    section->append(row);
    return section;
}

} // namespace

// Two untitled sections. The first gets no header view. The second gets a 34-point header that
// holds only a rule: 16 above, a rule 2 high, 16 below, so 16 + 2 + 16 = 34.
TEST_F(SettingsBaseFixture, UntitledSectionsShowOnlyTheRuleAfterTheFirst)
{
    auto* form = new Form;
    form->append(sectionWith({}, new TextRow("a"))).append(sectionWith({}, new ButtonRow("b")));
    show(form);

    EXPECT_EQ(header(0), nullptr) << "no header above an untitled first section";
    QWidget* second = header(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->height(), 34);
    ASSERT_NE(rule(second), nullptr);
    // x 16 and width 390 − 32 = 358 leave a 16-point margin on each side of the 390-wide screen. y
    // 16 is the space above the 2-point rule.
    EXPECT_EQ(rule(second)->geometry(), QRect(16, 16, 390 - 32, 2));
    EXPECT_EQ(title(second), nullptr);
}

// The first header has a title but no rule, because a rule only separates a section from the one
// before it. The second header stacks rule, gap and title.
TEST_F(SettingsBaseFixture, TitledSectionsPlaceTheTitleBelowTheRule)
{
    auto* form = new Form;
    form->append(sectionWith("Tuner", new TextRow("a"))).append(sectionWith("Display", new ButtonRow("b")));
    show(form);

    QWidget* first = header(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rule(first), nullptr) << "no rule above the first section";
    ASSERT_NE(title(first), nullptr);
    EXPECT_EQ(title(first)->y(), 16);
    EXPECT_EQ(title(first)->font().pixelSize(), 22);
    EXPECT_TRUE(title(first)->font().bold());
    // QRect::bottom() is top + height − 1, so the 1 is subtracted again to get the gap between the
    // title's last pixel row and the header's bottom edge.
    EXPECT_EQ(first->height() - title(first)->geometry().bottom() - 1, 16) << "16 points below the title";

    QWidget* second = header(1);
    ASSERT_NE(rule(second), nullptr);
    ASSERT_NE(title(second), nullptr);
    EXPECT_EQ(rule(second)->y(), 16);
    // Worked through: the rule sits at y 16 and is 2 high, so bottom() is 17 and the first free
    // row is 18. The title must then start at 18 + 32 = 50.
    EXPECT_EQ(title(second)->y() - (rule(second)->geometry().bottom() + 1), 32);
    EXPECT_EQ(title(second)->text(), "Display");
}

// A section with no footer title collapses its footer to TableView::leastNormalHeight. A section
// with a footer title uses whatever height the base form controller computes.
TEST_F(SettingsBaseFixture, FootersTakeSpaceOnlyWithATitle)
{
    auto* plain = sectionWith({}, new TextRow("a"));
    auto* noted = sectionWith({}, new TextRow("b"));
    noted->setFooterTitle("Applies to new recordings.");
    auto* form = new Form;
    form->append(plain).append(noted);
    show(form);

    TableView* table = screen->tableView();
    EXPECT_EQ(screen->heightForFooter(table, 0), TableView::leastNormalHeight);
    // The qualified call skips the override and asks the base class directly, so the two results
    // can be compared.
    EXPECT_EQ(screen->heightForFooter(table, 1), screen->FormViewController::heightForFooter(table, 1));
    // Without this check a base class that also returned a near-zero height would let the equality
    // above pass for the wrong reason.
    EXPECT_GT(screen->heightForFooter(table, 1), 10);
}

// Both the text row and the button row are 56 high. The button row shows a disclosure indicator.
// The text field keeps its placeholder in light grey, the title label is 15 px Light, and the
// detail label is Bold.
TEST_F(SettingsBaseFixture, RowsAreFiftySixPointsAndTextFieldsAreStyled)
{
    auto* text = new TextRow("Folder Name", [](TextRow* row) { row->setPlaceholder("Type Folder Name"); });
    auto* button = new ButtonRow("Folder Location");
    auto* form = new Form;
    form->append(sectionWith({}, text)).append(sectionWith({}, button));
    show(form);

    TableView* table = screen->tableView();
    EXPECT_EQ(table->rectForRow({ 0, 0 }).height(), 56);
    EXPECT_EQ(table->rectForRow({ 1, 0 }).height(), 56);
    EXPECT_EQ(button->cell()->accessoryType(), FormCell::AccessoryType::disclosureIndicator);
    QLineEdit* field = text->cell()->textField();
    EXPECT_EQ(field->placeholderText(), "Type Folder Name");
    EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), QColor(Qt::lightGray));
    EXPECT_EQ(text->cell()->textLabel()->font().pixelSize(), 15);
    EXPECT_EQ(text->cell()->textLabel()->font().weight(), QFont::Light);
    EXPECT_EQ(button->cell()->detailTextLabel()->font().weight(), QFont::Bold);
}

// The light colours are captured, the theme is switched to inverted, and each colour must change
// while the cell, selection and header widgets stay the same objects. That shows the recolouring
// happens in place and nothing is rebuilt.
TEST_F(SettingsBaseFixture, ThemeSwitchRecoloursAnOpenFormWithoutRebuildingIt)
{
    auto* text = new TextRow("a", [](TextRow* row) { row->setTitle("Name"); });
    auto* button = new ButtonRow("b", [](ButtonRow* row) { row->setTitle("Location"); });
    auto* form = new Form;
    form->append(sectionWith("Folder", text)).append(sectionWith({}, button));
    show(form);

    FormCell* textCell = text->cell();
    FormCell* buttonCell = button->cell();
    QWidget* headerBefore = header(1);
    QWidget* selectionBefore = buttonCell->selectedBackgroundView();
    // The lambdas read the colour again on every call, so one expression yields the "before" value
    // here and the "after" value once the theme has switched.
    auto textColour = [&] { return textCell->textLabel()->palette().color(QPalette::WindowText); };
    // The cast is unchecked, so the cell background, the selected background and the header rule
    // must all be FormColorView instances for these reads to be valid.
    auto colour = [](QWidget* view) { return static_cast<FormColorView*>(view)->color(); };
    auto backgroundColour = [&] { return colour(textCell->backgroundView()); };
    auto selectionColour = [&] { return colour(buttonCell->selectedBackgroundView()); };
    // header(1) is looked up again on every call, so if the table replaced the header, the later
    // identity check would catch it rather than this lambda reading a stale widget.
    auto ruleColour = [&] { return colour(rule(header(1))); };
    const QColor textLight = textColour(), backgroundLight = backgroundColour(), selectionLight = selectionColour(),
                 ruleLight = ruleColour();

    VeltoroThemeManager().setup(true, 844);
    EXPECT_NE(textColour(), textLight);
    EXPECT_NE(backgroundColour(), backgroundLight);
    EXPECT_NE(selectionColour(), selectionLight);
    EXPECT_NE(ruleColour(), ruleLight);
    EXPECT_EQ(text->cell(), textCell) << "the same widgets before and after";
    EXPECT_EQ(buttonCell->selectedBackgroundView(), selectionBefore);
    EXPECT_EQ(header(1), headerBefore);
    // This switches back to the non-inverted theme so the shared theme manager does not stay
    // inverted for whatever runs next.
    VeltoroThemeManager().setup(false, 844);
}

// Sliders hide their value label and still keep the 56-point row height. Decimal rows give their
// title 70 % of the cell and place the field 8 points after it.
TEST_F(SettingsBaseFixture, SlidersHideTheirValueAndDecimalTitlesTakeSeventyPercent)
{
    auto* slider = new SliderRow("volume", [](SliderRow* row) {
        row->setTitle("Volume");
        row->setRange(0, 1);
        row->setValue(0.5);
    });
    auto* decimal = new DecimalRow("pitch", [](DecimalRow* row) {
        row->setTitle("A4");
        row->setValue(442.0);
    });
    auto* form = new Form;
    form->append(sectionWith({}, slider)).append(sectionWith({}, decimal));
    show(form);

    EXPECT_TRUE(slider->shouldHideValue());
    EXPECT_FALSE(slider->cell()->valueLabel()->isVisible());
    EXPECT_EQ(screen->tableView()->rectForRow({ 0, 0 }).height(), 56);
    DecimalCell* cell = decimal->cell();
    EXPECT_EQ(cell->titlePercentage(), 0.7);
    // right() + 1 is the first x after the title label. The field must begin exactly 8 points
    // further on.
    EXPECT_EQ(cell->textLabel()->geometry().right() + 1 + 8, cell->textField()->x()) << "field right after the title";
    // Example: in a cell 390 wide, int(390 × 0.7) = 273, so the field's x would be 281.
    EXPECT_EQ(cell->textField()->x(), int(cell->width() * 0.7) + 8);
}

// Form section titles are 22 px. Once the row is pushed, the selector groups its options under the
// keys the row supplies ("Equal" under "Common", the rest under "Historical"). The selector's
// headers use 12 px titles and keep a rule.
TEST_F(SettingsBaseFixture, SelectorTitlesAreTwelvePointsAgainstTwentyTwoInForms)
{
    auto* push = new PushRow<QString>("temperament", [](PushRow<QString>* row) {
        row->setOptions({ "Equal", "Werckmeister III", "Just" });
        row->setSectionKeyForValue([](const QString& option) { return option == "Equal" ? "Common" : "Historical"; });
        row->setSelectorProvider([] { return new BaseSelectorViewController<QString>; });
    });
    auto* form = new Form;
    form->append(sectionWith("Tuning", push));
    // release() leaves the fixture's pointer null, so its destructor deletes nothing. From here
    // the controller lives under the navigation controller, and owner deletes that navigation
    // controller at the end of the test.
    auto* navigation = new NavigationController(screen.release());
    std::unique_ptr<NavigationController> owner(navigation);
    // The root passed to the constructor is the top controller at this point, so the cast back to
    // the settings type refers to the former fixture screen.
    auto* settings = static_cast<SettingsBaseViewController*>(navigation->topViewController());
    settings->setForm(form);
    navigation->resize(390, 700);
    navigation->show();
    settings->tableView()->layoutIfNeeded();
    EXPECT_EQ(title(settings->tableView()->headerView(0))->font().pixelSize(), 22);

    push->didSelect();
    auto* selector = push->selector();
    ASSERT_NE(selector, nullptr);
    // didSelect does not put the selector on top at once, so this polls until it does, with 60000
    // as the macro's limit.
    ASSERT_EVENTUALLY_EQ(navigation->topViewController(), static_cast<ViewController*>(selector), 60000);
    selector->tableView()->layoutIfNeeded();
    // Section 1 is expected to hold the "Historical" group, and its header is the second selector
    // header, the one with a rule.
    QWidget* header = selector->tableView()->headerView(1);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(title(header)->text(), "Historical");
    EXPECT_EQ(title(header)->font().pixelSize(), 12);
    EXPECT_NE(rule(header), nullptr);
}

TEST_F(SettingsBaseFixture, ThemeSwitchRecoloursTheControlsOfAnOpenForm)
{
    auto* toggle = new SwitchRow("flash");
    auto* segmented = new SegmentedRow<QString>("location", [](SegmentedRow<QString>* row) {
        row->setOptions({ "Full Screen", "Center", "Bottom" });
    });
    auto* slider = new SliderRow("volume");
    auto* form = new Form;
    form->append(sectionWith({}, toggle)).append(sectionWith({}, segmented)).append(sectionWith({}, slider));
    show(form);

    // The tint is read from the Highlight palette role, the role these controls are expected to
    // carry it in.
    auto tint = [](QWidget* widget) { return widget->palette().color(QPalette::Highlight); };
    QWidget* controls[]
        = { toggle->cell()->switchControl(), segmented->cell()->segmentedControl(), slider->cell()->slider() };
    QList<QColor> before;
    for (QWidget* control : controls)
        before << tint(control);
    VeltoroThemeManager().setup(true, 844);
    for (int i = 0; i < 3; ++i) {
        // color() returns an optional, so a theme without Global.tintColor fails this comparison
        // instead of matching some default colour.
        EXPECT_EQ(tint(controls[i]), ThemeManager::shared().color("Global.tintColor")) << i;
    }
    EXPECT_EQ(toggle->cell()->switchControl(), controls[0]) << "the same widgets";
    VeltoroThemeManager().setup(false, 844);
    // Getting back the exact original tints shows the controls read the theme again on each switch
    // rather than keeping the inverted colour.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tint(controls[i]), before[i]) << i;
}
