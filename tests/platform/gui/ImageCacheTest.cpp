// Images come from local files only, are reported on the main thread, and a second load
// of the same file comes from memory.
#include "platform/gui/ImageCache.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

namespace {

// What a completion reported, plus whether it ran on the application's main thread.
struct Result {
    QImage image;
    QString error;
    ImageCache::CacheType type = ImageCache::CacheType::None;
    bool onMainThread = false;
};

class ImageCacheTest : public ::testing::Test {
protected:
    // Writes a real 12x8 red PNG into a temporary directory. It is removed along with the fixture.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QImage image(12, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        logoPath_ = dir_.filePath("logo.png");
        ASSERT_TRUE(image.save(logoPath_));
    }

    // Waits up to 60 s for the completion and returns nullopt if it never came. The callback
    // writes to the local result by reference, so the wait has to finish here, before result goes
    // out of scope.
    std::optional<Result> load(const QString& address, QObject* context = nullptr)
    {
        std::optional<Result> result;
        cache_.loadImage(
            address,
            [&result](const QImage& image, const QString& error, ImageCache::CacheType type) {
                // Compares the calling thread with the thread that owns the application object.
                result = Result { image, error, type, QThread::currentThread() == qApp->thread() };
            },
            context);
        (void)QTest::qWaitFor([&] { return result.has_value(); }, 60000);
        return result;
    }

    QTemporaryDir dir_;
    QString logoPath_;
    ImageCache cache_;
};

TEST_F(ImageCacheTest, FirstLoadReadsTheFileAndTheNextComesFromMemory)
{
    const auto first = load(logoPath_);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->onMainThread);
    EXPECT_EQ(first->type, ImageCache::CacheType::Disk);
    EXPECT_EQ(first->image.size(), QSize(12, 8));
    EXPECT_TRUE(first->error.isEmpty());

    // The same file by its file address is the same entry.
    const auto second = load(QUrl::fromLocalFile(logoPath_).toString());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->type, ImageCache::CacheType::Memory);
    EXPECT_EQ(second->image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(cache_.cachedImage(logoPath_).isNull());

    cache_.removeAll();
    EXPECT_TRUE(cache_.cachedImage(logoPath_).isNull());
}

TEST_F(ImageCacheTest, FailuresReportNoImageAndAnError)
{
    QFile broken(dir_.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();

    // Each address must fail: a missing file, a file that is not an image, a network address, a
    // relative name, and an empty string. Each failure is reported on the main thread, with a null
    // image, CacheType::None and a non-empty error.
    for (const QString& address : { dir_.filePath("missing.png"), broken.fileName(),
             QStringLiteral("https://example.org/logo.png"), QStringLiteral("logo.png"), QString() }) {
        SCOPED_TRACE(address.toStdString());
        const auto result = load(address);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->onMainThread);
        EXPECT_TRUE(result->image.isNull());
        EXPECT_EQ(result->type, ImageCache::CacheType::None);
        EXPECT_FALSE(result->error.isEmpty());
    }
}

TEST_F(ImageCacheTest, ACompletionWhoseContextIsGoneIsDropped)
{
    bool called = false;
    auto* context = new QObject;
    cache_.loadImage(
        logoPath_, [&called](const QImage&, const QString&, ImageCache::CacheType) { called = true; }, context);
    // The context is deleted before the load can finish.
    delete context;
    // The file is read and stored all the same; only the report is dropped.
    (void)QTest::qWaitFor([&] { return !cache_.cachedImage(logoPath_).isNull(); }, 60000);
    // Runs any completion still queued after the image was stored. Since its context is gone, none
    // may reach the callback.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_FALSE(cache_.cachedImage(logoPath_).isNull());
}

} // namespace
