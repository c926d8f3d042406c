/*
 * Shows a Form in a FormTableView, acting as the table's data source and delegate. Counts come
 * from the form's sections and rows, and each row's single cell is moved into the table's viewport
 * and refreshed whenever the table asks for it. Row heights come from the cell's fixed or fitted
 * height, and header and footer heights come from measuring a throwaway view. setForm takes
 * ownership, reloads on every structural signal of the form, and retires the previous form with
 * deleteLater. The destructor detaches rows and table before deleting the form.
 */
#include "platform/gui/FormViewController.h"

#include "platform/gui/CustomRow.h"
#include "platform/gui/NavigationController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// Returns an unparented container the caller owns. The margins are uneven (a header has 16 above
// and 6 below, a footer 6 above and 16 below) so a title sits close to its own section's rows, and
// the object name lets the style sheet tell the two apart.
QWidget* titleView(const QString& title, bool header)
{
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(16, header ? 16 : 6, 16, header ? 6 : 16);
    auto* label = new QLabel(title);
    label->setWordWrap(true);
    label->setObjectName(header ? QStringLiteral("formHeaderTitle") : QStringLiteral("formFooterTitle"));
    layout->addWidget(label);
    return container;
}

} // namespace

// The table is a child of this screen, which serves as both its data source and its delegate.
FormViewController::FormViewController(QWidget* parent)
    : ViewController(parent)
    , tableView_(new FormTableView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView_);
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::none);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
}

FormViewController::~FormViewController()
{
    // From here on the rows tell this screen nothing (a field losing the focus as it goes
    // would call into a screen whose own part is already gone).
    if (form_)
        form_->setDelegate(nullptr);
    // The cells belong to the rows: the table lets go of them before the form goes.
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
    // form_ is a QPointer, so a form already destroyed elsewhere is null here and nothing is
    // deleted twice.
    delete form_;
}

void FormViewController::setForm(Form* form)
{
    Form* old = form_;
    if (old == form)
        return;
    form_ = form;
    if (form) {
        // Parenting gives this screen ownership, so the form goes with it even if the destructor
        // finds form_ null.
        form->setParent(this);
        form->setDelegate(this);
        connect(form, &Form::sectionsInserted, this, &FormViewController::formChanged);
        connect(form, &Form::sectionsRemoved, this, &FormViewController::formChanged);
        connect(form, &Form::rowsInserted, this, &FormViewController::formChanged);
        connect(form, &Form::rowsRemoved, this, &FormViewController::formChanged);
    }
    // The reload runs while the old form is still alive, and it already asks the new one (or none)
    // for counts and cells.
    tableView_->reloadData();
    if (old) {
        // Drops every connection from the old form to this screen, so its later changes no longer
        // reload the table.
        old->disconnect(this);
        old->setDelegate(nullptr);
        // A row's handler may be what replaced the form.
        old->deleteLater();
    }
}

NavigationItem* FormViewController::navigationItem() { return NavigationItem::of(this); }

// Any insertion or removal reloads the whole table; nothing is patched or animated.
void FormViewController::formChanged() { tableView_->reloadData(); }

void FormViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // std::exchange clears the flag and yields its old value, so the focus is given only on the
    // first appearance after the flag was set.
    if (std::exchange(focusesFirstTextField_, false))
        focusFirstTextField();
}

// Walks sections and rows in order, skipping disabled rows, and takes the first enabled QLineEdit
// found anywhere among a cell's descendants.
bool FormViewController::focusFirstTextField()
{
    if (!form_)
        return false;
    for (FormSection* section : form_->sections()) {
        for (FormRow* row : section->rows()) {
            if (row->isDisabled())
                continue;
            if (auto* field = row->baseCell()->findChild<QLineEdit*>(); field && field->isEnabled()) {
                field->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    return false;
}

// Only refreshes each cell's content; counts and heights are not asked for again, since the table
// is not reloaded.
void FormViewController::reload()
{
    if (!form_)
        return;
    for (FormSection* section : form_->sections()) {
        for (FormRow* row : section->rows())
            row->updateCell();
    }
}

void FormViewController::textInputDidBeginEditing(FormRow*, QLineEdit*) { }

void FormViewController::textInputDidEndEditing(FormRow*, QLineEdit*) { }

void FormViewController::textInputDidReturn(FormRow*, QLineEdit*)
{
    // A disabled button ignores the click, as it ignores the mouse.
    if (defaultButton_)
        defaultButton_->click();
}

// The viewport's width is 0 before the table is laid out, so the screen's own width stands in.
// activate() brings the layout's hints up to date first, and a height-for-width layout (a wrapping
// label) gives its height at that width.
qreal FormViewController::fittingHeight(QWidget* view) const
{
    if (!view)
        return 0;
    const int width = tableView_->viewport()->width() > 0 ? tableView_->viewport()->width() : this->width();
    if (QLayout* layout = view->layout()) {
        layout->activate();
        if (layout->hasHeightForWidth())
            return layout->totalHeightForWidth(width);
        return layout->totalSizeHint().height();
    }
    return view->sizeHint().height();
}

FormRow* FormViewController::rowAt(const TableIndexPath& indexPath) const
{
    // No form, or a lookup that yields no section or row, gives null.
    FormSection* section = form_ ? form_->section(indexPath.section) : nullptr;
    return section ? section->row(indexPath.row) : nullptr;
}

int FormViewController::numberOfSections(TableView*) { return form_ ? int(form_->sections().size()) : 0; }

int FormViewController::numberOfRows(TableView*, int section)
{
    FormSection* shown = form_ ? form_->section(section) : nullptr;
    return shown ? int(shown->rows().size()) : 0;
}

// Each row keeps one cell; it is reparented only the first time it is asked for, and refreshed on
// every call.
TableViewCell* FormViewController::cellForRow(TableView*, const TableIndexPath& indexPath)
{
    FormRow* row = rowAt(indexPath);
    if (!row)
        return nullptr;
    FormCell* cell = row->baseCell();
    // Moving a widget re-polishes it under the application's style sheet, which restores
    // the fonts it had before; so the cell moves in first and is refreshed there.
    if (cell->parentWidget() != tableView_->viewport()) {
        cell->hide();
        cell->setParent(tableView_->viewport());
    }
    row->updateCell();
    return cell;
}

// -1 leaves the row at the table's default height. For example, a fixed height of 44 whose wrapped
// title needs 60 at the viewport's width gets 60.
qreal FormViewController::heightForRow(TableView*, const TableIndexPath& indexPath)
{
    FormRow* row = rowAt(indexPath);
    if (!row)
        return -1;
    FormCell* cell = row->baseCell();
    // A fixed height is the least a row takes: a wrapping title that needs more at the
    // table's width gets it rather than losing its last lines.
    if (cell->rowHeight())
        return std::max(*cell->rowHeight(), qreal(cell->wrappedTitleHeight(tableView_->viewport()->width())));
    // A content cell with automatic height is fitted to the viewport's width.
    if (auto* content = qobject_cast<FormContentCell*>(cell); content && content->hasAutomaticHeight())
        return content->fittingHeight(tableView_->viewport()->width());
    return -1;
}

// Builds the view only to measure it, then deletes it; going through the virtual viewForHeader
// means a subclass's own header is what gets measured.
qreal FormViewController::heightForHeader(TableView* tableView, int section)
{
    QWidget* view = viewForHeader(tableView, section);
    if (!view)
        return TableView::leastNormalHeight;
    const qreal height = fittingHeight(view);
    delete view;
    return height;
}

qreal FormViewController::heightForFooter(TableView* tableView, int section)
{
    QWidget* view = viewForFooter(tableView, section);
    if (!view)
        return TableView::leastNormalHeight;
    const qreal height = fittingHeight(view);
    delete view;
    return height;
}

QWidget* FormViewController::viewForHeader(TableView*, int section)
{
    FormSection* shown = form_ ? form_->section(section) : nullptr;
    // An empty title gives no header view, and so the least normal height.
    if (!shown || shown->headerTitle().isEmpty())
        return nullptr;
    return titleView(shown->headerTitle(), true);
}

QWidget* FormViewController::viewForFooter(TableView*, int section)
{
    FormSection* shown = form_ ? form_->section(section) : nullptr;
    if (!shown || shown->footerTitle().isEmpty())
        return nullptr;
    return titleView(shown->footerTitle(), false);
}

// The row is held in a QPointer and checked after the deselection, so a row destroyed meanwhile is
// not called. Deselecting at once makes rows act like buttons rather than stay highlighted.
void FormViewController::didSelectRow(TableView* tableView, const TableIndexPath& indexPath)
{
    const QPointer<FormRow> row = rowAt(indexPath);
    tableView->deselectRow(indexPath, true);
    if (row)
        row->didSelect();
}
