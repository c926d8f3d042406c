#include "platform/UserDefaults.h"

#include "platform/FileSetAside.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <cmath>

Q_LOGGING_CATEGORY(lcDefaults, "veltoro.defaults")

namespace {

// Each entry is an object with one member, named after the value's type.
constexpr const char* stringType = "string";
constexpr const char* boolType = "bool";
constexpr const char* integerType = "integer";
constexpr const char* realType = "real";
constexpr const char* dateType = "date";
constexpr const char* dataType = "data";

}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , filePath_(filePath)
{
    load();
}

UserDefaults::~UserDefaults() { synchronize(); }

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/defaults.json";
}

UserDefaults& UserDefaults::standard()
{
    // Destroyed (and so flushed) when the process exits; flushed earlier when the event loop ends.
    static UserDefaults instance(standardFilePath());
    static const bool connected = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &instance,
                [] { instance.synchronize(); });
        return true;
    }();
    Q_UNUSED(connected);
    return instance;
}

void UserDefaults::load()
{
    QFile file(filePath_);
    if (!FileSystem::exists(filePath_))
        return;
    QString problem;
    if (FileSystem::openRegularFile(file, &problem)) {
        // One byte over the limit is enough to know: a huge file is never read whole.
        const QByteArray data = file.read(maximumFileSize + 1);
        file.close();
        QJsonParseError error {};
        const QJsonDocument document
            = data.size() > maximumFileSize ? QJsonDocument() : QJsonDocument::fromJson(data, &error);
        if (data.size() <= maximumFileSize && error.error == QJsonParseError::NoError && document.isObject()) {
            entries_ = document.object();
            return;
        }
        problem = data.size() > maximumFileSize ? QStringLiteral("more than 1 MiB") : error.errorString();
    }
    // Left in place, the file would be replaced by the next write.
    // Keep the unreadable file for the user; the store starts empty.
    const QString aside = FileSetAside::setAside(filePath_);
    qCWarning(lcDefaults) << "settings file" << filePath_ << "is not readable (" << problem
                          << "); starting from defaults"
                          << (aside.isEmpty() ? QString() : "and keeping it as " + aside);
}

void UserDefaults::put(const QString& key, const char* type, const QJsonValue& value)
{
    QJsonObject entry;
    entry.insert(QLatin1String(type), value);
    entries_.insert(key, entry);
    scheduleFlush();
}

QJsonValue UserDefaults::entry(const QString& key, const char* type) const
{
    const QJsonObject object = entries_.value(key).toObject();
    if (object.size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return object.value(QLatin1String(type));
}

void UserDefaults::setString(const QString& key, const QString& value) { put(key, stringType, value); }
void UserDefaults::setBool(const QString& key, bool value) { put(key, boolType, value); }
void UserDefaults::setInteger(const QString& key, qint64 value) { put(key, integerType, value); }

void UserDefaults::setReal(const QString& key, double value)
{
    // JSON has no form for infinities or NaN; such a value is not stored.
    if (!std::isfinite(value)) {
        qCWarning(lcDefaults) << "not storing a non-finite value under" << key;
        return;
    }
    put(key, realType, value);
}

void UserDefaults::setDate(const QString& key, const QDateTime& value)
{
    if (!value.isValid())
        return;
    put(key, dateType, value.toUTC().toString(Qt::ISODateWithMs));
}

void UserDefaults::setData(const QString& key, const QByteArray& value)
{
    put(key, dataType, QString::fromLatin1(value.toBase64()));
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QJsonValue value = entry(key, stringType);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const QJsonValue value = entry(key, boolType);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    QJsonValue value = entry(key, integerType);
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Integers are written exactly; a fractional number in an integer entry is broken.
        if (number != std::trunc(number))
            return std::nullopt;
        return value.toInteger();
    }
    value = entry(key, realType);
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == std::trunc(number) && number >= -9.0e18 && number <= 9.0e18)
            return static_cast<qint64>(number);
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::real(const QString& key) const
{
    QJsonValue value = entry(key, realType);
    if (!value.isDouble())
        value = entry(key, integerType);
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const QJsonValue value = entry(key, dateType);
    if (!value.isString())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QJsonValue value = entry(key, dataType);
    if (!value.isString())
        return std::nullopt;
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional<QByteArray>(*decoded) : std::nullopt;
}

void UserDefaults::remove(const QString& key)
{
    if (!entries_.contains(key))
        return;
    entries_.remove(key);
    scheduleFlush();
}

void UserDefaults::scheduleFlush()
{
    dirty_ = true;
    // Without an event loop to flush on, write at once.
    if (!QCoreApplication::instance()) {
        synchronize();
        return;
    }
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    // Many keys change together (loading, resetting); write them in one go.
    QTimer::singleShot(0, this, [this] { synchronize(); });
}

bool UserDefaults::synchronize()
{
    flushScheduled_ = false;
    if (!dirty_)
        return true;
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    // Indented for whoever edits it by hand; compact when only that fits.
    QByteArray data = QJsonDocument(entries_).toJson(QJsonDocument::Indented);
    if (data.size() > maximumFileSize)
        data = QJsonDocument(entries_).toJson(QJsonDocument::Compact);
    // A file the next start would refuse is never written: the last good one stays.
    if (data.size() > maximumFileSize) {
        qCWarning(lcDefaults) << "not writing" << filePath_ << ": the settings would be more than 1 MiB";
        emit writeFailed(QStringLiteral("they would take more than 1 MiB"));
        return false;
    }
    QSaveFile file(filePath_);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (!written) {
        qCWarning(lcDefaults) << "cannot write" << filePath_ << ":" << file.errorString();
        emit writeFailed(file.errorString());
        return false;
    }
    dirty_ = false;
    return true;
}
