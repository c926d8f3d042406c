/*
 * Builds the tuner settings screen from Settings::shared(). It has a tuning section, a display
 * section, and skill-level and vibrato sections. viewWillAppear builds and installs a fresh form
 * on every appearance, so the rows start from the stored values each time. Each row's change
 * handler writes its setting and logs an analytics event. Two sliders show reversed positions
 * through static conversion pairs. The temperament-key row and the vibrato section hide depending
 * on other rows, and an emptied concert A field is restored when its editing ends.
 */
#include "settings/SettingsTunerViewController.h"

#include "model/Instrument.h"
#include "model/MusicalKey.h"
#include "model/Notation.h"
#include "model/NotationSections.h"
#include "model/Scale.h"
#include "model/Settings.h"
#include "model/SettingsTable.h"
#include "model/Temperament.h"
#include "model/Temperaments.h"
#include "model/TuningIndicatorLine.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/Form.h"
#include "platform/gui/FormFormatter.h"
#include "platform/gui/LabelRow.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PushRow.h"
#include "platform/gui/SegmentedRow.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/ThemeBinding.h"
#include "settings/ConfigureSelector.h"
#include "settings/TemperamentFiles.h"
#include "settings/TemperamentSelectorViewController.h"
#include "settings/TranspositionSelectorViewController.h"
#include "ui/BaseSelectorViewController.h"

#include <QLabel>
#include <QPointer>
#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

namespace Tag {
    // Row tags. The transposition, temperament, key and notation tags also serve as the rows'
    // titles and as the logged page names.
    const QString transposition = QStringLiteral("Instrument Transposition");
    const QString temperament = QStringLiteral("Alternate Temperament");
    const QString temperamentKey = QStringLiteral("Temperament Key");
    const QString notation = QStringLiteral("Notation");
    const QString skillLevel = QStringLiteral("Skill Level");
} // namespace Tag

// The skill options; buildSkillSections pairs them with the widths 10, 6 and 2.
const QString beginner = QStringLiteral("Beginner");
const QString intermediate = QStringLiteral("Intermediate");
const QString advanced = QStringLiteral("Advanced");

// Concert A is clamped to 350...500 when it is shown, when it is typed and when it is restored.
constexpr double minimumReferenceA = 350;
constexpr double maximumReferenceA = 500;
const QString concertATitle = QStringLiteral("Concert A Calibration");

// The text after the first separator of a section key; empty when there is none.
QString textAfter(const QString& key, const QString& separator)
{
    // Example: key "A - B" with separator "- " gives "B"; a key without the separator gives an
    // empty title.
    const qsizetype at = key.indexOf(separator);
    return at < 0 ? QString() : key.mid(at + separator.size());
}

QString notationSectionKey(const QString& option)
{
    // The first section listing the option wins; an option in no section gets an empty key.
    for (NotationSections section : NotationSections::allCases()) {
        if (section.notations().contains(option))
            return section.pickerLabel();
    }
    return {};
}

bool hidesTemperamentKey(const Form& form)
{
    // Without the temperament row, the key row stays hidden.
    auto* row = form.rowBy<PushRow<Temperament>>(Tag::temperament);
    if (!row)
        return true;
    const std::optional<Temperament>& value = row->value();
    // The key row is hidden only for equal or perfect temperament; an empty choice or any other
    // temperament leaves it shown.
    return value
        && (*value == Temperaments(Temperaments::EQUAL).temperament()
            || *value == Temperaments(Temperaments::PERFECT).temperament());
}

// The explanation under a row: the whole width, small secondary text, a fixed height.
LabelRow* explanationRow(const QString& text, qreal height, int maximumLines)
{
    auto* row = new LabelRow;
    row->setTitle(text);
    // The height is set once, at cell setup; the update below runs on each refresh.
    row->cellSetup([height](LabelCell* cell, LabelRow*) { cell->setRowHeight(height); });
    row->cellUpdate([maximumLines](LabelCell* cell, LabelRow*) {
        cell->setTitlePercentage(1.0);
        QLabel* title = cell->textLabel();
        QFont font;
        font.setPixelSize(13);
        font.setWeight(QFont::Normal);
        title->setFont(font);
        title->setWordWrap(true);
        // As tall as that many of its lines as the label lays them out (a bullet may come
        // from a taller font than the words): its given lines, unwrapped, show the height
        // of one.
        const QMargins margins = title->contentsMargins();
        const int frame = margins.top() + margins.bottom() + 2 * title->margin();
        const int givenLines = int(title->text().count(QLatin1Char('\n'))) + 1;
        // Example: two '\n' make three given lines. If the unwrapped label is 60 tall with a frame
        // of 6, each line is 18, and six lines cap the label at 114.
        const int lineHeight = (title->heightForWidth(QWIDGETSIZE_MAX / 2) - frame) / givenLines;
        title->setMaximumHeight(maximumLines * lineHeight + frame);
        ThemeBinding::textColor(title, QStringLiteral("Global.secondaryTextColor"));
    });
    return row;
}

// A slider row with its title, range and starting value; callers add their own change handler.
SliderRow* sliderRow(const QString& title, double minimum, double maximum, double value)
{
    auto* row = new SliderRow;
    row->setTitle(title);
    row->setRange(minimum, maximum);
    row->setValue(value);
    return row;
}

} // namespace

SettingsTunerViewController::SettingsTunerViewController(QWidget* parent)
    : SettingsBaseViewController(parent)
{
}

// Rounds toward zero, e.g. -2.7 gives -2 and 74.9 gives 74; NaN, infinities and values beyond
// int's range give no value.
std::optional<int> SettingsTunerViewController::truncated(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    if (whole < double(std::numeric_limits<int>::min()) || whole > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(whole);
}

float SettingsTunerViewController::micSensitivityPosition(int stored)
{
    // Reverses the 30...90 scale: the expression equals 120 - stored, so stored 40 sits at
    // position 80 and stored 90 at position 30.
    return 90.0f - (float(stored) - 30.0f) * 60.0f / 60.0f;
}

std::optional<int> SettingsTunerViewController::micSensitivityFromPosition(double position)
{
    if (!std::isfinite(position))
        return std::nullopt;
    // The same reversal undoes itself: position 80 gives 40, and position 45.6 gives 74.4,
    // truncated to 74.
    return truncated(90.0f - (float(position) - 30.0f) * 60.0f / 60.0f);
}

float SettingsTunerViewController::responseSpeedPosition(int dampening)
{
    // Equals 1100 - dampening: dampening 1000 shows at 100, the slider's left end, and dampening
    // 350 at 750, its right end.
    return 1000.0f - (float(dampening) - 100.0f) * 900.0f / 900.0f;
}

std::optional<int> SettingsTunerViewController::dampeningFromPosition(double position)
{
    if (!std::isfinite(position))
        return std::nullopt;
    // The inverse of responseSpeedPosition: position 750 gives 350 and position 100 gives 1000;
    // fractions are truncated toward zero.
    return truncated(1000.0f - (float(position) - 100.0f) * 900.0f / 900.0f);
}

void SettingsTunerViewController::viewDidLoad()
{
    SettingsBaseViewController::viewDidLoad();
    // Only the title is set here; the form is built on each appearance.
    NavigationItem::of(this)->setTitle(QStringLiteral("Tuner Settings"));
}

void SettingsTunerViewController::viewWillAppear(bool animated)
{
    SettingsBaseViewController::viewWillAppear(animated);
    auto* form = new Form;
    buildTuningSection(*form);
    buildDisplaySection(*form);
    buildSkillSections(*form);
    setForm(form);
}

void SettingsTunerViewController::viewDidAppear(bool animated)
{
    SettingsBaseViewController::viewDidAppear(animated);
    logAppEvent(VeltoroAppEvent::pageViewed(QStringLiteral("Tuner Settings")));
}

void SettingsTunerViewController::textInputDidEndEditing(FormRow* row, QLineEdit* field)
{
    SettingsBaseViewController::textInputDidEndEditing(row, field);
    auto* referenceA = dynamic_cast<DecimalRow*>(row);
    // Only the concert A row, found by its title, is handled, and only when its value is empty; a
    // row with a value keeps it.
    if (!referenceA || referenceA->value() || referenceA->title() != concertATitle)
        return;
    // While the stored value is written back, showingReferenceA_ stays true, so the row's change
    // handler neither stores nor logs it; the rollback restores the flag when this scope ends.
    const QScopedValueRollback showing(showingReferenceA_, true);
    referenceA->setValue(
        std::clamp(double(Settings::shared().referenceA.value()), minimumReferenceA, maximumReferenceA));
}

void SettingsTunerViewController::buildTuningSection(Form& form)
{
    Settings& settings = Settings::shared();
    auto* section = new FormSection;
    section->setFooterTitle(
        QStringLiteral("A higher Response Speed is good for tuning longtones while a lower Response "
                       "Speed may help when playing faster passages."));

    auto* referenceA = new DecimalRow;
    referenceA->setTitle(concertATitle);
    auto formatter = std::make_shared<NumberFormatter>();
    formatter->maximumFractionDigits = 1;
    referenceA->setFormatter(formatter);
    referenceA->setValue(std::clamp(double(settings.referenceA.value()), minimumReferenceA, maximumReferenceA));
    // The handler reads the flag through a guarded pointer, so it still runs when the screen no
    // longer exists.
    QPointer<SettingsTunerViewController> screen(this);
    referenceA->onChange([screen](DecimalRow* row) {
        if (!row->value() || (screen && screen->showingReferenceA_))
            return;
        // Example: 520 is shown, stored and logged as 500, and 349.5 becomes 350.
        const double clamped = std::clamp(*row->value(), minimumReferenceA, maximumReferenceA);
        // The write-back is itself a change, which stores and logs the clamped value too.
        row->setValue(clamped);
        Settings::shared().referenceA.setValue(float(clamped));
        logAppEvent(VeltoroAppEvent::tunerCalibrationChanged(float(clamped)));
    });
    section->append(referenceA);

    auto* transposition = new PushRow<Instrument>(Tag::transposition);
    transposition->setTitle(Tag::transposition);
    transposition->setDisplayValueFor(&transpositionDisplayText);
    transposition->setValue(settings.transposition.value());
    transposition->setSelectorProvider([] { return new TranspositionSelectorViewController; });
    transposition->onPresent([transposition](FormViewController* from, SelectorViewController<Instrument>* to) {
        // The selector's section functions are set at presentation, before configureSelector runs.
        transposition->setSectionKeyForValue(&transpositionSectionKey);
        transposition->setSectionHeaderTitleForKey(&transpositionSectionHeader);
        configureSelector(from, to);
        logAppEvent(VeltoroAppEvent::pageViewed(Tag::transposition));
    });
    transposition->onChange([](PushRow<Instrument>* row) {
        if (!row->value())
            return;
        const Instrument value = *row->value();
        Settings::shared().transposition.setValue(value);
        // The log carries both the instrument's transposition and its name.
        logAppEvent(VeltoroAppEvent::tunerTranspositionChanged(value.transposition, value.name));
    });
    section->append(transposition);

    auto* temperament = new PushRow<Temperament>(Tag::temperament);
    temperament->setTitle(Tag::temperament);
    temperament->setDisplayValueFor([](const Temperament& option) { return option.name(); });
    temperament->setOptions(temperamentOptions());
    temperament->setValue(settings.temperament.value());
    temperament->setSelectorProvider([] { return new TemperamentSelectorViewController; });
    temperament->onPresent([temperament](FormViewController* from, SelectorViewController<Temperament>* to) {
        temperament->setSectionKeyForValue(&temperamentSectionKey);
        temperament->setSectionHeaderTitleForKey(&temperamentSectionHeader);
        temperament->setDisplayValueFor([](const Temperament& option) { return option.name(); });
        configureSelector(from, to);
        logAppEvent(VeltoroAppEvent::pageViewed(Tag::temperament));
    });
    temperament->onChange([](PushRow<Temperament>* row) {
        if (!row->value())
            return;
        Settings::shared().temperament.setValue(*row->value());
        // The temperament is logged by its name.
        logAppEvent(VeltoroAppEvent::tunerTemperamentChanged(row->value()->name()));
    });
    section->append(temperament);

    QStringList keyNames;
    // Key names come from the tuning notation's scale; their list positions are the positions the
    // handler passes to MusicalKey::fromPosition.
    for (const Note& note : settings.tuningNotation.value().scale().notes)
        keyNames << note.name;
    auto* temperamentKey = new PushRow<QString>(Tag::temperamentKey);
    temperamentKey->setTitle(Tag::temperamentKey);
    temperamentKey->setOptions(keyNames);
    temperamentKey->setValue(settings.temperamentKey.value().note().name);
    // The condition names the temperament row's tag, and hidesTemperamentKey decides.
    temperamentKey->setHidden(FormCondition::function({ Tag::temperament }, hidesTemperamentKey));
    temperamentKey->onPresent([](FormViewController* from, SelectorViewController<QString>* to) {
        configureSelector(from, to);
        logAppEvent(VeltoroAppEvent::pageViewed(Tag::temperamentKey));
    });
    temperamentKey->onChange([keyNames](PushRow<QString>* row) {
        if (!row->value())
            return;
        // A name missing from the list gives position -1, which is passed on as is; an empty
        // result stores nothing.
        const std::optional<MusicalKey> key = MusicalKey::fromPosition(keyNames.indexOf(*row->value()));
        if (!key)
            return;
        Settings::shared().temperamentKey.setValue(*key);
        logAppEvent(VeltoroAppEvent::tunerTemperamentKeyChanged(key->rawValue()));
    });
    temperamentKey->setSelectorProvider([] { return new BaseSelectorViewController<QString>; });
    section->append(temperamentKey);

    auto* sensitivity
        = sliderRow(QStringLiteral("Microphone Sensitivity"), 30, 90, micSensitivityPosition(settings.micSensitivity));
    sensitivity->onChange([](SliderRow* row) {
        const std::optional<int> stored = row->value() ? micSensitivityFromPosition(*row->value()) : std::nullopt;
        if (!stored)
            return;
        Settings& settings = Settings::shared();
        // Stored, then sent: the patch takes it within 30...90.
        settings.assign(SettingsTable::micSensitivity, settings.micSensitivity, *stored);
        logAppEvent(VeltoroAppEvent::tunerMicSensitivityChanged(*stored));
    });
    section->append(sensitivity);

    auto* speed
        = sliderRow(QStringLiteral("Response Speed"), 100, 750, responseSpeedPosition(settings.tuningDampening));
    speed->onChange([](SliderRow* row) {
        const std::optional<int> dampening = row->value() ? dampeningFromPosition(*row->value()) : std::nullopt;
        if (!dampening)
            return;
        // Sent (within 100...1000), then stored.
        Settings::shared().assignTuningDampening(*dampening);
        logAppEvent(VeltoroAppEvent::tunerResponseSpeedChanged(*dampening));
    });
    section->append(speed);

    form.append(section);
}

void SettingsTunerViewController::buildDisplaySection(Form& form)
{
    Settings& settings = Settings::shared();
    auto* section = new FormSection(QStringLiteral("Display"));

    QStringList notationNames;
    for (Notation notation : Notation::allCases())
        notationNames << notation.rawValue();
    auto* notation = new PushRow<QString>(Tag::notation);
    notation->setTitle(Tag::notation);
    notation->setOptions(notationNames);
    notation->setValue(settings.tuningNotation.value().rawValue());
    notation->setSelectorProvider([] { return new BaseSelectorViewController<QString>; });
    notation->onPresent([notation](FormViewController* from, SelectorViewController<QString>* to) {
        // The selector's title is the row's tag.
        NavigationItem::of(to)->setTitle(Tag::notation);
        notation->setSectionKeyForValue(&notationSectionKey);
        // Section headers show the text that follows "- " in the key from notationSectionKey.
        notation->setSectionHeaderTitleForKey([](const QString& key) { return textAfter(key, QStringLiteral("- ")); });
        configureSelector(from, to);
        logAppEvent(VeltoroAppEvent::pageViewed(Tag::notation));
    });
    notation->onChange([](PushRow<QString>* row) {
        const std::optional<Notation> chosen = row->value() ? Notation::fromRawValue(*row->value()) : std::nullopt;
        if (!chosen)
            return;
        Settings::shared().tuningNotation.setValue(*chosen);
        logAppEvent(VeltoroAppEvent::tunerNotationChanged(chosen->rawValue()));
    });
    section->append(notation);

    // The handler captures this label and compares the row's value with it; any other value,
    // including an empty one, stores vertical.
    const QString horizontal = QStringLiteral("Horizontal");
    auto* orientation = new SegmentedRow<QString>;
    orientation->setTitle(QStringLiteral("Orientation"));
    orientation->setOptions({ QStringLiteral("Vertical"), horizontal });
    orientation->setValue(settings.bIndicatorHorizontal.value() ? horizontal : QStringLiteral("Vertical"));
    orientation->onChange([horizontal](SegmentedRow<QString>* row) {
        const bool isHorizontal = row->value() == horizontal;
        Settings::shared().bIndicatorHorizontal.setValue(isHorizontal);
        logAppEvent(VeltoroAppEvent::tunerDisplayChanged(isHorizontal ? horizontal : QStringLiteral("Vertical")));
    });
    section->append(orientation);

    const QString full = QStringLiteral("Full");
    auto* range = new SegmentedRow<QString>;
    range->setTitle(QStringLiteral("Cents Range"));
    range->setOptions({ full, QStringLiteral("Fixed") });
    // Any value other than Full is stored as a static range.
    range->setValue(settings.bTunerRangeStatic.value() ? QStringLiteral("Fixed") : full);
    range->onChange([full](SegmentedRow<QString>* row) {
        if (!row->value())
            return;
        Settings::shared().bTunerRangeStatic.setValue(*row->value() != full);
        logAppEvent(VeltoroAppEvent::tunerRangeChanged(*row->value()));
    });
    section->append(range);
    section->append(explanationRow(QStringLiteral("• Full (default) displays the full range of -50 flat to +50 sharp.\n"
                                                  "• Fixed maintains the center green band and adjusts the range based "
                                                  "on the 'Skill Level' setting below."),
        80, 6));

    const QString none = QStringLiteral("None");
    const QString connected = QStringLiteral("Connected");
    const QString perNote = QStringLiteral("Per Note");
    auto* line = new SegmentedRow<QString>;
    line->setTitle(QStringLiteral("Line"));
    line->setOptions({ none, connected, perNote });
    // Each of the three line kinds selects its segment; the labels differ from the enum names,
    // since disconnected shows as Per Note.
    switch (settings.tuningIndicatorLine.value()) {
    case TuningIndicatorLine::connected:
        line->setValue(connected);
        break;
    case TuningIndicatorLine::disconnected:
        line->setValue(perNote);
        break;
    case TuningIndicatorLine::none:
        line->setValue(none);
        break;
    }
    // Only None and Per Note are captured; any other value falls through to connected.
    line->onChange([none, perNote](SegmentedRow<QString>* row) {
        if (!row->value())
            return;
        Settings& settings = Settings::shared();
        if (*row->value() == none) {
            settings.tuningIndicatorLine.setValue(TuningIndicatorLine::none);
            logAppEvent(VeltoroAppEvent::tunerLineIndicatorChanged(QStringLiteral("None")));
        } else if (*row->value() == perNote) {
            settings.tuningIndicatorLine.setValue(TuningIndicatorLine::disconnected);
            // This logs the enum's name, not the label shown.
            logAppEvent(VeltoroAppEvent::tunerLineIndicatorChanged(QStringLiteral("Disconnected")));
        } else {
            settings.tuningIndicatorLine.setValue(TuningIndicatorLine::connected);
            logAppEvent(VeltoroAppEvent::tunerLineIndicatorChanged(QStringLiteral("Connected")));
        }
    });
    section->append(line);
    section->append(explanationRow(QStringLiteral("• None draws no tuning history line\n• Connected (default) draws a "
                                                  "single line for all notes.\n• Per Note draws a new line per note."),
        40, 4));

    // The slider's range comes from Settings' own limits.
    auto* history = sliderRow(QStringLiteral("Tuning History Length"), Settings::minimumTuningHistoryLength,
        Settings::maximumTuningHistoryLength, settings.tuningHistoryLength);
    history->onChange([](SliderRow* row) {
        // Fractions are dropped before storing, e.g. 12.8 stores 12.
        const std::optional<int> length = row->value() ? truncated(*row->value()) : std::nullopt;
        if (!length)
            return;
        Settings::shared().setTuningHistoryLength(*length);
        logAppEvent(VeltoroAppEvent::tunerHistoryLengthChanged(*length));
    });
    section->append(history);

    form.append(section);
}

void SettingsTunerViewController::buildSkillSections(Form& form)
{
    Settings& settings = Settings::shared();
    auto* skillSection = new FormSection(QStringLiteral("Skill Level"));
    skillSection->setFooterTitle(QStringLiteral("• Beginner - sustain note within 10 cents in tune\n• Intermediate - "
                                                "sustain note within 6 cents in tune\n• Advanced - sustain note within "
                                                "2 cents in tune"));
    auto* skill = new SegmentedRow<QString>(Tag::skillLevel);
    skill->setOptions({ beginner, intermediate, advanced });
    // A stored width other than 10, 6 or 2 leaves no segment selected.
    switch (settings.tuningWidth.value()) {
    case 10:
        skill->setValue(beginner);
        break;
    case 6:
        skill->setValue(intermediate);
        break;
    case 2:
        skill->setValue(advanced);
        break;
    default:
        break;
    }
    skill->onChange([](SegmentedRow<QString>* row) {
        if (!row->value())
            return;
        const QString& level = *row->value();
        // Maps each level to its width in cents; an unknown label gives 0 and stores nothing.
        const int width = level == beginner ? 10 : level == intermediate ? 6 : level == advanced ? 2 : 0;
        if (width == 0)
            return;
        Settings::shared().tuningWidth.setValue(width);
        logAppEvent(VeltoroAppEvent::tunerExperienceChanged(level));
    });
    skillSection->append(skill);
    form.append(skillSection);

    auto* vibratoSection = new FormSection;
    vibratoSection->setFooterTitle(
        QStringLiteral("When playing with vibrato, slide up 'Vibrato Width' to account for depth of vibrato. A higher "
                       "setting means wider vibrato. 'Vibrato Width' is only enabled in 'Advanced' experience."));
    // The vibrato section stays hidden unless the skill row reads Advanced, including when that
    // row is missing or empty.
    vibratoSection->setHidden(FormCondition::function({ Tag::skillLevel }, [](const Form& form) {
        auto* row = form.rowBy<SegmentedRow<QString>>(Tag::skillLevel);
        return !row || row->value() != advanced;
    }));
    auto* vibrato = sliderRow(QStringLiteral("Vibrato Width"), 0, 15, settings.vibratoWidth.value());
    // Each update hides the slider's value; the flag is set only when it is not set already.
    vibrato->cellUpdate([](SliderCell*, SliderRow* row) {
        if (!row->shouldHideValue())
            row->setShouldHideValue(true);
    });
    vibrato->onChange([](SliderRow* row) {
        // The int is only for the log; the stored width keeps its fraction, e.g. 7.6 is stored as
        // 7.6 and logged as 7.
        const std::optional<int> logged = row->value() ? truncated(*row->value()) : std::nullopt;
        if (!logged)
            return;
        Settings::shared().vibratoWidth.setValue(float(*row->value()));
        logAppEvent(VeltoroAppEvent::tunerVibratoWidthChanged(*logged));
    });
    vibratoSection->append(vibrato);
    form.append(vibratoSection);
}
