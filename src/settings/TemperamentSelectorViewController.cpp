/*
 * Drives the temperament list: built-in and custom temperaments are options of a push row, and
 * custom ones can be added, edited, shared or deleted. Only rows in the section headed
 * customHeader are editable; trailingSwipeActions builds their actions, and a right click on the
 * table's viewport turns the same actions into a menu through eventFilter and makeContextMenu.
 * Each action holds the controller through a QPointer and looks its row up again when chosen, so a
 * list that has been rebuilt or destroyed is not acted on. After a successful delete,
 * reloadTemperaments rereads the folder and rebuilds the form.
 */
#include "settings/TemperamentSelectorViewController.h"

#include "model/Temperaments.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/AlertPresenter.h"
#include "platform/ExternalLinks.h"
#include "platform/UserDefaults.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/ThemeManager.h"
#include "settings/TemperamentFiles.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QToolButton>

namespace {

// Every button event is tagged with this page's name.
void logButton(const QString& button)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(button, TemperamentSelectorViewController::pageName));
}

} // namespace

QString temperamentSectionKey(const Temperament& option)
{
    // Returns the header at the index of the first group that contains option; an option found in
    // no group gives an empty key.
    const QList<QList<Temperament>>& groups = temperamentGroups();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groups[i].contains(option))
            return temperamentGroupHeaders().at(i);
    }
    return {};
}

QString temperamentSectionHeader(const QString& key)
{
    // Takes the text after the first "- ": a key "Group - Name" gives "Name"; a key without it,
    // the empty one included, maps to customHeader.
    const QString separator = QStringLiteral("- ");
    const qsizetype at = key.indexOf(separator);
    return at < 0 ? TemperamentSelectorViewController::customHeader : key.mid(at + separator.size());
}

TemperamentSelectorViewController::TemperamentSelectorViewController(QWidget* parent)
    : BaseSelectorViewController<Temperament>(parent)
{
}

void TemperamentSelectorViewController::viewDidLoad()
{
    BaseSelectorViewController<Temperament>::viewDidLoad();
    addButton_ = new QToolButton(this);
    addButton_->setObjectName(QStringLiteral("addButton"));
    addButton_->setText(QStringLiteral("Add"));
    addButton_->setAutoRaise(true);
    addButton_->hide(); // the navigation bar shows it
    QObject::connect(addButton_, &QToolButton::clicked, this, [this] { addAction(); });
    navigationItem()->setRightBarItems({ addButton_ });
    // A right click offers a custom row's actions, as a drag to the left does.
    tableView()->viewport()->installEventFilter(this);
}

void TemperamentSelectorViewController::addAction()
{
    // This editor gets no fileName, unlike the one edit opens; with no navigation controller to
    // push it onto it is deleted at once.
    auto* editor = new SettingsTunerAddTemperament;
    editor->delegate.set(this);
    if (NavigationController* navigation = NavigationController::of(this))
        navigation->pushViewController(editor, true);
    else
        delete editor;
}

void TemperamentSelectorViewController::reloadTemperaments()
{
    PushRow<Temperament>* pushRow = row();
    // Without a row only the form is rebuilt, over whatever options it already had.
    if (pushRow) {
        // The row only lends its options to this list: the tuner form reads the folder
        // again when it shows, so it is rebuilt with the same list then.
        pushRow->setOptions(temperamentOptions());
        pushRow->setDisplayValueFor([](const Temperament& option) { return option.name(); });
    }
    // Open swipe actions are put away before the form is rebuilt under them.
    tableView()->hideSwipeActions();
    setupForm();
    reload();
}

std::optional<Temperament> TemperamentSelectorViewController::customTemperamentAt(const TableIndexPath& indexPath) const
{
    // canEditRow comes first, so only custom rows yield a temperament; a row that is not an
    // OptionRow yields none.
    if (!canEditRow(indexPath))
        return std::nullopt;
    auto* option = dynamic_cast<OptionRow*>(rowAt(indexPath));
    if (!option)
        return std::nullopt;
    return option->selectableValue();
}

bool TemperamentSelectorViewController::canEditRow(const TableIndexPath& indexPath) const
{
    // With no form, or no row at that path, nothing is editable.
    FormSection* section = form() ? form()->section(indexPath.section) : nullptr;
    return section && section->headerTitle() == customHeader && rowAt(indexPath);
}

QList<TableViewRowAction> TemperamentSelectorViewController::trailingSwipeActions(
    TableView*, const TableIndexPath& indexPath)
{
    if (!canEditRow(indexPath))
        return {};
    QPointer<TemperamentSelectorViewController> list(this);
    // Each action takes the row again when it is chosen: the list may have changed.
    auto act = [list](void (TemperamentSelectorViewController::*action)(const Temperament&)) {
        return [list, action](const TableIndexPath& chosen) {
            if (!list)
                return;
            if (const std::optional<Temperament> temperament = list->customTemperamentAt(chosen))
                (list.data()->*action)(*temperament);
        };
    };

    TableViewRowAction remove;
    remove.style = TableViewRowAction::Style::destructive;
    remove.title = QStringLiteral("Delete");
    remove.backgroundColor = QColor(0xFF, 0x3B, 0x30);
    remove.handler = act(&TemperamentSelectorViewController::confirmDelete);

    TableViewRowAction edit;
    edit.title = QStringLiteral("Edit");
    edit.backgroundColor = QColor(0xAA, 0xAA, 0xAA);
    edit.handler = act(&TemperamentSelectorViewController::edit);

    TableViewRowAction share;
    share.title = QStringLiteral("Share");
    // The tint as it is now; the actions are made anew for every swipe.
    share.backgroundColor = ThemeManager::shared().color(QStringLiteral("Global.tintColor")).value_or(QColor());
    share.handler = act(&TemperamentSelectorViewController::share);

    // The order is share, edit, delete; makeContextMenu walks it backwards.
    return { share, edit, remove };
}

QMenu* TemperamentSelectorViewController::makeContextMenu(const TableIndexPath& indexPath)
{
    const QList<TableViewRowAction> actions = trailingSwipeActions(tableView(), indexPath);
    // No actions means the row is not editable, so no menu is made.
    if (actions.isEmpty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("temperamentActions"));
    // The menu lists them outermost first, as the swipe reveals them.
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
        QAction* entry = menu->addAction(it->title);
        QObject::connect(entry, &QAction::triggered, this, [handler = it->handler, indexPath] { handler(indexPath); });
    }
    return menu;
}

bool TemperamentSelectorViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Context-menu events on the viewport are always consumed, even over an empty spot or a
    // built-in row, so they never reach the base handler.
    if (event->type() == QEvent::ContextMenu && watched == tableView()->viewport()) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        const std::optional<TableIndexPath> indexPath
            = tableView()->indexPathForRow(tableView()->viewport()->mapFromGlobal(request->globalPos()));
        QMenu* menu = indexPath ? makeContextMenu(*indexPath) : nullptr;
        if (menu) {
            // WA_DeleteOnClose frees the menu once it closes; popup returns at once, so the
            // handlers run later with the index path they captured.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            contextMenu_ = menu;
            menu->popup(request->globalPos());
        }
        event->accept();
        return true;
    }
    return BaseSelectorViewController<Temperament>::eventFilter(watched, event);
}

void TemperamentSelectorViewController::confirmDelete(const Temperament& temperament)
{
    QPointer<TemperamentSelectorViewController> list(this);
    Alert alert;
    alert.title = QStringLiteral("Delete Temperament?");
    alert.actions = {
        { QStringLiteral("Delete"), Alert::ActionStyle::Destructive,
            [list, temperament] {
                if (!list)
                    return;
                // The press is logged before the delete is tried, whatever its outcome.
                logButton(QStringLiteral("Delete Temperament"));
                // A failed delete is logged and reported by the file operation; the row
                // stays, and the musician is told why.
                if (QString why; !deleteTemperamentFile(temperament.filename(), &why)) {
                    AlertPresenter::current().present(Alert::notice(QStringLiteral("Temperament Not Deleted"),
                        QStringLiteral("“%1” could not be deleted: %2").arg(temperament.name(), why)));
                    return;
                }
                // Reached only after a successful delete; a failure returns above and leaves the
                // list as it was.
                list->reloadTemperaments();
            } },
        { QStringLiteral("Cancel"), Alert::ActionStyle::Cancel, {} },
    };
    auto* controller = new AlertController(alert);
    controller->setObjectName(QStringLiteral("deleteTemperamentAlert"));
    present(controller, controller->presentationStyle(), true);
}

void TemperamentSelectorViewController::edit(const Temperament& temperament)
{
    NavigationController* navigation = NavigationController::of(this);
    if (!navigation)
        return;
    auto* editor = new SettingsTunerAddTemperament;
    // The editor gets this temperament's file name, unlike the one addAction opens.
    editor->fileName = temperament.filename();
    editor->delegate.set(this);
    navigation->pushViewController(editor, true);
    // Logged only after the editor has been pushed; without a navigation controller nothing
    // happens.
    logButton(QStringLiteral("Edit Temperament"));
}

void TemperamentSelectorViewController::share(const Temperament& temperament)
{
    // An empty link makes composeTemperamentMail leave out the third paragraph.
    const QString downloadLink = ExternalLinks(UserDefaults::standard()).text(downloadLinkKey);
    const std::optional<MailComposer> mail = composeTemperamentMail(temperament, downloadLink);
    // No mail program: nothing to offer, nothing to say.
    if (!mail || !mail->present())
        return;
    // Logged only when a mail was made and present reported success.
    logButton(QStringLiteral("Share Temperament"));
}
