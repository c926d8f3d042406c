/*
 * Builds the share sheet's actions from its items and runs the chosen activity. The items, the
 * completion handler and the showing window sit in a shared State that each action's handler
 * captures, so a handler can still finish after the sheet has gone. activitiesFor decides which
 * activities are offered and in what order; the sheet's actions and activityTypes both come from
 * it, which lets performActivity turn a type into an action index. Each activity ends by calling
 * finish with its type and outcome; the save dialog and the folder opener can be swapped through
 * process-wide hooks.
 */
#include "platform/gui/ShareSheet.h"

#include "platform/AlertPresenter.h"
#include "platform/Log.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

const QString ShareSheet::saveCopyActivityType = QStringLiteral("org.veltoro.activity.save-copy");
const QString ShareSheet::copyActivityType = QStringLiteral("org.veltoro.activity.copy");
const QString ShareSheet::showInFolderActivityType = QStringLiteral("org.veltoro.activity.show-in-folder");

// Owned jointly by the sheet and every action handler, so it lives until the last of them is gone.
struct ShareSheet::State {
    std::vector<ShareItem> items;
    CompletionHandler completion;
    // The window the sheet was shown in, the save dialog's parent.
    QPointer<QWidget> window;

    // Without a completion handler the outcome is simply dropped.
    void finish(const QString& type, bool completed) const
    {
        if (completion)
            completion(type, completed);
    }
    // Values of one kind, in the order the items were given; for File these are paths.
    QStringList values(ShareItem::Kind kind) const
    {
        QStringList found;
        for (const ShareItem& item : items)
            if (item.kind == kind)
                found << item.value;
        return found;
    }
    QStringList files() const { return values(ShareItem::Kind::File); }
};

namespace {

// A function-local static, so one hook serves every sheet in the process; empty means the default
// file dialog.
ShareSheet::SaveLocationChooser& saveLocationChooser()
{
    static ShareSheet::SaveLocationChooser chooser;
    return chooser;
}

ShareSheet::FolderOpener& folderOpener()
{
    static ShareSheet::FolderOpener opener;
    return opener;
}

// An empty result, from the hook or the dialog, means the user cancelled.
QString chooseSaveLocation(QWidget* parent, const QString& proposedPath)
{
    if (const auto& chooser = saveLocationChooser())
        return chooser(parent, proposedPath);
    return QFileDialog::getSaveFileName(parent, QObject::tr("Save a Copy"), proposedPath);
}

bool openFolder(const QString& folder)
{
    if (const auto& opener = folderOpener())
        return opener(folder);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Copies through a temporary file beside the destination, renamed into place once whole,
// so a failed copy leaves what was there. Empty on success, otherwise why it failed.
QString copyFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QObject::tr("\"%1\" could not be read: %2").arg(QFileInfo(source).fileName(), in.errorString());
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return QObject::tr("\"%1\" could not be written: %2").arg(destination, out.errorString());
    // Copies in chunks of 1 << 20 bytes (1 MiB), so a large file is never held whole in memory.
    constexpr qint64 chunkSize = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(chunkSize);
        // An empty chunk alone is not a failure; only with a read error set does the copy abort,
        // and cancelWriting discards the temporary file.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return QObject::tr("\"%1\" could not be read: %2").arg(QFileInfo(source).fileName(), in.errorString());
        }
        // A short write counts as a failure; the reason is read before cancelWriting discards the
        // partial file.
        if (out.write(chunk) != chunk.size()) {
            const QString reason = out.errorString();
            out.cancelWriting();
            return QObject::tr("\"%1\" could not be written: %2").arg(destination, reason);
        }
    }
    // commit moves the finished temporary file over the destination; until then the destination is
    // untouched.
    if (!out.commit())
        return QObject::tr("\"%1\" could not be written: %2").arg(destination, out.errorString());
    return {};
}

void saveCopy(const std::shared_ptr<ShareSheet::State>& state)
{
    // Only the first file is saved, even when several are given.
    const QStringList files = state->files();
    if (files.isEmpty()) {
        state->finish(ShareSheet::saveCopyActivityType, false);
        return;
    }
    const QString source = files.first();
    // The proposal is the documents folder, or the home folder when none is reported, joined with
    // the source's name: report.pdf is proposed as report.pdf inside that folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString destination = chooseSaveLocation(state->window, QDir(folder).filePath(QFileInfo(source).fileName()));
    if (destination.isEmpty()) {
        state->finish(ShareSheet::saveCopyActivityType, false);
        return;
    }
    // A failure is logged, shown in an alert with the reason from copyFile, and reported as not
    // completed.
    if (const QString failure = copyFile(source, destination); !failure.isEmpty()) {
        qCWarning(lcApp).noquote() << "Saving a copy failed:" << failure;
        AlertPresenter::current().present(Alert { QObject::tr("Unable to Save a Copy"), failure,
            { Alert::Action { QObject::tr("OK"), Alert::ActionStyle::Cancel, {} } } });
        state->finish(ShareSheet::saveCopyActivityType, false);
        return;
    }
    state->finish(ShareSheet::saveCopyActivityType, true);
}

void copyToClipboard(const std::shared_ptr<ShareSheet::State>& state)
{
    // In the URL list the files come before the addresses, while the text puts texts first and
    // files last.
    const QStringList files = state->files();
    const QStringList addresses = state->values(ShareItem::Kind::Url);
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : files)
        urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    for (const QString& address : addresses)
        urls << QUrl(address);
    data->setUrls(urls);
    // Texts first, then the addresses, then the files, in the order given within each.
    data->setText((state->values(ShareItem::Kind::Text) + addresses + files).join('\n'));
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    state->finish(ShareSheet::copyActivityType, true);
}

// Opens the folder holding the first file; with no file, or when the opener fails, the activity is
// reported as not completed.
void showInFolder(const std::shared_ptr<ShareSheet::State>& state)
{
    const QStringList files = state->files();
    const bool opened = !files.isEmpty() && openFolder(QFileInfo(files.first()).absolutePath());
    state->finish(ShareSheet::showInFolderActivityType, opened);
}

struct Activity {
    QString type;
    QString title;
    void (*perform)(const std::shared_ptr<ShareSheet::State>&);
};

// With any file: save, copy and show in folder; with only texts or addresses: copy alone; with no
// items: nothing, leaving just Cancel. This order is the index performActivity relies on.
std::vector<Activity> activitiesFor(const ShareSheet::State& state)
{
    std::vector<Activity> activities;
    if (!state.files().isEmpty()) {
        activities.push_back({ ShareSheet::saveCopyActivityType, QObject::tr("Save a Copy…"), &saveCopy });
        activities.push_back({ ShareSheet::copyActivityType, QObject::tr("Copy"), &copyToClipboard });
        activities.push_back({ ShareSheet::showInFolderActivityType, QObject::tr("Show in Folder"), &showInFolder });
    } else if (!state.items.empty()) {
        activities.push_back({ ShareSheet::copyActivityType, QObject::tr("Copy"), &copyToClipboard });
    }
    return activities;
}

QString titleFor(const ShareSheet::State& state)
{
    const QStringList files = state.files();
    return files.isEmpty() ? QString() : QFileInfo(files.first()).fileName();
}

// Each handler captures the shared State by value, keeping it alive after the sheet is deleted;
// Cancel comes last and reports an empty type, not completed.
std::vector<Alert::Action> actionsFor(const std::shared_ptr<ShareSheet::State>& state)
{
    std::vector<Alert::Action> actions;
    for (const Activity& activity : activitiesFor(*state))
        actions.push_back(Alert::Action {
            activity.title, Alert::ActionStyle::Default, [state, perform = activity.perform] { perform(state); } });
    actions.push_back(Alert::Action {
        QObject::tr("Cancel"), Alert::ActionStyle::Cancel, [state] { state->finish(QString(), false); } });
    return actions;
}

std::shared_ptr<ShareSheet::State> makeState(std::vector<ShareItem> items)
{
    auto state = std::make_shared<ShareSheet::State>();
    state->items = std::move(items);
    return state;
}

} // namespace

// The State is made first so the same pointer reaches both the action handlers and state_.
ShareSheet::ShareSheet(std::vector<ShareItem> items, QWidget* parent)
    : ShareSheet(makeState(std::move(items)), parent)
{
}

ShareSheet::ShareSheet(std::shared_ptr<State> state, QWidget* parent)
    : ActionSheet(titleFor(*state), actionsFor(state), parent)
    , state_(std::move(state))
{
    setObjectName(QStringLiteral("shareSheet"));
}

const std::vector<ShareItem>& ShareSheet::items() const { return state_->items; }

void ShareSheet::showEvent(QShowEvent* event)
{
    ActionSheet::showEvent(event);
    // The window is taken on each show, so the save dialog opens over wherever the sheet last
    // appeared.
    state_->window = window();
}

void ShareSheet::setCompletionHandler(CompletionHandler handler) { state_->completion = std::move(handler); }

QStringList ShareSheet::activityTypes() const
{
    QStringList types;
    for (const Activity& activity : activitiesFor(*state_))
        types << activity.type;
    return types;
}

void ShareSheet::performActivity(const QString& activityType)
{
    // activityTypes lists the types in the order of the sheet's actions, so this index names the
    // matching entry; Cancel is never among them.
    const int index = int(activityTypes().indexOf(activityType));
    if (index >= 0)
        choose(index);
}

void ShareSheet::setSaveLocationChooserForTesting(SaveLocationChooser chooser)
{
    // Replaces the chooser for every sheet, present and later, since the hook is process-wide.
    saveLocationChooser() = std::move(chooser);
}

void ShareSheet::setFolderOpenerForTesting(FolderOpener opener) { folderOpener() = std::move(opener); }
