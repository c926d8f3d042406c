/*
 * Lets a window take local files dropped on it: the filter accepts a drag only while it carries at
 * least one local file URL. On a drop it queues the files, in the drag's order, to the handler,
 * and any other event goes to QObject's default filtering.
 */
#include "app/FileDropFilter.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>

namespace {

// Only file URLs count, so a drag of links alone gives an empty list and the filter leaves it to
// the window.
QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

FileDropFilter* FileDropFilter::install(QWidget* window, Handler handler)
{
    return new FileDropFilter(window, std::move(handler));
}

FileDropFilter::FileDropFilter(QWidget* window, Handler handler)
    : QObject(window)
    , handler_(std::move(handler))
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A DragEnter event is also a QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (localFiles(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = localFiles(drop->mimeData());
        if (files.isEmpty())
            return false;
        drop->acceptProposedAction();
        // After the drop has ended: the dragging application is not kept waiting by an import.
        QMetaObject::invokeMethod(
            this,
            [this, files] {
                for (const QString& file : files)
                    handler_(file);
            },
            Qt::QueuedConnection);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
