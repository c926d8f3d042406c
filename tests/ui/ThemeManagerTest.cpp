// The theming layer: property-list themes, key paths, bindings and the theme files.
#include "platform/gui/ThemeManager.h"

#include "platform/Resources.h"
#include "platform/gui/PropertyListReader.h"
#include "platform/gui/ThemeBinding.h"
#include "ui/ThemeProtocol.h"

#include <QLabel>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Wraps a body in the XML declaration and the plist root. An empty body gives a root with no
// value, which the reader rejects.
QByteArray plist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// The theme holds only Global.textColor and Global.backgroundColor, so any other key path is
// missing from it.
QVariantMap twoColourTheme(const QString& text, const QString& background)
{
    return { { "Global", QVariantMap { { "textColor", text }, { "backgroundColor", background } } } };
}

// Each sRGB channel is linearised with the WCAG formula and weighted 0.2126, 0.7152 and 0.0722.
// White gives 1 and black gives 0.
double relativeLuminance(const QColor& color)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// Adding 0.05 to both sides and putting the lighter one on top makes the result independent of
// argument order. Black on white gives 1.05 / 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// dict becomes QVariantMap, integer becomes a signed integer (−4 is kept), real becomes double,
// true and false become bool, and array becomes QVariantList with mixed element types kept in
// order.
TEST(PropertyListReader, ReadsNestedDictionariesAndScalars)
{
    QString error;
    const QVariant root = PropertyListReader::read(plist("<dict><key>Global</key><dict><key>CG</key><dict>"
                                                         "<key>textColor</key><string>#102030</string></dict>"
                                                         "<key>n</key><integer>-4</integer><key>r</key><real>0.5</real>"
                                                         "<key>t</key><true/><key>a</key><array><string>x</string>"
                                                         "<false/></array></dict></dict>"),
        &error);
    ASSERT_TRUE(root.isValid()) << error.toStdString();
    const QVariantMap global = root.toMap().value("Global").toMap();
    EXPECT_EQ(global.value("CG").toMap().value("textColor").toString(), "#102030");
    EXPECT_EQ(global.value("n").toLongLong(), -4);
    EXPECT_DOUBLE_EQ(global.value("r").toDouble(), 0.5);
    EXPECT_TRUE(global.value("t").toBool());
    EXPECT_EQ(global.value("a").toList(), (QVariantList { "x", false }));
}

// Each input must give an invalid QVariant and a non-empty error. The inputs are: empty bytes, a
// dict with no plist root, a plist with no value, a key with no value, a value with no key, an
// integer that isn't a number, an unknown element and an unclosed string. A file that cannot be
// read fails the same way.
TEST(PropertyListReader, RejectsMalformedInputWithAnError)
{
    const QList<QByteArray> cases {
        "",
        "<dict/>",
        plist(""),
        plist("<dict><key>a</key></dict>"),
        plist("<dict><string>no key</string></dict>"),
        plist("<dict><key>a</key><integer>ten</integer></dict>"),
        plist("<dict><key>a</key><colour>red</colour></dict>"),
        plist("<dict><key>a</key><string>unclosed</dict>"),
    };
    for (const QByteArray& input : cases) {
        QString error;
        EXPECT_FALSE(PropertyListReader::read(input, &error).isValid()) << input.toStdString();
        EXPECT_FALSE(error.isEmpty()) << input.toStdString();
    }
    QString error;
    EXPECT_FALSE(PropertyListReader::readFile("/nonexistent/theme.plist", &error).isValid());
    EXPECT_FALSE(error.isEmpty());
}

// Text is accepted with 6 or 8 hex digits, with or without '#', and with surrounding spaces. The
// eighth and seventh digits carry alpha, so #00000080 has alpha 128. Three-digit forms, colour
// names, non-hex digits and empty text give nullopt. The two-argument form returns the fallback
// instead.
TEST(ThemeManager, ColourTexts)
{
    struct Case {
        const char* text;
        std::optional<QColor> expected;
    };
    const Case cases[] {
        { "#FF8000", QColor(255, 128, 0) },
        { "ff8000", QColor(255, 128, 0) },
        { "#00000080", QColor(0, 0, 0, 128) },
        { " #0A0B0C ", QColor(10, 11, 12) },
        { "#FFF", std::nullopt },
        { "red", std::nullopt },
        { "#GG0000", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThemeManager::colorFromText(c.text), c.expected) << c.text;
    EXPECT_EQ(ThemeManager::colorFromText("nonsense", Qt::transparent), QColor(Qt::transparent));
}

// Dots split a key path, and each part walks one nested map. color() gives a value only when the
// final entry is text that parses as a colour. A number, a map, a path that continues through a
// string, an unknown top level or an empty path all give nullopt. value() returns the raw entry.
TEST(ThemeManager, KeyPathLookUp)
{
    ThemeManager& themes = ThemeManager::shared();
    themes.setTheme({ { "Global",
                          QVariantMap { { "textColor", "#010203" }, { "number", 3 },
                              { "CG", QVariantMap { { "textColor", "#040506" } } } } },
                        { "UIStatusBarStyle", "UIStatusBarStyleLightContent" } },
        "Test");
    EXPECT_EQ(themes.color("Global.textColor"), QColor(1, 2, 3));
    EXPECT_EQ(themes.color("Global.CG.textColor"), QColor(4, 5, 6));
    EXPECT_EQ(themes.value("UIStatusBarStyle").toString(), "UIStatusBarStyleLightContent");
    for (const char* missing : { "Global.tintColor", "Global.number", "Global", "Global.textColor.x", "Nope.textColor",
             "UIStatusBarStyle.x", "" })
        EXPECT_FALSE(themes.color(missing).has_value()) << missing;
}

// Bindings are applied at once and applied again by setTheme on the same widget. themeChanged
// carries the new theme name.
TEST(ThemeManager, SwitchingRecoloursABoundWidgetWithoutRebuildingIt)
{
    ThemeManager& themes = ThemeManager::shared();
    themes.setTheme(twoColourTheme("#111111", "#EEEEEE"), "A");
    auto label = std::make_unique<QLabel>("x");
    QLabel* const original = label.get();
    ThemeBinding::textColor(label.get(), "Global.textColor");
    ThemeBinding::backgroundColor(label.get(), "Global.backgroundColor");
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor("#111111"));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor("#EEEEEE"));

    QSignalSpy changed(&themes, &ThemeManager::themeChanged);
    QColor textWhenSignalled;
    // label is the connection's context object, so the lambda's connection is removed when label
    // is destroyed and never outlives the captured references.
    QObject::connect(&themes, &ThemeManager::themeChanged, label.get(),
        [&] { textWhenSignalled = label->palette().color(QPalette::WindowText); });
    themes.setTheme(twoColourTheme("#222222", "#DDDDDD"), "B");
    EXPECT_EQ(label.get(), original);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor("#222222"));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor("#DDDDDD"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "B");
    // The signal comes after the bindings have been re-applied.
    EXPECT_EQ(textWhenSignalled, QColor("#222222"));
}

// Binding the same property a second time replaces the first key path instead of adding a binding.
// A colour set by hand is kept only until the next setTheme applies the bound colour again.
TEST(ThemeManager, RebindingReplacesAndPlainColoursLastUntilTheNextChange)
{
    ThemeManager& themes = ThemeManager::shared();
    themes.setTheme(twoColourTheme("#111111", "#EEEEEE"), "A");
    QLabel label;
    ThemeBinding::textColor(&label, "Global.textColor");
    ThemeBinding::textColor(&label, "Global.backgroundColor");
    EXPECT_EQ(themes.boundKeyPath(&label, "textColor"), "Global.backgroundColor");
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor("#EEEEEE"));

    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label.setPalette(palette);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));
    themes.setTheme(twoColourTheme("#222222", "#DDDDDD"), "B");
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor("#DDDDDD"));
}

// When the bound key is missing or does not parse as a colour, setTheme leaves the property at its
// last applied colour instead of clearing it.
TEST(ThemeManager, MissingOrNonColourEntriesLeaveThePropertyAlone)
{
    ThemeManager& themes = ThemeManager::shared();
    themes.setTheme(twoColourTheme("#111111", "#EEEEEE"), "A");
    QLabel label;
    ThemeBinding::textColor(&label, "Global.textColor");
    themes.setTheme(twoColourTheme("not a colour", "#DDDDDD"), "B");
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor("#111111"));
    themes.setTheme({}, "Empty");
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor("#111111"));
}

// Bindings are tied to their owner's lifetime. Counts are taken relative to before because the
// shared manager still holds bindings made by other tests.
TEST(ThemeManager, BindingsGoAwayWithTheirOwner)
{
    ThemeManager& themes = ThemeManager::shared();
    themes.setTheme(twoColourTheme("#111111", "#EEEEEE"), "A");
    const int before = themes.bindingCount();
    int applied = 0;
    {
        QObject owner;
        themes.bindColor(&owner, "a", "Global.textColor", [&](const QColor&) { ++applied; });
        themes.bindColor(&owner, "b", "Global.backgroundColor", [&](const QColor&) { ++applied; });
        EXPECT_EQ(themes.bindingCount(), before + 2);
    }
    EXPECT_EQ(themes.bindingCount(), before);
    // This counter is cleared, so it counts only calls made by the setTheme below, after the owner
    // is gone.
    applied = 0;
    themes.setTheme(twoColourTheme("#222222", "#DDDDDD"), "B");
    EXPECT_EQ(applied, 0);
}

// One role can be bound separately per colour group. The Disabled binding scales alpha by 0.5, and
// the binding without a group is checked in the Active group.
TEST(ThemeManager, PaletteRolesBindPerState)
{
    ThemeManager& themes = ThemeManager::shared();
    themes.setTheme(twoColourTheme("#111111", "#EEEEEE"), "A");
    QLabel button;
    ThemeBinding::paletteRole(&button, QPalette::ButtonText, "Global.textColor");
    ThemeBinding::paletteRole(&button, QPalette::ButtonText, "Global.backgroundColor", 0.5, QPalette::Disabled);
    themes.setTheme(twoColourTheme("#222222", "#DDDDDD"), "B");
    EXPECT_EQ(button.palette().color(QPalette::Active, QPalette::ButtonText), QColor("#222222"));
    QColor disabled("#DDDDDD");
    disabled.setAlphaF(0.5);
    EXPECT_EQ(button.palette().color(QPalette::Disabled, QPalette::ButtonText), disabled);
}

// bindProperty writes a QColor into the named property of a plain QObject, and does so at once
// when the binding is made.
TEST(ThemeManager, BindPropertySetsAColourProperty)
{
    ThemeManager& themes = ThemeManager::shared();
    themes.setTheme(twoColourTheme("#111111", "#EEEEEE"), "A");
    QObject owner;
    themes.bindProperty(&owner, "strokeColor", "Global.textColor");
    EXPECT_EQ(owner.property("strokeColor").value<QColor>(), QColor("#111111"));
}

// An unknown theme name and a file that isn't a plist both return false. The theme name and
// colours stay as they were, and themeChanged is not emitted.
TEST(ThemeManager, AFailedLoadKeepsTheCurrentTheme)
{
    ThemeManager& themes = ThemeManager::shared();
    themes.setTheme(twoColourTheme("#111111", "#EEEEEE"), "A");
    QSignalSpy changed(&themes, &ThemeManager::themeChanged);
    EXPECT_FALSE(themes.loadTheme("NoSuchTheme"));
    EXPECT_FALSE(themes.loadThemeFile(QStringLiteral(VELTORO_TEST_SOURCE_DIR) + "/CMakeLists.txt", "Broken"));
    EXPECT_EQ(themes.themeName(), "A");
    EXPECT_EQ(themes.color("Global.textColor"), QColor("#111111"));
    EXPECT_EQ(changed.count(), 0);
}

namespace {
struct Observer : QObject, ThemeProtocol {
    int calls = 0;
    void applyTheme() override { ++calls; }
};
} // namespace

// Registration alone does not call applyTheme. Each of the two later setTheme calls gives one
// call.
TEST(ThemeProtocol, ObserversApplyTheThemeOnEveryChangeWhileTheyLive)
{
    ThemeManager& themes = ThemeManager::shared();
    auto observer = std::make_unique<Observer>();
    observer->observeThemeUpdates();
    themes.setTheme(twoColourTheme("#111111", "#EEEEEE"), "A");
    themes.setTheme(twoColourTheme("#222222", "#DDDDDD"), "B");
    EXPECT_EQ(observer->calls, 2);
    observer.reset();
    themes.setTheme(twoColourTheme("#111111", "#EEEEEE"), "A"); // must not reach the destroyed observer
}

// The handler form receives the observed owner on each theme change and is not called after that
// owner is destroyed.
TEST(ThemeProtocol, OwnersObservedByHandlerAreCalledUntilDestroyed)
{
    ThemeManager& themes = ThemeManager::shared();
    QList<QObject*> calls;
    auto owner = std::make_unique<QObject>();
    ThemeProtocol::observeThemeUpdates(owner.get(), [&](QObject* o) { calls << o; });
    themes.setTheme(twoColourTheme("#111111", "#EEEEEE"), "A");
    EXPECT_EQ(calls, QList<QObject*> { owner.get() });
    owner.reset();
    themes.setTheme(twoColourTheme("#222222", "#DDDDDD"), "B");
    EXPECT_EQ(calls.size(), 1);
}

// Every key path the application binds or reads, and how it is read.
class ThemeFiles : public ::testing::TestWithParam<const char*> { };

// Loading by name must succeed and set themeName to that name. Every colour key path in the list
// must resolve to a colour, and UIStatusBarStyle must be one of the two status bar styles accepted
// below.
TEST_P(ThemeFiles, HoldEveryKeyPath)
{
    ThemeManager& themes = ThemeManager::shared();
    ASSERT_TRUE(themes.loadTheme(GetParam()));
    EXPECT_EQ(themes.themeName(), GetParam());
    const char* colourKeyPaths[] { "Global.textColor", "Global.backgroundColor", "Global.tintColor",
        "Global.secondaryTextColor", "Global.CG.textColor", "Global.CG.backgroundColor", "Global.CG.secondaryTextColor",
        "Global.CG.tintColor", "TableView.backgroundColor", "TableView.cellBackgroundColor",
        "TableView.headerBackgroundColor", "Tuner.targetTuneColor", "Tuner.inTuneColor", "Tuner.outTuneColor",
        "Tuner.lineColor", "Tuner.CG.lineColor", "Piano.selectedNoteColor", "Piano.whiteNoteColor",
        "Piano.keyNoteColor", "ToneGenerator.noteColor", "ToneGenerator.noteSelectedColor",
        "ToneGenerator.noteTextColor", "ToneGenerator.noteEquivalentTextColor" };
    for (const char* keyPath : colourKeyPaths)
        EXPECT_TRUE(themes.color(keyPath).has_value()) << keyPath;
    const QString statusBarStyle = themes.value("UIStatusBarStyle").toString();
    EXPECT_TRUE(statusBarStyle == "UIStatusBarStyleDarkContent" || statusBarStyle == "UIStatusBarStyleLightContent")
        << statusBarStyle.toStdString();
}

// Text pairs need a contrast ratio of at least 4.5. Accents and marks need at least 3.0.
TEST_P(ThemeFiles, TextAndBackgroundPairsReadWell)
{
    ThemeManager& themes = ThemeManager::shared();
    ASSERT_TRUE(themes.loadTheme(GetParam()));
    struct Pair {
        const char* text;
        const char* background;
        double minimum;
    };
    const Pair pairs[] {
        { "Global.textColor", "Global.backgroundColor", 4.5 },
        { "Global.secondaryTextColor", "Global.backgroundColor", 4.5 },
        { "Global.CG.textColor", "Global.CG.backgroundColor", 4.5 },
        { "Global.CG.secondaryTextColor", "Global.CG.backgroundColor", 4.5 },
        { "Global.textColor", "TableView.backgroundColor", 4.5 },
        { "Global.textColor", "TableView.cellBackgroundColor", 4.5 },
        { "Global.textColor", "TableView.headerBackgroundColor", 4.5 },
        { "Global.secondaryTextColor", "TableView.cellBackgroundColor", 4.5 },
        { "Global.secondaryTextColor", "TableView.headerBackgroundColor", 4.5 },
        { "Tuner.targetTuneColor", "Global.backgroundColor", 4.5 },
        { "ToneGenerator.noteTextColor", "ToneGenerator.noteColor", 4.5 },
        { "ToneGenerator.noteTextColor", "ToneGenerator.noteSelectedColor", 4.5 },
        { "ToneGenerator.noteEquivalentTextColor", "ToneGenerator.noteColor", 4.5 },
        { "ToneGenerator.noteEquivalentTextColor", "ToneGenerator.noteSelectedColor", 4.5 },
        { "Piano.keyNoteColor", "Piano.whiteNoteColor", 4.5 },
        // Accents and marks are not body text: the 3:1 rule for interface parts.
        { "Global.tintColor", "Global.backgroundColor", 3.0 },
        { "Tuner.outTuneColor", "Global.backgroundColor", 3.0 },
        { "Tuner.lineColor", "Global.backgroundColor", 3.0 },
        { "Tuner.CG.lineColor", "Global.CG.backgroundColor", 3.0 },
        { "Piano.keyNoteColor", "Piano.selectedNoteColor", 3.0 },
    };
    for (const Pair& pair : pairs) {
        // A missing key falls back to a default-constructed QColor so the loop goes on.
        // HoldEveryKeyPath is the test that names missing keys.
        const QColor text = themes.color(pair.text).value_or(QColor());
        const QColor background = themes.color(pair.background).value_or(QColor());
        EXPECT_GE(contrastRatio(text, background), pair.minimum) << pair.text << " on " << pair.background;
    }
}

// Both ThemeFiles tests run once for OriginalLight and once for OriginalDark.
INSTANTIATE_TEST_SUITE_P(BothThemes, ThemeFiles, ::testing::Values("OriginalLight", "OriginalDark"));
