#pragma once

#include "model/Instrument.h"
#include "ui/BaseSelectorViewController.h"

#include <QList>
#include <QString>

class QButtonGroup;
class QWidget;

enum class TranspositionSelectorState { instrument, key };

// The text a transposition is shown with: the key it sounds in (current notation) and the
// semitones, "+" above zero, after the instrument's name when it has one: "C (0)",
// "Clarinet - B♭ (-2)". A value outside -11...11 names the key of its value modulo 12 and
// keeps the number as stored.
QString transpositionDisplayText(const Instrument& value);

// The grouping of transposition options: named presets by instrument type ("1-Woodwind"),
// key transpositions in one untitled section.
QString transpositionSectionKey(const Instrument& value);
QString transpositionSectionHeader(const QString& key);

// The list the "Instrument Transposition" row opens: the instrument presets or the plain
// key transpositions, switched by a segmented control in the navigation bar. It opens on
// the list that can hold the row's value; switching lists stores and logs nothing.
class TranspositionSelectorViewController : public BaseSelectorViewController<Instrument> {
public:
    static constexpr qreal optionRowHeight = 56;

    explicit TranspositionSelectorViewController(QWidget* parent = nullptr);

    TranspositionSelectorState state = TranspositionSelectorState::instrument;

    static QList<Instrument> instrumentOptions();
    static QList<Instrument> keyOptions();

    // The segmented control's value change.
    void typeValueChanged(QButtonGroup* sender);
    void reloadOptions();

    // The title view: "By Instrument" and "By Key" (made on load).
    QWidget* segmentedControl() const { return segmentedControl_; }
    QButtonGroup* segments() const { return segments_; }

    qreal heightForRow(TableView* tableView, const TableIndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    QWidget* segmentedControl_ = nullptr;
    QButtonGroup* segments_ = nullptr;
};
