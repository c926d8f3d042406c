// The transposition list: its display text, the list it opens on, the check mark, the
// grouping of the presets, and what switching lists does (nothing stored, nothing logged).
#include "settings/TranspositionSelectorViewController.h"

#include "TunerSettingsFixture.h"
#include "model/Instruments.h"

#include <QAbstractButton>
#include <QButtonGroup>

// Each case pairs a value with its label: the instrument's name and a dash when it has one, then
// the key and the semitones in parentheses, where zero has no sign and positive numbers carry a
// plus, so -11 gives C♯ and +11 gives B.
TEST(TranspositionDisplayText, NamesTheKeyAndTheSignedSemitones)
{
    struct Case {
        Instrument value;
        QString text;
    };
    const Case cases[] = {
        { Instrument(), "C (0)" },
        { Instrument { "", -11, InstrumentType::Other, ClefType::Treble }, "C♯ (-11)" },
        { Instrument { "", 11, InstrumentType::Other, ClefType::Treble }, "B (+11)" },
        { Instruments(Instruments::BFlatClarinet).instrument(), "Clarinet - B♭ (-2)" },
        { Instrument { "Alto Sax", -9, InstrumentType::Woodwind, ClefType::Treble }, "Alto Sax - E♭ (-9)" },
        { Instruments(Instruments::ConcertInstrument).instrument(), "Concert Instrument - C (0)" },
        // Stored elsewhere: the key of the value modulo 12, the number as stored.
        { Instrument { "", 14, InstrumentType::Other, ClefType::Treble }, "D (+14)" },
        { Instrument { "", -13, InstrumentType::Other, ClefType::Treble }, "B (-13)" },
    };
    // Streaming the transposition into the failure message shows which case failed, since several
    // cases have no name.
    for (const Case& c : cases)
        EXPECT_EQ(transpositionDisplayText(c.value), c.text) << c.value.transposition;
}

class TranspositionListTest : public TunerSettingsTest {
protected:
    // Finds the push row on the form that is on screen now and opens it; the cast gives null if
    // something other than the transposition list was pushed, which the first test checks.
    TranspositionSelectorViewController* openList()
    {
        auto* row = form().rowBy<PushRow<Instrument>>("Instrument Transposition");
        return dynamic_cast<TranspositionSelectorViewController*>(open(row));
    }
    // Titles of the rows showing a check, in list order: an empty list means nothing is checked,
    // and two entries would mean two checks.
    static QStringList checked(TranspositionSelectorViewController& list)
    {
        QStringList titles;
        for (auto* option : list.optionRows())
            if (option->isChecked())
                titles << option->title();
        return titles;
    }
    // Clicks the segment button with that id, as a user would, so the list's own handling runs;
    // the tests show id 0 is by instrument and id 1 is by key.
    static void choose(TranspositionSelectorViewController& list, int segment)
    {
        list.segments()->button(segment)->click();
    }
};

// SetUp stores Instrument(), which has no name, so the list opens on the key segment with its
// segmented control as the navigation title.
TEST_F(TranspositionListTest, TheDefaultOpensByKeyWithTheCheckOnC)
{
    openForm();
    TranspositionSelectorViewController* list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->state, TranspositionSelectorState::key);
    EXPECT_EQ(list->segments()->checkedId(), 1);
    EXPECT_EQ(NavigationItem::of(list)->titleView(), list->segmentedControl());
    // 23 rows are the offsets -11 through +11, one per semitone with 0 included, in rising order.
    EXPECT_EQ(list->optionRows().size(), 23);
    EXPECT_EQ(list->optionRows().first()->title(), "C♯ (-11)");
    EXPECT_EQ(list->optionRows().last()->title(), "B (+11)");
    EXPECT_EQ(checked(*list), QStringList { "C (0)" });
    // Key options form a single section with an empty header, unlike the grouped presets.
    EXPECT_EQ(list->form()->sections().size(), 1);
    EXPECT_EQ(list->form()->section(0)->headerTitle(), "");
}

// Choosing a preset stores it, logs it once and returns to the form; reopening then starts on the
// instrument segment.
TEST_F(TranspositionListTest, AChosenPresetOpensByInstrumentWithItsCheck)
{
    openForm();
    TranspositionSelectorViewController* list = openList();
    choose(*list, 0);
    ListCheckRow<Instrument>* clarinet = nullptr;
    for (auto* option : list->optionRows())
        if (option->title() == "Clarinet - B♭ (-2)")
            clarinet = option;
    ASSERT_NE(clarinet, nullptr);
    clarinet->didSelect();
    // Lets the pop back to the form finish before the top controller is checked.
    settle();
    ASSERT_EQ(navigation->topViewController(), screen);
    const Instrument chosen = Instruments(Instruments::BFlatClarinet).instrument();
    EXPECT_EQ(Settings::shared().transposition.value(), chosen);
    const auto logged = events("tuner_transposition_changed");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].parameters.value("transposition").toInt(), -2);
    EXPECT_EQ(logged[0].parameters.value("instrument_name"), "Clarinet");

    // The list is opened afresh from the rebuilt form, so its initial segment comes from the
    // stored value.
    list = openList();
    EXPECT_EQ(list->state, TranspositionSelectorState::instrument);
    EXPECT_EQ(list->segments()->checkedId(), 0);
    EXPECT_EQ(checked(*list), QStringList { "Clarinet - B♭ (-2)" });
    choose(*list, 1);
    EXPECT_EQ(list->state, TranspositionSelectorState::key);
    EXPECT_TRUE(checked(*list).isEmpty()) << "no key option equals a named preset";
    // Switching segments back restores the check, so the stored value, not the segment, decides
    // which row is checked.
    choose(*list, 0);
    EXPECT_EQ(checked(*list), QStringList { "Clarinet - B♭ (-2)" });
}

// Flute is stored first so the list opens on the grouped presets: 2 + 17 + 7 + 9 + 7 = 42 rows.
TEST_F(TranspositionListTest, PresetsAreGroupedByTypeAndTheClarinetsAreDistinct)
{
    Settings::shared().transposition.setValue(Instruments(Instruments::Flute).instrument());
    openForm();
    TranspositionSelectorViewController* list = openList();
    ASSERT_EQ(list->optionRows().size(), 42);
    QStringList headers;
    QList<int> sizes;
    for (FormSection* section : list->form()->sections()) {
        headers << section->headerTitle();
        sizes << int(section->rows().size());
    }
    EXPECT_EQ(headers, QStringList({ "General", "Woodwind", "Brass", "Strings", "Percussion" }));
    EXPECT_EQ(sizes, QList<int>({ 2, 17, 7, 9, 7 }));
    QStringList clarinets;
    // Section 1 is Woodwind; the three clarinets are separate rows in the order E♭, B♭, A.
    for (FormRow* row : list->form()->section(1)->rows())
        if (row->title().startsWith("Clarinet - "))
            clarinets << row->title();
    EXPECT_EQ(clarinets, QStringList({ "Clarinet - E♭ (+3)", "Clarinet - B♭ (-2)", "Clarinet - A (-3)" }));
}

// Opening the list logs the click on its initial segment before the page view; later segment
// clicks log nothing, send nothing, store nothing and push nothing.
TEST_F(TranspositionListTest, OpeningLogsTheSegmentBeforeThePageViewAndSwitchingLogsNothing)
{
    openForm();
    TranspositionSelectorViewController* list = openList();
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:By Key", "page_viewed:Instrument Transposition" }));
    for (const auto& event : analytics->events)
        EXPECT_EQ(event.parameters.value("page_name"), "Instrument Transposition");
    analytics->clear();
    sender.clear();
    choose(*list, 0);
    choose(*list, 1);
    choose(*list, 0);
    EXPECT_TRUE(analytics->events.empty());
    EXPECT_TRUE(sender.messages.empty());
    EXPECT_EQ(Settings::shared().transposition.value(), Instrument());
    EXPECT_EQ(navigation->topViewController(), list);
    // The loop breaks after the first row, so only that row's height is checked, and nothing is
    // checked if there are no rows.
    for (auto* option : list->optionRows()) {
        EXPECT_EQ(list->heightForRow(list->tableView(), *option->indexPath()), 56);
        break;
    }
}
