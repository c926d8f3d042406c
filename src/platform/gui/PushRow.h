#pragma once

#include "platform/gui/FormRow.h"

#include <QLabel>
#include <QList>
#include <QMap>
#include <QVariant>

template <typename T> class SelectorViewController;
class FormViewController;

// The cell of a push row: the title at the left, the chosen option's text at
// the right and a disclosure indicator.
class PushCell : public FormCell {
    Q_OBJECT
public:
    explicit PushCell(QWidget* parent = nullptr);
};

// A row whose value is one of its options, chosen in a selector list that a
// click pushes onto the form's navigation screen. The list comes from the
// screen provider (a plain SelectorViewController<T> unless set) and can be set
// up by onPresent before it shows. Options can be grouped: a section key per
// option, a header per key (the key itself unless set), the sections ordered by
// key.
template <typename T> class PushRow : public FormValueRow<PushRow<T>, PushCell, T> {
    using Base = FormValueRow<PushRow<T>, PushCell, T>;

public:
    using Selector = SelectorViewController<T>;

    explicit PushRow(const QString& tag = {}, const typename Base::RowCallback& initializer = {})
        : Base(tag)
    {
        this->initialize(initializer);
    }

    QList<T> options() const { return options_; }
    void setOptions(const QList<T>& options) { options_ = options; }

    void setDisplayValueFor(std::function<QString(const T&)> display)
    {
        display_ = std::move(display);
        this->updateCell();
    }
    QString displayText(const T& option) const
    {
        return display_ ? display_(option) : QVariant::fromValue(option).toString();
    }

    // Grouping rules.
    void setSectionKeyForValue(std::function<QString(const T&)> key) { sectionKey_ = std::move(key); }
    void setSectionHeaderTitleForKey(std::function<QString(const QString&)> title) { sectionTitle_ = std::move(title); }
    bool isGrouped() const { return bool(sectionKey_); }
    // The options by section key, keys in ascending order, options in their own
    // order.
    QList<QPair<QString, QList<T>>> groupedOptions() const
    {
        QMap<QString, QList<T>> groups;
        for (const T& option : options_)
            groups[sectionKey_ ? sectionKey_(option) : QString()].append(option);
        QList<QPair<QString, QList<T>>> sections;
        for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
            sections.append({ it.key(), it.value() });
        return sections;
    }
    QString sectionHeaderTitle(const QString& key) const { return sectionTitle_ ? sectionTitle_(key) : key; }

    // The screen provider and the hook that sets the list up before it is pushed.
    void setSelectorProvider(std::function<Selector*()> provider) { provider_ = std::move(provider); }
    void onPresent(std::function<void(FormViewController* from, Selector* to)> hook) { onPresent_ = std::move(hook); }

    // The list this row has pushed, while it is shown.
    Selector* selector() const { return static_cast<Selector*>(selector_.data()); }

    void didSelect() override;

protected:
    FormCell* makeCell() override
    {
        auto* cell = new PushCell;
        cell->setAccessoryType(FormCell::AccessoryType::disclosureIndicator);
        return cell;
    }
    void updateCellContent(FormCell* cell) override
    {
        Base::updateCellContent(cell);
        cell->detailTextLabel()->setText(this->value() ? displayText(*this->value()) : QString());
    }

private:
    QList<T> options_;
    std::function<QString(const T&)> display_;
    std::function<QString(const T&)> sectionKey_;
    std::function<QString(const QString&)> sectionTitle_;
    std::function<Selector*()> provider_;
    std::function<void(FormViewController*, Selector*)> onPresent_;
    QPointer<FormViewController> selector_;
};

#include "platform/gui/SelectorViewController.h"

template <typename T> void PushRow<T>::didSelect()
{
    if (this->isDisabled())
        return;
    Base::didSelect();
    FormViewController* from = this->viewController();
    NavigationController* navigation = from ? NavigationController::of(from) : nullptr;
    if (!navigation)
        return;
    Selector* selector = provider_ ? provider_() : new Selector;
    selector->setRow(this);
    if (onPresent_)
        onPresent_(from, selector);
    selector_ = selector;
    // Built now, after its set-up, so the list is there while it slides in.
    selector->loadViewIfNeeded();
    navigation->pushViewController(selector, true);
}
