/*
 * Keeps decoded images of local files in a QCache keyed by cleaned path, each costing its size in
 * KiB. loadImage resolves the path and answers from memory at once, or else reads the file on the
 * global thread pool and posts the result back to the application object's thread. There, deliver
 * stores it and calls the completion, dropping the call when a given context has since been
 * destroyed.
 */
#include "platform/gui/ImageCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

namespace {

// False while no QCoreApplication exists.
bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// At least 1, so a tiny image still counts. For example, a 100×100 ARGB32 image is 40000 bytes,
// which gives 39 KiB.
qint64 costKiB(const QImage& image) { return std::max<qint64>(1, image.sizeInBytes() / 1024); }

} // namespace

ImageCache::ImageCache(qint64 maxCostKiB, QObject* parent)
    : QObject(parent)
{
    memory_.setMaxCost(maxCostKiB);
}

ImageCache::~ImageCache() = default;

ImageCache& ImageCache::shared()
{
    // Built once, on the first call; parented to the application so it goes with it. 64×1024 KiB
    // bounds it at 64 MiB.
    static ImageCache* cache = new ImageCache(64 * 1024, QCoreApplication::instance());
    return *cache;
}

QString ImageCache::localPath(const QString& pathOrAddress)
{
    if (pathOrAddress.isEmpty())
        return {};
    // A "file:" address is not absolute, so it falls through to QUrl; "/a/b/../c.png" becomes
    // "/a/c.png".
    if (QDir::isAbsolutePath(pathOrAddress) && !pathOrAddress.contains(QStringLiteral("://")))
        return QDir::cleanPath(pathOrAddress);
    const QUrl url(pathOrAddress);
    if (url.isValid() && url.isLocalFile())
        return QDir::cleanPath(url.toLocalFile());
    return {};
}

QImage ImageCache::cachedImage(const QString& pathOrAddress) const
{
    const QString path = localPath(pathOrAddress);
    if (path.isEmpty())
        return {};
    if (const QImage* image = memory_.object(path))
        return *image;
    return {};
}

void ImageCache::removeAll() { memory_.clear(); }

void ImageCache::loadImage(const QString& pathOrAddress, Completion completion, QObject* context)
{
    const bool guarded = context != nullptr;
    const QPointer<QObject> guard(context);
    const QString path = localPath(pathOrAddress);
    if (path.isEmpty()) {
        // Failures also go through deliver, so the context guard applies; on the main thread the
        // completion then runs before loadImage returns.
        deliver(
            path, {}, QStringLiteral("Not a local file: %1").arg(pathOrAddress), std::move(completion), guard, guarded);
        return;
    }
    // A memory hit is delivered synchronously when the call comes from the main thread.
    if (const QImage* image = memory_.object(path)) {
        deliver(path, *image, {}, std::move(completion), guard, guarded);
        return;
    }

    const QPointer<ImageCache> self(this);
    // The worker only decodes; the result is queued to the application object's thread, and a
    // cache destroyed meanwhile drops it.
    QThreadPool::globalInstance()->start([self, path, completion = std::move(completion), guard, guarded]() {
        QImageReader reader(path);
        QImage image = reader.read();
        const QString error = image.isNull() ? reader.errorString() : QString();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, image, error, completion, guard, guarded]() {
                if (!self)
                    return;
                self->deliver(path, image, error, completion, guard, guarded);
            },
            Qt::QueuedConnection);
    });
}

void ImageCache::deliver(const QString& path, const QImage& image, const QString& error, Completion completion,
    QPointer<QObject> context, bool guarded)
{
    // A path already present means another load stored it first: Memory. A fresh insert means the
    // file was just read: Disk. A null image stores nothing and reports None.
    CacheType type = CacheType::None;
    if (!image.isNull()) {
        if (memory_.contains(path)) {
            type = CacheType::Memory;
        } else {
            memory_.insert(path, new QImage(image), costKiB(image));
            type = CacheType::Disk;
        }
    }
    auto report = [completion = std::move(completion), context, guarded, image, error, type]() {
        if (guarded && !context)
            return;
        if (completion)
            completion(image, error, type);
    };
    if (onMainThread())
        report();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(report), Qt::QueuedConnection);
}
