/*
 * Reads the desktop's colour scheme from the freedesktop settings portal over D-Bus and passes on
 * its changes. A private Bus object owns the connection, which is either the session bus or a
 * uniquely named connection to a given address. The Bus subscribes to SettingChanged when it is
 * made and answers reads with a blocking call. Both paths go through styleFromColorScheme, which
 * unwraps nested variants and maps 1 to dark and 2 to light. A Detached reader has no Bus, so
 * unless a subclass overrides it, it reads unspecified.
 */
#include "platform/DesktopAppearance.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QUuid>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
constexpr int readTimeoutMs = 1000;

} // namespace

// The connection and the receiver of the portal's signal (QtDBus delivers to slots).
class DesktopAppearance::Bus : public QObject {
    Q_OBJECT
public:
    // Each reader gets its own connection name, so two readers on the same address never share a
    // connection or close each other's.
    Bus(DesktopAppearance& owner, const QString& address)
        : owner_(owner)
        , connection_(address.isEmpty()
                  ? QDBusConnection::sessionBus()
                  : QDBusConnection::connectToBus(
                      address, QStringLiteral("veltoro-appearance-") + QUuid::createUuid().toString(QUuid::Id128)))
        , privateConnection_(!address.isEmpty())
    {
        // From any sender: the portal may start (and take its name) after us.
        if (connection_.isConnected())
            connection_.connect(QString(), portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));
    }

    ~Bus() override
    {
        // Only the private connection is closed; the shared session bus stays open for the rest of
        // the process.
        if (privateConnection_)
            QDBusConnection::disconnectFromBus(connection_.name());
    }

    InterfaceStyle read() const
    {
        if (!connection_.isConnected()) {
            failed(QStringLiteral("no session bus"));
            return InterfaceStyle::unspecified;
        }
        QDBusMessage call
            = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
        call << appearanceNamespace << colorSchemeKey;
        // When the portal is silent this blocks the main thread for at most readTimeoutMs (1000
        // ms).
        const QDBusMessage reply = connection_.call(call, QDBus::Block, readTimeoutMs);
        // An error reply or an empty reply both give unspecified; the reason is logged at most
        // once.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            failed(reply.errorMessage().isEmpty() ? QStringLiteral("no answer") : reply.errorMessage());
            return InterfaceStyle::unspecified;
        }
        return styleFromColorScheme(reply.arguments().constFirst());
    }

public slots:
    void settingChanged(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        // SettingChanged carries namespace, key and value; a change to any other key or namespace
        // is ignored.
        if (arguments.size() == 3 && arguments.at(0).toString() == appearanceNamespace
            && arguments.at(1).toString() == colorSchemeKey)
            emit owner_.interfaceStyleChanged(styleFromColorScheme(arguments.at(2)));
    }

private:
    void failed(const QString& reason) const
    {
        // logged_ is mutable so the const read can log it; the flag is kept per Bus, and so per
        // reader.
        if (logged_)
            return;
        logged_ = true;
        qCInfo(lcApp).noquote() << "desktop appearance unknown:" << reason;
    }

    DesktopAppearance& owner_;
    QDBusConnection connection_;
    bool privateConnection_;
    mutable bool logged_ = false;
};

// An empty address means the session bus.
DesktopAppearance::DesktopAppearance(QObject* parent)
    : DesktopAppearance(QString(), parent)
{
}

DesktopAppearance::DesktopAppearance(const QString& busAddress, QObject* parent)
    : QObject(parent)
    , bus_(std::make_unique<Bus>(*this, busAddress))
{
}

// No Bus is made, so there is no connection and no subscription to changes.
DesktopAppearance::DesktopAppearance(Detached, QObject* parent)
    : QObject(parent)
{
}

DesktopAppearance::~DesktopAppearance() = default;

DesktopAppearance& DesktopAppearance::shared()
{
    // Made on the first call and never deleted, so its connection and signal subscription last for
    // the whole process.
    static DesktopAppearance* instance = new DesktopAppearance;
    return *instance;
}

// Without a Bus, as for a Detached reader, the answer is always unspecified.
InterfaceStyle DesktopAppearance::interfaceStyle() const { return bus_ ? bus_->read() : InterfaceStyle::unspecified; }

InterfaceStyle DesktopAppearance::styleFromColorScheme(const QVariant& value)
{
    // E.g. a variant wrapping a variant that wraps uint 1 is unwrapped twice, reaching 1, which is
    // dark. A value still wrapped after 8 levels fails the type check below and gives unspecified.
    QVariant inner = value;
    // Bounded, so a value that wraps itself without end cannot hang the loop.
    for (int depth = 0; depth < 8 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    // The portal sends a "u"; other integers are taken too, nothing else (a text or a
    // truth value is no colour scheme).
    switch (inner.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        break;
    default:
        return InterfaceStyle::unspecified;
    }
    // Only the values 1 and 2 are mapped. 0, a negative Int and any other number give unspecified.
    switch (inner.toLongLong()) {
    case 1:
        return InterfaceStyle::dark;
    case 2:
        return InterfaceStyle::light;
    default:
        return InterfaceStyle::unspecified;
    }
}

#include "DesktopAppearance.moc"
