// Stands in for the desktop's settings portal and screensaver on a private session bus,
// for test_desktop_bus. It takes the services' names and answers as they do; a control
// object lets the tests set the colour scheme, send the portal's change signal, read
// back the screensaver calls received and drop either service's name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <cstdio>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString controlService = QStringLiteral("org.veltoro.test.FakeDesktop");

struct State {
    uint colorScheme = 0;
    bool nested = false;
    QStringList calls;
    uint nextCookie = 41;
};

QVariant wrapped(uint scheme, bool nested)
{
    const QVariant plain = QVariant::fromValue(QDBusVariant(scheme));
    return nested ? QVariant::fromValue(QDBusVariant(plain)) : plain;
}

class PortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit PortalSettings(State& state)
        : state_(state)
    {
    }

public slots:
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        // The reply's own "v" is one variant; an older portal puts a second inside it.
        const QDBusVariant value(state_.colorScheme);
        return state_.nested ? QDBusVariant(QVariant::fromValue(value)) : value;
    }

private:
    State& state_;
};

class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit ScreenSaver(State& state)
        : state_(state)
    {
    }

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        const uint cookie = state_.nextCookie++;
        state_.calls << QStringLiteral("Inhibit %1 %2 [%3]").arg(cookie).arg(application, reason);
        return cookie;
    }
    void UnInhibit(uint cookie) { state_.calls << QStringLiteral("UnInhibit %1").arg(cookie); }

private:
    State& state_;
};

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.veltoro.test.FakeDesktop")
public:
    explicit Control(State& state)
        : state_(state)
    {
    }

public slots:
    void SetColorScheme(uint scheme, bool nested)
    {
        state_.colorScheme = scheme;
        state_.nested = nested;
    }
    // The portal's change signal, as the portal sends it when a setting changes.
    void Announce(const QString& group, const QString& key, uint scheme, bool nested)
    {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, portalInterface, QStringLiteral("SettingChanged"));
        signal << group << key << wrapped(scheme, nested);
        QDBusConnection::sessionBus().send(signal);
    }
    QStringList Calls() const { return state_.calls; }
    void DropService(const QString& name) { QDBusConnection::sessionBus().unregisterService(name); }

private:
    State& state_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake desktop services: no session bus\n");
        return 1;
    }
    State state;
    PortalSettings portal(state);
    ScreenSaver screenSaver(state);
    Control control(state);
    const auto exported = QDBusConnection::ExportAllSlots;
    bool ok = bus.registerObject(portalPath, &portal, exported)
        && bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver, exported)
        && bus.registerObject(QStringLiteral("/control"), &control, exported) && bus.registerService(portalService)
        && bus.registerService(screenSaverService)
        // Last: the tests wait for this name before they begin.
        && bus.registerService(controlService);
    if (!ok) {
        std::fprintf(stderr, "fake desktop services: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}

#include "FakeDesktopServices.moc"
