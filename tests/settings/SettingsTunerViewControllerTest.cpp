// The tuner settings form: what each row shows of the settings, what a change stores,
// sends to the patch and logs, the rows that come and go, and the option lists it opens.
#include "settings/SettingsTunerViewController.h"

#include "TunerSettingsFixture.h"
#include "audio/PatchMessages.h"
#include "model/NotationSections.h"
#include "model/Scale.h"
#include "model/SettingsKey.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/LabelRow.h"
#include "platform/gui/SegmentedRow.h"
#include "platform/gui/SliderRow.h"
#include "settings/TemperamentFiles.h"
#include "settings/TranspositionSelectorViewController.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <cmath>
#include <limits>

namespace {

// Replaces the field's whole text in one edit, as pasting does.
void typeInto(QLineEdit* field, const QString& text)
{
    // The whole text is selected first so the commit replaces it rather than being inserted at the
    // cursor.
    field->setFocus();
    field->selectAll();
    // An empty text is made by deleting the selection with one key press instead of committing a
    // string; editingFinished is not emitted here, so callers send it themselves.
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Delete);
        return;
    }
    // The text arrives as a single input-method commit, so the field sees one edit carrying the
    // whole string rather than one edit per character.
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(field, &event);
}

// One entry per section in display order, empty titles included, so comparisons also check the
// number of sections.
QStringList sectionHeaders(FormViewController& list)
{
    QStringList headers;
    for (FormSection* section : list.form()->sections())
        headers << section->headerTitle();
    return headers;
}

// Returns the first checked option, or nullptr when none is checked; callers that dereference the
// result rely on the list having a checked row.
template <typename T> ListCheckRow<T>* checkedOption(SelectorViewController<T>& list)
{
    for (ListCheckRow<T>* option : list.optionRows())
        if (option->isChecked())
            return option;
    return nullptr;
}

// Matches the title exactly; returns nullptr when no option has that title.
template <typename T> ListCheckRow<T>* optionTitled(SelectorViewController<T>& list, const QString& title)
{
    for (ListCheckRow<T>* option : list.optionRows())
        if (option->title() == title)
            return option;
    return nullptr;
}

// The checked option of any of the form's lists.
FormRow* checkedRow(FormViewController& list)
{
    // Only the three option types the form's lists use are tried; a checked row of any other type
    // is skipped, so such a list yields nullptr.
    for (FormRow* row : list.form()->allRows()) {
        if (auto* text = dynamic_cast<ListCheckRow<QString>*>(row); text && text->isChecked())
            return row;
        if (auto* temperament = dynamic_cast<ListCheckRow<Temperament>*>(row); temperament && temperament->isChecked())
            return row;
        if (auto* instrument = dynamic_cast<ListCheckRow<Instrument>*>(row); instrument && instrument->isChecked())
            return row;
    }
    return nullptr;
}

const QString concertA = QStringLiteral("Concert A Calibration");

} // namespace

TEST_F(TunerSettingsTest, ConcertAIsClampedStoredAndEveryEventCarriesTheClampedValue)
{
    struct Case {
        QString typed;
        float stored;
        QString shown;
    };
    // The range is 350 to 500: 600 is stored as 500 and 300 as 350. The value is stored unrounded,
    // and only the field rounds to one decimal, so 441.26 is kept but shown as 441.3.
    const Case cases[] = {
        { "600", 500.0f, "500" },
        { "300", 350.0f, "350" },
        { "442.5", 442.5f, "442.5" },
        { "441.26", 441.26f, "441.3" },
    };
    // The form is opened once and the cases run in order on it, so the last case leaves 441.26
    // stored, which the emptied-field checks below depend on.
    openForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Cleared for each case so the logged events come from this edit alone.
        analytics->clear();
        DecimalRow* row = this->row<DecimalRow>(concertA);
        QLineEdit* field = row->cell()->textField();
        typeInto(field, c.typed);
        Q_EMIT field->editingFinished();

        EXPECT_FLOAT_EQ(Settings::shared().referenceA.value(), c.stored);
        EXPECT_EQ(field->text(), c.shown);
        const auto logged = events("tuner_calibration_changed");
        // More than one event is allowed, but there must be at least one, and each must carry the
        // clamped value rather than the typed one.
        ASSERT_FALSE(logged.empty());
        for (const auto& event : logged)
            EXPECT_FLOAT_EQ(event.parameters.value("value").toFloat(), c.stored);
    }

    // An emptied field leaves everything as it was.
    analytics->clear();
    // An empty field leaves the row without a value, while the stored pitch stays at the last
    // case's 441.26 and nothing is logged.
    typeInto(row<DecimalRow>(concertA)->cell()->textField(), QString());
    EXPECT_FALSE(row<DecimalRow>(concertA)->value().has_value());
    EXPECT_FLOAT_EQ(Settings::shared().referenceA.value(), 441.26f);
    EXPECT_TRUE(analytics->events.empty());
    // Once editing ends, the row shows the pitch in force again; that is no change either.
    QLineEdit* field = row<DecimalRow>(concertA)->cell()->textField();
    // The end-of-editing hook is called directly and then editingFinished is sent, the same pair
    // an edit that ends would bring; the field returns to the stored pitch at one decimal.
    shown->textInputDidEndEditing(row<DecimalRow>(concertA), field);
    Q_EMIT field->editingFinished();
    EXPECT_EQ(field->text(), "441.3");
    EXPECT_FLOAT_EQ(Settings::shared().referenceA.value(), 441.26f);
    EXPECT_TRUE(analytics->events.empty());
}

TEST_F(TunerSettingsTest, ConcertAReadsTheDecimalCommaOfAGermanLocale)
{
    // The previous default locale is restored right after the edit and before the checks; the
    // checks use EXPECT, so a failing check cannot skip the restore.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    openForm();
    QLineEdit* field = row<DecimalRow>(concertA)->cell()->textField();
    // The default pitch is shown as "440", with no decimal part.
    EXPECT_EQ(field->text(), "440");
    typeInto(field, "442,5");
    Q_EMIT field->editingFinished();
    QLocale::setDefault(previous);

    EXPECT_FLOAT_EQ(Settings::shared().referenceA.value(), 442.5f);
    EXPECT_EQ(field->text(), "442,5");
}

TEST_F(TunerSettingsTest, InvertedSlidersShowStoreAndSendTheirSettings)
{
    struct Case {
        const char* title;
        int Settings::*member;
        int before;
        double shownBefore;
        double moveTo;
        int stored;
        const char* receiver;
        float sent;
        const char* event;
    };
    // Both sliders run in reverse. Microphone sensitivity sits at 120 minus the stored value, so
    // 45 shows as 75 and moving to 30 stores 90. Response speed sits at 1100 minus the stored
    // value, so 717.5 gives 382.5, which is stored as 382. Its position tops out at 750, so both
    // 350 and 300 show as 750.
    const Case cases[] = {
        { "Microphone Sensitivity", &Settings::micSensitivity, 45, 75, 30, 90, patch::tuner::micSensitivity, 90,
            "tuner_mic_sensitivity_changed" },
        { "Microphone Sensitivity", &Settings::micSensitivity, 45, 75, 90, 30, patch::tuner::micSensitivity, 30,
            "tuner_mic_sensitivity_changed" },
        { "Microphone Sensitivity", &Settings::micSensitivity, 60, 60, 33, 87, patch::tuner::micSensitivity, 87,
            "tuner_mic_sensitivity_changed" },
        // A dampening below 350 (onboarding stores some) also stands at the right end.
        { "Response Speed", &Settings::tuningDampening, 350, 750, 717.5, 382, patch::tuner::tuningDampening, 382,
            "tuner_response_speed_changed" },
        { "Response Speed", &Settings::tuningDampening, 300, 750, 717.5, 382, patch::tuner::tuningDampening, 382,
            "tuner_response_speed_changed" },
        { "Response Speed", &Settings::tuningDampening, 350, 750, 100, 1000, patch::tuner::tuningDampening, 1000,
            "tuner_response_speed_changed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " to " + std::to_string(c.moveTo));
        Settings& settings = Settings::shared();
        // The case's member pointer reads and writes the chosen field of the shared settings.
        settings.*c.member = c.before;
        openForm();
        SliderRow* slider = row<SliderRow>(c.title);
        ASSERT_TRUE(slider->value().has_value());
        EXPECT_DOUBLE_EQ(*slider->value(), c.shownBefore);

        slider->setValue(c.moveTo);
        EXPECT_EQ(settings.*c.member, c.stored);
        // The table holds only these two members, so the key to check in the defaults store is
        // picked by which member the case names.
        const QString key
            = c.member == &Settings::micSensitivity ? SettingsKey::micSensitivity : SettingsKey::tuningDampening;
        EXPECT_EQ(settings.defaults.value<int>(key), c.stored);
        const auto sent = sender.to(c.receiver);
        // Exactly one message reaches the case's receiver, and its first value is the stored
        // integer.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_FLOAT_EQ(sent[0].values.at(0), c.sent);
        const auto logged = events(c.event);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].parameters.value("value").toInt(), c.stored);
    }
}

TEST_F(TunerSettingsTest, SliderPositionsThatNoIntegerHoldsAreIgnored)
{
    // NaN, infinity and ±1e12 cannot be held in an int, so every converter returns no value for
    // them instead of a wrapped or saturated number.
    for (double position : { std::nan(""), std::numeric_limits<double>::infinity(), 1e12, -1e12 }) {
        EXPECT_FALSE(SettingsTunerViewController::micSensitivityFromPosition(position));
        EXPECT_FALSE(SettingsTunerViewController::dampeningFromPosition(position));
        EXPECT_FALSE(SettingsTunerViewController::truncated(position));
    }
    // Truncation goes toward zero: -2.9 gives -2, not -3.
    EXPECT_EQ(SettingsTunerViewController::truncated(-2.9), -2);
}

TEST_F(TunerSettingsTest, TemperamentKeyIsHiddenForEqualTemperamentAndPerfectFifthsOnly)
{
    const Temperament equal = Temperaments(Temperaments::EQUAL).temperament();
    const Temperament fifths = Temperaments(Temperaments::PERFECT).temperament();
    QList<double> shifted = equal.offsets();
    shifted[1] = 5;
    struct Case {
        const char* what;
        Temperament temperament;
        bool hidden;
    };
    // The key is hidden only for the built-in equal and perfect-fifths temperaments. A copy with
    // equal's name but other offsets shows the key, and so does one with perfect fifths' name and
    // offsets under another file name, so a matching name or matching offsets alone do not hide
    // it.
    const Case cases[] = {
        { "equal", equal, true },
        { "perfect fifths", fifths, true },
        { "Vallotti", Temperaments(Temperaments::VALLOTTI).temperament(), false },
        { "custom named Equal Temperament", Temperament(equal.name(), "mine.temperament", true, shifted), false },
        { "Perfect 5ths under another file name", Temperament(fifths.name(), "other", false, fifths.offsets()), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built with it...
        Settings::shared().temperament.setValue(c.temperament);
        openForm();
        auto* key = form().rowBy("Temperament Key");
        EXPECT_EQ(key->isHidden(), c.hidden);
        // ...and at once when the temperament row changes to it from the other side.
        auto* temperament = form().rowBy<PushRow<Temperament>>("Alternate Temperament");
        // The row first switches to the opposite kind, Werckmeister III for a hidden case and
        // equal for a shown one, and then back, so both directions of the change are checked on
        // the live form.
        temperament->setValue(c.hidden ? Temperaments(Temperaments::WERCKMEISTER_III).temperament() : equal);
        EXPECT_EQ(key->isHidden(), !c.hidden);
        temperament->setValue(c.temperament);
        EXPECT_EQ(key->isHidden(), c.hidden);
        EXPECT_EQ(Settings::shared().temperament.value(), c.temperament);
        // The last temperament event carries the temperament's name.
        EXPECT_EQ(events("tuner_temperament_changed").back().parameters.value("value"), c.temperament.name());
    }
}

TEST_F(TunerSettingsTest, AChosenKeyNameSetsTheKeyByItsPosition)
{
    Settings::shared().temperament.setValue(Temperaments(Temperaments::VALLOTTI).temperament());
    openForm();
    auto* list = open(form().rowBy<PushRow<QString>>("Temperament Key"));
    ASSERT_NE(list, nullptr);
    // One option per key in a single section headed like the row; A is checked because the key
    // setting has not been changed.
    ASSERT_EQ(list->optionRows().size(), 12);
    ASSERT_EQ(list->form()->sections().size(), 1);
    EXPECT_EQ(list->form()->section(0)->headerTitle(), "Temperament Key");
    EXPECT_EQ(checkedOption(*list)->title(), "A");
    // The fourth option stores E♭, so options map to keys by index; the event logs the key's raw
    // value, not the note name.
    list->optionRows()[3]->didSelect();
    // Selecting pops the list, and settle lets that finish before the top view controller is
    // checked.
    settle();

    EXPECT_EQ(Settings::shared().temperamentKey.value(), MusicalKey::EFLAT);
    EXPECT_EQ(events("tuner_temperament_key_changed").at(0).parameters.value("value"),
        MusicalKey(MusicalKey::EFLAT).rawValue());
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(form().rowBy<PushRow<QString>>("Temperament Key")->value(), MusicalKey(MusicalKey::EFLAT).note().name);
}

TEST_F(TunerSettingsTest, SkillLevelSelectsItsSegmentAndBringsTheVibratoSectionWithAdvanced)
{
    struct Case {
        int width;
        std::optional<QString> segment;
    };
    // Widths 10, 6 and 2 select Beginner, Intermediate and Advanced; 4 matches no segment, so the
    // row has no value. Only Advanced adds the fourth section.
    const Case cases[] = { { 10, "Beginner" }, { 6, "Intermediate" }, { 2, "Advanced" }, { 4, std::nullopt } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Settings::shared().tuningWidth.setValue(c.width);
        openForm();
        EXPECT_EQ(form().rowBy<SegmentedRow<QString>>("Skill Level")->value(), c.segment);
        EXPECT_EQ(form().sections().size(), c.segment == "Advanced" ? 4 : 3);
    }

    // This starts from the form built for width 4. Each segment change stores its width, rebuilds
    // the sections and the table view to match, and logs one event naming the level.
    auto* skill = form().rowBy<SegmentedRow<QString>>("Skill Level");
    skill->setValue(QString("Advanced"));
    EXPECT_EQ(Settings::shared().tuningWidth.value(), 2);
    ASSERT_EQ(form().sections().size(), 4);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 4);
    skill->setValue(QString("Beginner"));
    EXPECT_EQ(Settings::shared().tuningWidth.value(), 10);
    EXPECT_EQ(form().sections().size(), 3);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 3);
    const auto levels = events("tuner_experience_changed");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].parameters.value("level"), "Advanced");
    EXPECT_EQ(levels[1].parameters.value("level"), "Beginner");

    skill->setValue(QString("Advanced"));
    // Vibrato Width exists only while Advanced is selected, so Advanced is chosen again first; 7.5
    // is stored whole and the event's value reads back as 7.
    row<SliderRow>("Vibrato Width")->setValue(7.5);
    EXPECT_FLOAT_EQ(Settings::shared().vibratoWidth.value(), 7.5f);
    EXPECT_EQ(events("tuner_vibrato_width_changed").at(0).parameters.value("value").toInt(), 7);
}

TEST_F(TunerSettingsTest, NotationListIsGroupedAndTheFormFollowsTheChosenNotation)
{
    Settings::shared().temperament.setValue(Temperaments(Temperaments::VALLOTTI).temperament());
    Settings::shared().temperamentKey.setValue(MusicalKey::BFLAT);
    Settings::shared().transposition.setValue(
        Instrument { "Clarinet", -2, InstrumentType::Woodwind, ClefType::Treble });
    openForm();
    auto* list = open(form().rowBy<PushRow<QString>>("Notation"));
    ASSERT_NE(list, nullptr);
    // Five sections group the notations, and the option count equals the number of notations, so
    // every notation appears once.
    EXPECT_EQ(sectionHeaders(*list), QStringList({ "English", "Numbers", "Solfège", "Northern European", "Indian" }));
    EXPECT_EQ(NavigationItem::of(list)->title(), "Notation");
    EXPECT_EQ(list->optionRows().size(), Notation::allCases().size());

    const QString solfege = NotationSections(NotationSections::solfege).notations().at(0);
    optionTitled(*list, solfege)->didSelect();
    settle();
    ASSERT_EQ(navigation->topViewController(), screen);
    // The stored notation is the one whose raw value is the chosen option's title, and that title
    // is also what the event logs.
    const Notation chosen = *Notation::fromRawValue(solfege);
    EXPECT_EQ(Settings::shared().tuningNotation.value(), chosen);
    EXPECT_EQ(events("tuner_notation_changed").at(0).parameters.value("value"), solfege);

    // The rebuilt form names every key in the new notation.
    const Scale& scale = chosen.scale();
    // After a notation change the form is rebuilt, so the key's value, its options and the detail
    // labels use the new scale's note names, and the English B♭ no longer appears.
    auto* key = form().rowBy<PushRow<QString>>("Temperament Key");
    EXPECT_EQ(key->value(), scale.note(MusicalKey::BFLAT).name);
    EXPECT_NE(key->value(), QString("B♭"));
    EXPECT_EQ(key->options().at(0), scale.note(0).name);
    EXPECT_EQ(key->cell()->detailTextLabel()->text(), scale.note(MusicalKey::BFLAT).name);
    auto* transposition = form().rowBy<PushRow<Instrument>>("Instrument Transposition");
    // The transposition detail reads as the instrument name, a note name from the current scale,
    // and the semitone shift in parentheses.
    EXPECT_EQ(transposition->cell()->detailTextLabel()->text(), "Clarinet - " + scale.note(10).name + " (-2)");
}

TEST_F(TunerSettingsTest, DisplayRowsStoreAndLogTheirValues)
{
    struct Case {
        const char* title;
        QString option;
        std::function<bool()> stored;
        const char* event;
        const char* parameter;
        QString logged;
    };
    Settings& s = Settings::shared();
    const Case cases[] = {
        { "Orientation", "Vertical", [&] { return !s.bIndicatorHorizontal.value(); }, "tuner_orientation_changed",
            "orientation", "Vertical" },
        { "Orientation", "Horizontal", [&] { return s.bIndicatorHorizontal.value(); }, "tuner_orientation_changed",
            "orientation", "Horizontal" },
        { "Cents Range", "Fixed", [&] { return s.bTunerRangeStatic.value(); }, "tuner_range_changed", "value",
            "Fixed" },
        { "Cents Range", "Full", [&] { return !s.bTunerRangeStatic.value(); }, "tuner_range_changed", "value", "Full" },
        { "Line", "Per Note", [&] { return s.tuningIndicatorLine.value() == TuningIndicatorLine::disconnected; },
            "tuner_line_indicator_changed", "value", "Disconnected" },
        { "Line", "None", [&] { return s.tuningIndicatorLine.value() == TuningIndicatorLine::none; },
            "tuner_line_indicator_changed", "value", "None" },
        { "Line", "Connected", [&] { return s.tuningIndicatorLine.value() == TuningIndicatorLine::connected; },
            "tuner_line_indicator_changed", "value", "Connected" },
    };
    // The cases run in order on one form, starting from Horizontal, Full and Connected. Each
    // option therefore differs from the row's previous value, and each logs exactly one event.
    // "Per Note" is stored and logged as the disconnected line.
    openForm();
    EXPECT_EQ(row<SegmentedRow<QString>>("Orientation")->value(), QString("Horizontal"));
    EXPECT_EQ(row<SegmentedRow<QString>>("Cents Range")->value(), QString("Full"));
    EXPECT_EQ(row<SegmentedRow<QString>>("Line")->value(), QString("Connected"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.option.toStdString());
        analytics->clear();
        auto* segmented = row<SegmentedRow<QString>>(c.title);
        // Through the segment, as a tap gives it.
        segmented->cell()->segments().at(segmented->options().indexOf(c.option))->click();
        EXPECT_TRUE(c.stored());
        const auto logged = events(c.event);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].parameters.value(c.parameter), c.logged);
    }

    SliderRow* history = row<SliderRow>("Tuning History Length");
    // 200 stands at the nearest of the 20 steps of 23 from 40, without storing it.
    EXPECT_DOUBLE_EQ(*history->value(), 201);
    EXPECT_EQ(s.tuningHistoryLength, 200);
    // 316.1 is stored as 316, both in the setting and in the defaults store, and logged as 316.
    history->setValue(316.1);
    EXPECT_EQ(s.tuningHistoryLength, 316);
    EXPECT_EQ(s.defaults.value<int>(SettingsKey::tuningHistoryLength), 316);
    EXPECT_EQ(events("tuner_history_length_changed").at(0).parameters.value("value").toInt(), 316);
}

TEST_F(TunerSettingsTest, ACustomTemperamentWrittenBetweenAppearancesIsOfferedOnTheNext)
{
    openForm();
    auto* temperament = form().rowBy<PushRow<Temperament>>("Alternate Temperament");
    EXPECT_EQ(temperament->options().size(), Temperaments::allCases().size());
    // The file is written while the form is already built, so the row's options do not include it
    // yet.
    ASSERT_TRUE(writeTemperamentFile("Organ Loft", QList<double>(12, 1.5)).succeeded());

    // Opening and popping another list makes the form appear again, and the next temperament list
    // then offers the new file first, in a Custom section. The setting is unchanged, so Equal
    // Temperament stays checked.
    auto* list = open(form().rowBy<PushRow<Instrument>>("Instrument Transposition"));
    ASSERT_NE(list, nullptr);
    navigation->popViewController(false);
    settle();
    auto* temperaments = open(form().rowBy<PushRow<Temperament>>("Alternate Temperament"));
    ASSERT_NE(temperaments, nullptr);
    EXPECT_EQ(sectionHeaders(*temperaments),
        QStringList(
            { "Custom", "Equal Temperament", "Pythagorean/Just/Perfect", "Meantone", "Well Tempered", "French" }));
    EXPECT_EQ(temperaments->form()->section(0)->rows().at(0)->title(), "Organ Loft");
    EXPECT_EQ(checkedOption(*temperaments)->title(), "Equal Temperament");
}

// A chosen value too long to sit beside its title shows whole: the title wraps instead.
TEST_F(TunerSettingsTest, TheTemperamentRowShowsTheWholeNameOfTheChosenTemperament)
{
    const Temperament equal = Settings::defaultTemperament();
    const Temperament shifted = Temperaments(Temperaments::SHIFTED_VALLOTTI_YOUNG).temperament();
    // This covers the default name and a long one. Each label must either fit on one line or, when
    // wrapped, be tall enough for all its lines, and the title must stay to the left of the value.
    for (const Temperament& chosen : { equal, shifted }) {
        SCOPED_TRACE(chosen.name().toStdString());
        Settings::shared().temperament.setValue(chosen);
        openForm();
        auto* row = form().rowBy<PushRow<Temperament>>("Alternate Temperament");
        FormCell* cell = row->cell();
        QLabel* value = cell->detailTextLabel();
        QLabel* title = cell->textLabel();
        EXPECT_EQ(value->text(), chosen.name());
        // On one line, or wrapped with every line showing.
        for (QLabel* label : { value, title }) {
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
            } else {
                EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                    << label->text().toStdString() << " is cut off";
            }
        }
        EXPECT_LE(title->geometry().right(), value->geometry().left()) << "side by side";
        if (chosen == equal) {
            EXPECT_FALSE(value->wordWrap()) << "the title makes room for the default's name on one line";
        }
    }
    // A short value leaves the title on one line.
    Settings::shared().temperament.setValue(Temperaments(Temperaments::VALLOTTI).temperament());
    openForm();
    EXPECT_FALSE(form().rowBy<PushRow<Temperament>>("Alternate Temperament")->cell()->textLabel()->wordWrap());
}

// The explanations under "Cents Range" and "Line" show every line and bullet, at a phone's
// width and a wider one.
TEST_F(TunerSettingsTest, TheDisplayExplanationsShowEveryLine)
{
    for (const int width : { 390, 600 }) {
        SCOPED_TRACE(width);
        openForm();
        navigation->resize(width, 844);
        QCoreApplication::processEvents();
        int explanations = 0;
        for (FormRow* candidate : form().allRows()) {
            // An explanation row is one whose title starts with a bullet and that has an index
            // path, meaning it is in the table. Each one is scrolled into view so its cell is laid
            // out before it is measured.
            if (!candidate->title().startsWith(QStringLiteral("•")) || !candidate->indexPath())
                continue;
            ++explanations;
            screen->tableView()->scrollToRow(*candidate->indexPath());
            QCoreApplication::processEvents();
            QLabel* text = candidate->baseCell()->textLabel();
            ASSERT_TRUE(text->isVisible()) << text->text().toStdString();
            EXPECT_LE(text->heightForWidth(text->width()), text->height()) << text->text().toStdString();
            EXPECT_LE(text->height(), candidate->baseCell()->height());
        }
        // Exactly two such rows are found at both widths.
        EXPECT_EQ(explanations, 2);
    }
}

TEST_F(TunerSettingsTest, ListsChooseOnAnyTapAndLogTheirPageViewOnce)
{
    openForm();
    // Counts the form's own page views, the ones logged when the form is shown again after a list
    // closes.
    auto formPageViews = [this] {
        int count = 0;
        for (const auto& event : events("page_viewed"))
            count += event.parameters.value("page_name") == "Tuner Settings";
        return count;
    };
    struct Case {
        const char* page;
        std::function<FormViewController*()> open;
    };
    const Case cases[] = {
        { "Alternate Temperament",
            [this] { return open(form().rowBy<PushRow<Temperament>>("Alternate Temperament")); } },
        { "Notation", [this] { return open(form().rowBy<PushRow<QString>>("Notation")); } },
        { "Instrument Transposition",
            [this] { return open(form().rowBy<PushRow<Instrument>>("Instrument Transposition")); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        analytics->clear();
        FormViewController* list = c.open();
        ASSERT_NE(list, nullptr);
        int pageViews = 0;
        for (const auto& event : events("page_viewed"))
            pageViews += event.parameters.value("page_name") == c.page;
        // Opening a list logs its page view exactly once.
        EXPECT_EQ(pageViews, 1);
        EXPECT_EQ(list->tableView()->separatorStyle(), TableView::SeparatorStyle::none);

        // Every option row is 56 points and styled as the form's cells are.
        FormRow* option = list->form()->sections().at(0)->rows().at(0);
        auto* cell = option->baseCell();
        // The cell is refreshed before it is checked, so its height and background are the ones
        // the row sets.
        option->updateCell();
        EXPECT_EQ(cell->rowHeight(), 56);
        ASSERT_NE(cell->backgroundView(), nullptr);
        EXPECT_EQ(cell->backgroundView()->objectName(), "settingsCellBackground");

        // Tapping the checked option closes the list, keeps its value and logs no change.
        const int before = int(analytics->events.size());
        FormRow* checked = checkedRow(*list);
        ASSERT_NE(checked, nullptr);
        // Tapping the checked option keeps it checked, closes the list and changes nothing; the
        // one new event is the form's page view on return.
        checked->didSelect();
        EXPECT_EQ(checkedRow(*list), checked) << "no deselection";
        settle();
        EXPECT_EQ(navigation->topViewController(), screen);
        EXPECT_EQ(formPageViews(), 1) << "returning logs the form's page view";
        EXPECT_EQ(int(analytics->events.size()), before + 1) << eventNames().join(", ").toStdString();
    }
    // No list changed a setting, so all three remain at their defaults.
    EXPECT_EQ(Settings::shared().temperament.value(), Settings::defaultTemperament());
    EXPECT_EQ(Settings::shared().tuningNotation.value(), Notation::English);
    EXPECT_EQ(Settings::shared().transposition.value(), Instrument());
}
