#pragma once

#include "platform/gui/FormCell.h"
#include "platform/gui/TableViewIndexPath.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class Form;
class FormSection;
class FormViewController;

// A condition on the values of tagged rows: it is evaluated when its row or section joins
// a form and again whenever one of the named rows changes.
struct FormCondition {
    QStringList tags;
    std::function<bool(const Form&)> test;

    static FormCondition constant(bool value)
    {
        return FormCondition { {}, [value](const Form&) { return value; } };
    }
    static FormCondition function(const QStringList& tags, std::function<bool(const Form&)> test)
    {
        return FormCondition { tags, std::move(test) };
    }
};

// One rule a row's value must meet: it returns the message when the row breaks it.
using FormRule = std::function<std::optional<QString>(const class FormRow&)>;

// One row of a form. The row keeps a single cell for its whole life (made on first use,
// set up once), refreshes it on every update and reports changes of its value to the form.
// Kinds of rows derive from FormRowOf (typed hooks and per-kind defaults) and, when they
// hold a value, from FormValueRow.
class FormRow : public QObject {
    Q_OBJECT
public:
    enum class ValidationOptions { validatesOnDemand, validatesOnChange };

    explicit FormRow(const QString& tag = {});
    ~FormRow() override;

    QString tag() const { return tag_; }
    QString title() const { return title_; }
    void setTitle(const QString& title);

    FormSection* section() const;
    Form* form() const;
    // The row's place among the shown rows of the shown sections, when it is shown in a form.
    std::optional<TableIndexPath> indexPath() const;

    // Hidden and disabled conditions. Setting one while the row is in a form evaluates it now.
    void setHidden(const FormCondition& condition);
    void setHidden(bool hidden) { setHidden(FormCondition::constant(hidden)); }
    const std::optional<FormCondition>& hiddenCondition() const { return hiddenCondition_; }
    bool isHidden() const { return hidden_; }
    void setDisabled(const FormCondition& condition);
    void setDisabled(bool disabled) { setDisabled(FormCondition::constant(disabled)); }
    const std::optional<FormCondition>& disabledCondition() const { return disabledCondition_; }
    bool isDisabled() const { return disabled_; }
    // Re-evaluates both conditions against the form (used by the form).
    void evaluateHidden();
    void evaluateDisabled();

    // The cell: made on first use, then the kind's default set-up and the row's own run.
    FormCell* baseCell();
    // False before the cell is first needed, and once the row is going and has let go of it.
    bool hasCell() const { return cell_ != nullptr; }
    // Refreshes the cell: the kind's own content, the kind's default update, the row's own
    // update. Does nothing while there is no cell.
    void updateCell();
    // The cell's height changed (a fixed height set anew, or content of automatic height
    // grown or shrunk): the screen showing the row lays its rows out again.
    void heightChanged();
    // A click on the row (Return too).
    virtual void didSelect();
    // The text field of the row's cell began or ended editing (for the highlight hooks).
    void beginHighlight();
    void endHighlight();
    bool isHighlighted() const { return highlighted_; }

    // Validation: rules, when to validate, the messages of the last validation.
    void addRule(FormRule rule) { rules_.push_back(std::move(rule)); }
    void addRequiredRule(const QString& message);
    ValidationOptions validationOptions() const { return validationOptions_; }
    void setValidationOptions(ValidationOptions options) { validationOptions_ = options; }
    // Runs every rule, keeps the messages, refreshes the cell and returns them.
    QStringList validate();
    QStringList validationErrors() const { return validationErrors_; }
    bool isValid() const { return validationErrors_.isEmpty(); }
    void cleanValidationErrors();

    // Whether the row holds no value (what the required rule asks).
    virtual bool isValueEmpty() const { return true; }

    // The form's screen, when the form is shown by one.
    FormViewController* viewController() const;

signals:
    void valueChanged();

protected:
    // Kind hooks.
    virtual FormCell* makeCell() = 0;
    virtual void runCellSetup(FormCell* cell) = 0;
    virtual void runCellUpdate(FormCell* cell) = 0;
    virtual void runCellSelection(FormCell* cell) = 0;
    virtual void runHighlight(bool highlighted) = 0;
    // The kind's own content of the cell (title, value, enabled state), before the defaults.
    virtual void updateCellContent(FormCell* cell);

    // For value rows: the value changed (already stored); runs validation on change, the
    // cell update, the change hooks and the form's conditions, when the row is in a form.
    void valueWasChanged();
    virtual void runChangeHooks() { }

private:
    friend class FormSection;
    QString tag_;
    QString title_;
    QPointer<FormCell> cell_;
    std::optional<FormCondition> hiddenCondition_;
    std::optional<FormCondition> disabledCondition_;
    bool hidden_ = false;
    bool disabled_ = false;
    bool highlighted_ = false;
    std::vector<FormRule> rules_;
    ValidationOptions validationOptions_ = ValidationOptions::validatesOnDemand;
    QStringList validationErrors_;
};

// Typed hooks and the process-wide defaults of one row kind. Row is the kind itself, Cell
// its cell. The defaults are kept per kind for the whole process; setting one replaces
// the previous one. They run before the row's own hooks, and the initialiser when a row of
// the kind is made (each kind's constructor calls initialize()).
template <typename Row, typename Cell> class FormRowOf : public FormRow {
public:
    using CellCallback = std::function<void(Cell* cell, Row* row)>;
    using RowCallback = std::function<void(Row* row)>;

    explicit FormRowOf(const QString& tag)
        : FormRow(tag)
    {
    }

    static void setDefaultCellSetup(CellCallback callback) { defaultCellSetup_ = std::move(callback); }
    static void setDefaultCellUpdate(CellCallback callback) { defaultCellUpdate_ = std::move(callback); }
    static void setDefaultInitializer(RowCallback callback) { defaultInitializer_ = std::move(callback); }
    static void clearDefaults()
    {
        defaultCellSetup_ = nullptr;
        defaultCellUpdate_ = nullptr;
        defaultInitializer_ = nullptr;
    }
    static bool hasDefaultCellSetup() { return bool(defaultCellSetup_); }
    static bool hasDefaultCellUpdate() { return bool(defaultCellUpdate_); }

    Cell* cell() { return static_cast<Cell*>(baseCell()); }

    // The row's own hooks; each call replaces the earlier one. Return the row for chaining.
    Row* cellSetup(CellCallback callback)
    {
        cellSetup_ = std::move(callback);
        return self();
    }
    Row* cellUpdate(CellCallback callback)
    {
        cellUpdate_ = std::move(callback);
        return self();
    }
    Row* onCellSelection(CellCallback callback)
    {
        cellSelection_ = std::move(callback);
        return self();
    }
    Row* onCellHighlight(CellCallback callback)
    {
        highlight_ = std::move(callback);
        return self();
    }
    Row* onCellUnhighlight(CellCallback callback)
    {
        unhighlight_ = std::move(callback);
        return self();
    }

protected:
    // Called at the end of the kind's constructor: the kind's default initialiser, then the
    // row's own.
    void initialize(const RowCallback& initializer)
    {
        if (defaultInitializer_)
            defaultInitializer_(self());
        if (initializer)
            initializer(self());
    }

    void runCellSetup(FormCell* cell) override
    {
        if (defaultCellSetup_)
            defaultCellSetup_(static_cast<Cell*>(cell), self());
        if (cellSetup_)
            cellSetup_(static_cast<Cell*>(cell), self());
    }
    void runCellUpdate(FormCell* cell) override
    {
        if (defaultCellUpdate_)
            defaultCellUpdate_(static_cast<Cell*>(cell), self());
        if (cellUpdate_)
            cellUpdate_(static_cast<Cell*>(cell), self());
    }
    void runCellSelection(FormCell* cell) override
    {
        if (cellSelection_)
            cellSelection_(static_cast<Cell*>(cell), self());
    }
    void runHighlight(bool highlighted) override
    {
        const CellCallback& hook = highlighted ? highlight_ : unhighlight_;
        if (hook)
            hook(cell(), self());
    }

private:
    Row* self() { return static_cast<Row*>(this); }

    CellCallback cellSetup_;
    CellCallback cellUpdate_;
    CellCallback cellSelection_;
    CellCallback highlight_;
    CellCallback unhighlight_;

    static inline CellCallback defaultCellSetup_;
    static inline CellCallback defaultCellUpdate_;
    static inline RowCallback defaultInitializer_;
};

// A row kind with a value of type T (absent or present). Setting a value that equals the
// current one does nothing; a different one is stored and, while the row is in a form,
// runs validation on change, refreshes the cell, runs the change hook and re-evaluates the
// conditions that name the row's tag. The user's edits come through setValue too.
template <typename Row, typename Cell, typename T> class FormValueRow : public FormRowOf<Row, Cell> {
public:
    using ValueType = T;

    explicit FormValueRow(const QString& tag)
        : FormRowOf<Row, Cell>(tag)
    {
    }

    const std::optional<T>& value() const { return value_; }
    void setValue(const std::optional<T>& value)
    {
        const std::optional<T> normalized = normalizedValue(value);
        if (normalized == value_)
            return;
        value_ = normalized;
        this->valueWasChanged();
    }
    bool isValueEmpty() const override { return !value_.has_value(); }

    Row* onChange(typename FormRowOf<Row, Cell>::RowCallback callback)
    {
        onChange_ = std::move(callback);
        return static_cast<Row*>(this);
    }

protected:
    // What a value becomes before it is compared and stored (a slider snaps it to a step).
    virtual std::optional<T> normalizedValue(const std::optional<T>& value) const { return value; }

    void runChangeHooks() override
    {
        if (onChange_)
            onChange_(static_cast<Row*>(this));
    }

private:
    std::optional<T> value_;
    typename FormRowOf<Row, Cell>::RowCallback onChange_;
};
