/*
 * Builds the picker for the instrument transposition row: free functions turn an Instrument into
 * its display text and its section key and header, and the controller switches the push row's
 * options between the instrument presets and the plain key transpositions. On load it chooses the
 * list from the row's current value, loads that list, then puts a two-button exclusive group in
 * the navigation bar as the title. A click on a segment sets `state` from the checked id and calls
 * `reloadOptions`, which sets the row's options, rebuilds the form and reloads the table. Only the
 * load logs an analytics event.
 */
#include "settings/TranspositionSelectorViewController.h"

#include "model/Instruments.h"
#include "model/MusicalKey.h"
#include "model/Scale.h"
#include "model/Transpositions.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/ThemeBinding.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

const QString transpositionPage = QStringLiteral("Instrument Transposition");
const QString byInstrument = QStringLiteral("By Instrument");
const QString byKey = QStringLiteral("By Key");

} // namespace

QString transpositionDisplayText(const Instrument& value)
{
    // Offered values lie within -11...11; one stored elsewhere still names a key.
    const int position = Scale::pitchClass(value.transposition);
    // A position with no key falls back to C, so the text always starts with a key name.
    const QString key = MusicalKey::fromPosition(position).value_or(MusicalKey::C).note().name;
    // Zero gets no sign and negatives keep their own minus: 0 gives "0", 3 gives "+3", -2 gives
    // "-2".
    const QString semitones = value.transposition > 0 ? QStringLiteral("+%1").arg(value.transposition)
                                                      : QString::number(value.transposition);
    const QString keyText = key + QStringLiteral(" (") + semitones + QStringLiteral(")");
    // A nameless value, such as a key transposition of +3, reads "key (+3)" with no name and no "
    // - ".
    return value.name.isEmpty() ? keyText : value.name + QStringLiteral(" - ") + keyText;
}

QString transpositionSectionKey(const Instrument& value)
{
    // Every nameless value gets the empty key, so all key transpositions share one section.
    if (value.name.isEmpty())
        return {};
    // The type's number comes first, so sections follow the numeric order of the types and not
    // their names.
    return QString::number(int(value.type)) + QLatin1Char('-') + value.type.rawValue();
}

QString transpositionSectionHeader(const QString& key)
{
    // Only the first dash splits, so a raw value that contains a dash stays whole; the empty key
    // has no dash and gives an empty, untitled header.
    const qsizetype dash = key.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : key.mid(dash + 1);
}

TranspositionSelectorViewController::TranspositionSelectorViewController(QWidget* parent)
    : BaseSelectorViewController<Instrument>(parent)
{
}

QList<Instrument> TranspositionSelectorViewController::instrumentOptions()
{
    QList<Instrument> options;
    // The presets keep the order `allCases` yields; the list is rebuilt on every call.
    for (Instruments preset : Instruments::allCases())
        options.append(preset.instrument());
    return options;
}

QList<Instrument> TranspositionSelectorViewController::keyOptions()
{
    QList<Instrument> options;
    for (Transpositions transposition : Transpositions::allCases())
        options.append(transposition.instrument());
    return options;
}

void TranspositionSelectorViewController::viewDidLoad()
{
    // The base builds the list from the row's options; the state's list replaces them.
    BaseSelectorViewController<Instrument>::viewDidLoad();
    // With no row there is no value, and the screen opens on the instrument list.
    const std::optional<Instrument> current = row() ? row()->value() : std::nullopt;
    // Only a value without a name opens the key list; a named value or no value at all opens the
    // instrument list.
    state
        = current && current->name.isEmpty() ? TranspositionSelectorState::key : TranspositionSelectorState::instrument;
    // This must follow the base's load so that the state's list replaces the options the base
    // built from the row.
    reloadOptions();

    segmentedControl_ = new QWidget;
    segmentedControl_->setObjectName(QStringLiteral("transpositionType"));
    segmentedControl_->setProperty("veltoroRole", QStringLiteral("segmentedControl"));
    // Without this attribute a plain QWidget does not paint a style-sheet background.
    segmentedControl_->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(segmentedControl_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The group is parented to the control, so it is deleted with the control.
    segments_ = new QButtonGroup(segmentedControl_);
    segments_->setExclusive(true);
    int index = 0;
    // Ids follow this order, 0 for "By Instrument" and 1 for "By Key"; `typeValueChanged` and the
    // initial check depend on it.
    for (const QString& title : { byInstrument, byKey }) {
        auto* button = new QPushButton(title);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        segments_->addButton(button, index++);
        layout->addWidget(button);
    }
    ThemeBinding::tintColor(segmentedControl_, QStringLiteral("Global.tintColor"));
    // `idClicked` fires only on a user click, so the programmatic check below does not reload the
    // list a second time.
    connect(segments_, &QButtonGroup::idClicked, this, [this] { typeValueChanged(segments_); });
    const bool byKeyShown = state == TranspositionSelectorState::key;
    segments_->button(byKeyShown ? 1 : 0)->setChecked(true);

    // This logs the list the screen opened on, not a click.
    VeltoroAnalytics::shared().log(
        VeltoroAppEvent::buttonClicked(byKeyShown ? byKey : byInstrument, transpositionPage));
    NavigationItem::of(this)->setTitleView(segmentedControl_);
}

void TranspositionSelectorViewController::typeValueChanged(QButtonGroup* sender)
{
    // Id 1 selects the key list; id 0, or -1 when nothing is checked, selects the instrument list.
    state = sender->checkedId() > 0 ? TranspositionSelectorState::key : TranspositionSelectorState::instrument;
    reloadOptions();
}

void TranspositionSelectorViewController::reloadOptions()
{
    // Without a row the options stay as they are, but the form is still rebuilt and reloaded.
    if (PushRow<Instrument>* pushRow = row())
        pushRow->setOptions(state == TranspositionSelectorState::key ? keyOptions() : instrumentOptions());
    // A new form replaces every section of the old one.
    setupForm();
    reload();
}

// Every row gets the same height whatever its table or index.
qreal TranspositionSelectorViewController::heightForRow(TableView*, const TableIndexPath&) { return optionRowHeight; }
