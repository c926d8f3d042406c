#pragma once

#include "platform/gui/FormRow.h"

#include <QList>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;

// The cell of a segmented row: the title, then a segmented control at the
// right: checkable buttons in an exclusive group inside a container with the
// "segmentedControl" role, which the application's theme styles.
class SegmentedCell : public FormCell {
    Q_OBJECT
public:
    explicit SegmentedCell(QWidget* parent = nullptr);

    QWidget* segmentedControl() const { return control_; }
    QButtonGroup* buttonGroup() const { return group_; }
    QList<QAbstractButton*> segments() const;
    // Rebuilds the segments when the titles differ from the ones shown.
    void setSegmentTitles(const QStringList& titles);
    // Checks one segment (none for -1) without reporting it.
    void setSelectedSegment(int index);
    int selectedSegment() const;

    // Called when the user picks a segment.
    std::function<void(int index)> onSegmentChosen;

private:
    QWidget* control_;
    QButtonGroup* group_;
    QStringList titles_;
};

// A row whose value is one of its options, chosen among segments. The option's
// text comes from displayValueFor (or QVariant's text of the option).
template <typename T> class SegmentedRow : public FormValueRow<SegmentedRow<T>, SegmentedCell, T> {
    using Base = FormValueRow<SegmentedRow<T>, SegmentedCell, T>;

public:
    explicit SegmentedRow(const QString& tag = {}, const typename Base::RowCallback& initializer = {})
        : Base(tag)
    {
        this->initialize(initializer);
    }

    QList<T> options() const { return options_; }
    void setOptions(const QList<T>& options)
    {
        options_ = options;
        this->updateCell();
    }
    void setDisplayValueFor(std::function<QString(const T&)> display)
    {
        display_ = std::move(display);
        this->updateCell();
    }
    QString displayText(const T& option) const
    {
        return display_ ? display_(option) : QVariant::fromValue(option).toString();
    }

protected:
    FormCell* makeCell() override
    {
        auto* cell = new SegmentedCell;
        cell->onSegmentChosen = [this](int index) {
            if (index >= 0 && index < options_.size())
                this->setValue(options_[index]);
        };
        return cell;
    }
    void updateCellContent(FormCell* baseCell) override
    {
        Base::updateCellContent(baseCell);
        auto* cell = static_cast<SegmentedCell*>(baseCell);
        QStringList titles;
        for (const T& option : options_)
            titles << displayText(option);
        cell->setSegmentTitles(titles);
        cell->setSelectedSegment(this->value() ? int(options_.indexOf(*this->value())) : -1);
        cell->segmentedControl()->setEnabled(!this->isDisabled());
    }

private:
    QList<T> options_;
    std::function<QString(const T&)> display_;
};
