/*
 * Keeps the desktop screensaver off by calling Inhibit and UnInhibit on the freedesktop
 * screensaver service over D-Bus. The public methods only forward to a private Bus, which owns the
 * connection, the cookie returned by Inhibit, and a flag that limits failure logging to one
 * message. Whether a cookie is held decides what each call does: inhibit does nothing while one is
 * held, and uninhibit does nothing without one.
 */
#include "platform/ScreenSaverInhibitor.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QUuid>
#include <optional>

namespace {

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
constexpr int callTimeoutMs = 1000;

} // namespace

class ScreenSaverInhibitor::Bus {
public:
    // An empty address uses the shared session bus. Any other address opens a private connection
    // under a name made unique by a random UUID, and privateConnection_ records that it must be
    // disconnected later.
    explicit Bus(const QString& address)
        : connection_(address.isEmpty()
                ? QDBusConnection::sessionBus()
                : QDBusConnection::connectToBus(
                    address, QStringLiteral("veltoro-screensaver-") + QUuid::createUuid().toString(QUuid::Id128)))
        , privateConnection_(!address.isEmpty())
    {
    }

    // The inhibition is released first, because the UnInhibit call still needs the connection that
    // is closed next.
    ~Bus()
    {
        uninhibit();
        if (privateConnection_)
            QDBusConnection::disconnectFromBus(connection_.name());
    }

    void inhibit()
    {
        if (cookie_)
            return;
        const QString application = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Veltoro")
                                                                                  : QCoreApplication::applicationName();
        std::optional<QDBusMessage> reply = call(QStringLiteral("Inhibit"),
            { application, QStringLiteral("Practising: the screen stays on while the window is shown") });
        if (!reply)
            return;
        bool ok = false;
        // The cookie is the reply's first argument. If it is missing or not a uint, nothing is
        // stored, so isInhibited() stays false.
        const uint cookie = reply->arguments().value(0).toUInt(&ok);
        if (!ok) {
            failed(QStringLiteral("Inhibit gave no cookie"));
            return;
        }
        cookie_ = cookie;
    }

    void uninhibit()
    {
        if (!cookie_)
            return;
        const uint cookie = *cookie_;
        // Forgotten whatever the answer: a service that lost it holds nothing to give back.
        cookie_.reset();
        call(QStringLiteral("UnInhibit"), { cookie });
    }

    bool isInhibited() const { return cookie_.has_value(); }

private:
    std::optional<QDBusMessage> call(const QString& method, const QVariantList& arguments)
    {
        if (!connection_.isConnected()) {
            failed(QStringLiteral("no session bus"));
            return std::nullopt;
        }
        QDBusMessage message
            = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverInterface, method);
        message.setArguments(arguments);
        // The call blocks the calling thread for at most callTimeoutMs (one second). An error
        // reply or a timeout comes back as a non-reply message and yields nothing.
        QDBusMessage reply = connection_.call(message, QDBus::Block, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            failed(method + QStringLiteral(": ") + reply.errorMessage());
            return std::nullopt;
        }
        return reply;
    }

    // Only the first failure of each Bus is logged; later failures pass silently.
    void failed(const QString& reason)
    {
        if (logged_)
            return;
        logged_ = true;
        qCInfo(lcApp).noquote() << "screensaver stays as the desktop has it:" << reason;
    }

    QDBusConnection connection_;
    bool privateConnection_;
    std::optional<uint> cookie_;
    bool logged_ = false;
};

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent)
    : ScreenSaverInhibitor(QString(), parent)
{
}

ScreenSaverInhibitor::ScreenSaverInhibitor(const QString& busAddress, QObject* parent)
    : QObject(parent)
    , bus_(std::make_unique<Bus>(busAddress))
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() = default;

ScreenSaverInhibitor& ScreenSaverInhibitor::shared()
{
    // Created with the session bus on the first call; every later call returns the same object.
    static ScreenSaverInhibitor* instance = new ScreenSaverInhibitor;
    return *instance;
}

void ScreenSaverInhibitor::inhibit() { bus_->inhibit(); }

void ScreenSaverInhibitor::uninhibit() { bus_->uninhibit(); }

bool ScreenSaverInhibitor::isInhibited() const { return bus_->isInhibited(); }
