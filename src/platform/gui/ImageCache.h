#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// Images from local files, kept in memory once read. Loads read the file on a worker
// thread and always report on the main thread, so a caller may set the picture from
// the completion directly. A local file plays the part of a disk cache: nothing is
// ever fetched from the network, and any address that is not a local file fails.
class ImageCache : public QObject {
    Q_OBJECT

public:
    // Where a loaded image came from; None when the load failed.
    enum class CacheType { None, Memory, Disk };
    // The image (null when the load failed), the error text (empty on success) and
    // where the image came from.
    using Completion = std::function<void(const QImage& image, const QString& error, CacheType cacheType)>;

    // maxCostKiB bounds the memory held by decoded images.
    explicit ImageCache(qint64 maxCostKiB = 64 * 1024, QObject* parent = nullptr);
    ~ImageCache() override;

    // The cache the application's screens share.
    static ImageCache& shared();

    // Loads the image at a local path or a "file:" address. When context is given and
    // destroyed before the load ends, the completion is dropped.
    void loadImage(const QString& pathOrAddress, Completion completion, QObject* context = nullptr);
    // The image when it is held in memory; a null image otherwise.
    QImage cachedImage(const QString& pathOrAddress) const;
    void removeAll();

    // The local file a text names: an absolute path, or a "file:" address. Empty for
    // anything else (relative paths, network addresses).
    static QString localPath(const QString& pathOrAddress);

private:
    void deliver(const QString& path, const QImage& image, const QString& error, Completion completion,
        QPointer<QObject> context, bool guarded);

    QCache<QString, QImage> memory_;
};
