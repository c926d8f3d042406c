/*
 * Pins the notation tables: each Notation's raw text, its position in allCases() and in scales(),
 * and the twelve note names of its scale. A parameterised test walks one table row per notation,
 * and further tests check declaration order, exact raw-value matching and MIDI number wrapping.
 * NotationSections are checked to cover every notation once and in order. MusicalKey is checked to
 * name itself through a replaceable notation source that it consults on every call.
 */
#include "model/Notation.h"

#include "model/MusicalKey.h"
#include "model/NotationSections.h"
#include "model/Scale.h"

#include <gtest/gtest.h>

namespace {

// The twelve names of each notation as "name/equivalent", pitch class 0 (C) to 11 (B).
struct ScaleCase {
    Notation notation;
    const char* rawValue;
    // Space-separated "name/equivalent" pairs in pitch-class order; an empty equivalent leaves the
    // part after the slash blank.
    const char* notes;
};

// The row order must equal the declaration order, since each row's index is taken to be the
// notation's position.
const ScaleCase scaleCases[] = {
    { Notation::English, "English", "C/B♯ C♯/D♭ D/D E♭/D♯ E/F♭ F/E♯ F♯/G♭ G/G A♭/G♯ A/A B♭/A♯ B/C♭" },
    { Notation::English_Sharp, "English (♯)", "C/B♯ C♯/D♭ D/D D♯/E♭ E/F♭ F/E♯ F♯/G♭ G/G G♯/A♭ A/A A♯/B♭ B/C♭" },
    { Notation::English_Flat, "English (♭)", "C/B♯ D♭/C♯ D/D E♭/D♯ E/F♭ F/E♯ G♭/F♯ G/G A♭/G♯ A/A B♭/A♯ B/C♭" },
    { Notation::Numbers, "Numbers", "1/7♯ 1♯/2♭ 2/2 3♭/2♯ 3/4♭ 4/3♯ 4♯/5♭ 5/5 6♭/5♯ 6/6 7♭/6♯ 7/1♭" },
    { Notation::French_Sharp, "French (♯)",
        "Ut/Si♯ Ut♯/Re♭ Re/Re Re♯/Mi♭ Mi/Fa♭ Fa/Mi♯ Fa♯/Sol♭ Sol/Sol Sol♯/La♭ La/La La♯/Si♭ Si/Ut♭" },
    { Notation::French_Flat, "French (♭)",
        "Ut/Si♯ Re♭/Ut♯ Re/Re Mi♭/Re♯ Mi/Mi Fa/Mi♯ Sol♭/Fa♯ Sol/Sol La♭/Sol♯ La/La Si♭/La♯ Si/Ut♭" },
    { Notation::Fixed_Do_Sharp, "Fixed Do Solfège (♯)",
        "Do/Si♯ Do♯/Re♭ Re/Re Re♯/Mi♭ Mi/Fa♭ Fa/Mi♯ Fa♯/Sol♭ Sol/Sol Sol♯/La♭ La/La La♯/Si♭ Si/Do♭" },
    { Notation::Fixed_Do_Flat, "Fixed Do Solfège (♭)",
        "Do/Si♯ Re♭/Do♯ Re/Re Mi♭/Re♯ Mi/Fa♭ Fa/Mi♯ Sol♭/Fa♯ Sol/Sol La♭/Sol♯ La/La Si♭/La♯ Si/Do♭" },
    { Notation::Moveable_Do_Ascending, "Moveable Do Solfège Ascending",
        "Do/Do Di/Ra Re/Re Ri/Me Mi/Mi Fa/Fa Fi/Se Sol/Sol Si/Le La/La Li/Te Ti/Ti" },
    { Notation::Moveable_Do_Descending, "Moveable Do Solfège Descending",
        "Do/Do Ra/Di Re/Re Me/Ri Mi/Mi Fa/Fa Se/Fi Sol/Sol Le/Si La/La Te/Li Ti/Ti" },
    { Notation::Northern_Eurpoean_ES, "Northern Eurpoean (-es)",
        "C/His Cis/Des D/D Dis/Es E/Fes F/Eis Fis/Ges G/G Gis/As A/A Ais/B H/Ces" },
    { Notation::Northern_Eurpoean_IS, "Northern Eurpoean (-is)",
        "C/His Des/Cis D/D Es/Dis E/Fes F/Eis Ges/Fis G/G As/Gis A/A B/Ais H/Ces" },
    { Notation::Northern_European, "Northern European", "C/B♯ C♯/D♭ D/D E♭/D♯ E/E F/E♯ F♯/G♭ G/G A♭/G♯ A/A B/A♯ H/H" },
    { Notation::Carnatic, "Carnatic", "S/ r/ R/ g/ G/ m/ M/ P/ d/ D/ n/ N/" },
    { Notation::Hindustani, "Hindustani", "S/ r/ R/ g/ G/ m/ M/ P/ d/ D/ n/ N/" },
};

// Produces the same "name/equivalent" format as the table so whole scales compare as one string.
QString joined(const Scale& scale)
{
    QStringList names;
    for (const Note& note : scale.notes)
        names.append(note.name + "/" + note.equivalent);
    return names.join(' ');
}

class NotationScaleTest : public ::testing::TestWithParam<ScaleCase> { };

TEST_P(NotationScaleTest, NamesEveryPitchClassAndRoundTripsItsRawValue)
{
    const ScaleCase& c = GetParam();
    const QString raw = QString::fromUtf8(c.rawValue);
    EXPECT_EQ(c.notation.rawValue(), raw);
    EXPECT_EQ(Notation::fromRawValue(raw), c.notation);
    // The JSON form must read back to the same notation.
    EXPECT_EQ(Notation::fromJson(c.notation.toJson()), c.notation);

    // The position in allCases() indexes the scale table.
    ASSERT_EQ(Notation::allCases().at(c.notation.position()), c.notation);
    const Scale& scale = scales().at(c.notation.position());
    // scale() must return a reference into the same table, not a copy, so the addresses match.
    EXPECT_EQ(&scale, &c.notation.scale());
    EXPECT_EQ(scale.name, raw);
    ASSERT_EQ(scale.notes.size(), 12);
    EXPECT_EQ(joined(scale), QString::fromUtf8(c.notes));
}

// Tests are named by index because raw values contain spaces and non-ASCII signs, which test names
// cannot.
INSTANTIATE_TEST_SUITE_P(AllNotations, NotationScaleTest, ::testing::ValuesIn(scaleCases),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return "position" + std::to_string(info.index); });

TEST(NotationTest, DeclarationOrderIsTheStoredOrder)
{
    // Both lists must have exactly as many entries as the table, fifteen.
    ASSERT_EQ(Notation::allCases().size(), std::size(scaleCases));
    ASSERT_EQ(scales().size(), std::size(scaleCases));
    for (size_t i = 0; i < std::size(scaleCases); ++i) {
        EXPECT_EQ(Notation::allCases().at(i), scaleCases[i].notation);
        EXPECT_EQ(Notation::fromPosition(i), scaleCases[i].notation);
    }
    EXPECT_EQ(Notation::fromPosition(-1), std::nullopt);
    // Position 15 is one past the last notation.
    EXPECT_EQ(Notation::fromPosition(15), std::nullopt);
}

TEST(NotationTest, RawValuesMatchExactlyOrNotAtAll)
{
    const char* rejected[] = {
        "Northern European (-es)", // the stored spelling is "Eurpoean"
        "english",
        "English ",
        "English (#)",
        "Fixed Do Solfege (♯)",
        "",
    };
    for (const char* text : rejected)
        EXPECT_EQ(Notation::fromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(Notation::fromRawValue(QString::fromUtf8("Northern Eurpoean (-es)")), Notation::Northern_Eurpoean_ES);
    // The signs are the single code points U+266F, U+266D and U+00E8.
    EXPECT_EQ(
        Notation(Notation::Fixed_Do_Sharp).rawValue().toUtf8(), QByteArray("Fixed Do Solf\xC3\xA8ge (\xE2\x99\xAF)"));
    EXPECT_EQ(Notation(Notation::English_Flat).rawValue().toUtf8(), QByteArray("English (\xE2\x99\xAD)"));
    // A JSON number is rejected even though 3 is a valid position, so the JSON form is not the
    // position.
    EXPECT_EQ(Notation::fromJson(QJsonValue(3)), std::nullopt);
}

TEST(NotationTest, ScaleNoteWrapsMidiNumbersIntoPitchClasses)
{
    const Scale& english = Notation(Notation::English).scale();
    const struct {
        int number;
        const char* name;
    } cases[]
        = { { 60, "C" }, { 69, "A" }, { 70, "B♭" }, { 0, "C" }, { 11, "B" }, { 127, "G" }, { -1, "B" }, { -12, "C" } };
    for (const auto& c : cases)
        EXPECT_EQ(english.note(c.number).name, QString::fromUtf8(c.name)) << c.number;
}

TEST(NotationSectionsTest, SectionsListTheirNotationsInPickerOrder)
{
    QStringList all;
    QStringList labels;
    for (NotationSections section : NotationSections::allCases()) {
        EXPECT_EQ(NotationSections::fromRawValue(section.rawValue()), section);
        labels.append(section.pickerLabel());
        all += section.notations();
    }
    EXPECT_EQ(
        labels.join('|'), QString::fromUtf8("0 - English|1 - Numbers|2 - Solfège|3 - Northern European|4 - Indian"));
    // Together the sections list every notation once, in declaration order.
    QStringList declared;
    for (Notation n : Notation::allCases())
        declared.append(n.rawValue());
    EXPECT_EQ(all, declared);
    // Solfège covers the French, Fixed Do and Moveable Do notations, two of each.
    EXPECT_EQ(NotationSections(NotationSections::solfege).notations().size(), 6);
    for (Notation n : Notation::allCases())
        EXPECT_TRUE(n.section().notations().contains(n.rawValue())) << n.rawValue().toStdString();
    EXPECT_EQ(Notation(Notation::Numbers).section(), NotationSections::numbers);
    EXPECT_EQ(Notation(Notation::Northern_European).section(), NotationSections::european);

    // Valid section raw values run from 0 to 4 only.
    for (int raw : { -1, 5, 100 })
        EXPECT_EQ(NotationSections::fromRawValue(raw), std::nullopt) << raw;
}

class MusicalKeyTest : public ::testing::Test {
protected:
    // Clearing the source after each test keeps a notation set here from leaking into later tests.
    void TearDown() override { MusicalKey::setCurrentNotationSource(nullptr); }
    void useNotation(Notation notation)
    {
        // The notation is captured by value, so the source keeps returning it after this call
        // ends.
        MusicalKey::setCurrentNotationSource([notation] { return notation; });
    }
};

TEST_F(MusicalKeyTest, RawValuesFollowPitchClasses)
{
    const char* raws[] = { "C", "C♯", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B" };
    ASSERT_EQ(MusicalKey::allCases().size(), 12);
    for (int i = 0; i < 12; ++i) {
        const MusicalKey key = MusicalKey::allCases().at(i);
        EXPECT_EQ(key.position(), i);
        EXPECT_EQ(key.rawValue(), QString::fromUtf8(raws[i]));
        EXPECT_EQ(MusicalKey::fromRawValue(key.rawValue()), key);
        EXPECT_EQ(MusicalKey::fromJson(key.toJson()), key);
        EXPECT_EQ(MusicalKey::fromPosition(i), key);
    }
    for (const char* text : { "C#", "Bb", "a", "" })
        EXPECT_EQ(MusicalKey::fromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(MusicalKey::fromPosition(12), std::nullopt);
    EXPECT_EQ(MusicalKey::fromPosition(-1), std::nullopt);
}

TEST_F(MusicalKeyTest, NoteFollowsTheCurrentNotationOnEveryCall)
{
    // Without a source the default notation names the keys.
    EXPECT_EQ(MusicalKey(MusicalKey::BFLAT).note(), (Note { "B♭", "A♯" }));

    const struct {
        Notation notation;
        MusicalKey key;
        Note note;
    } cases[] = {
        { Notation::Moveable_Do_Descending, MusicalKey::BFLAT, { "Te", "Li" } },
        { Notation::Numbers, MusicalKey::A, { "6", "6" } },
        { Notation::Northern_European, MusicalKey::B, { "H", "H" } },
        { Notation::Northern_Eurpoean_ES, MusicalKey::EFLAT, { "Dis", "Es" } },
        { Notation::Hindustani, MusicalKey::C, { "S", "" } },
    };
    for (const auto& c : cases) {
        useNotation(c.notation);
        EXPECT_EQ(c.key.note(), c.note) << c.notation.rawValue().toStdString();
    }

    // A key value kept across a change of notation names itself in the new one.
    const MusicalKey kept = MusicalKey::FSHARP;
    Notation current = Notation::English_Flat;
    // The source captures current by reference, so reassigning it changes what the next note()
    // call returns.
    MusicalKey::setCurrentNotationSource([&current] { return current; });
    EXPECT_EQ(kept.note().name, QString::fromUtf8("G♭"));
    current = Notation::French_Sharp;
    EXPECT_EQ(kept.note().name, QString::fromUtf8("Fa♯"));
}

} // namespace
