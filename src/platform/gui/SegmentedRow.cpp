/*
 * Builds and drives the segmented control of a segmented row: a styled container holding checkable
 * buttons, one per title, kept in an exclusive button group whose ids are the segment indexes.
 * User clicks reach onSegmentChosen through the group's idClicked; setSegmentTitles rebuilds the
 * buttons only when the titles change, and setSelectedSegment checks a segment by index without
 * going through that callback.
 */
#include "platform/gui/SegmentedRow.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

SegmentedCell::SegmentedCell(QWidget* parent)
    : FormCell(parent)
    , control_(new QWidget)
    , group_(new QButtonGroup(this))
{
    setSelectionStyle(SelectionStyle::none);
    control_->setProperty("veltoroRole", QStringLiteral("segmentedControl"));
    control_->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(control_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_->setExclusive(true);
    // idClicked comes from user clicks, not from setChecked, so selection set by code is never
    // reported here.
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        if (onSegmentChosen)
            onSegmentChosen(index);
    });
    setControl(control_, false);
}

QList<QAbstractButton*> SegmentedCell::segments() const { return group_->buttons(); }

void SegmentedCell::setSegmentTitles(const QStringList& titles)
{
    // Equal titles keep the existing buttons, so their check state and focus survive a routine
    // cell update.
    if (titles == titles_)
        return;
    titles_ = titles;
    for (QAbstractButton* button : group_->buttons()) {
        group_->removeButton(button);
        delete button;
    }
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QPushButton(titles[i]);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        // The id is the index into titles, which is what checkedId and idClicked report back.
        group_->addButton(button, i);
        control_->layout()->addWidget(button);
    }
    control_->adjustSize();
    layoutContent();
}

// An index with no button, such as -1 or one past the end, clears the selection instead.
void SegmentedCell::setSelectedSegment(int index)
{
    QAbstractButton* button = group_->button(index);
    if (button) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; none is shown by lifting that
    // rule.
    group_->setExclusive(false);
    for (QAbstractButton* segment : group_->buttons())
        segment->setChecked(false);
    group_->setExclusive(true);
}

// checkedId gives -1 when no segment is checked.
int SegmentedCell::selectedSegment() const { return group_->checkedId(); }
