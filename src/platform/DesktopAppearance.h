#pragma once

#include "platform/InterfaceStyle.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

// The desktop's light or dark preference, as the freedesktop settings portal gives it on
// the session bus: org.freedesktop.portal.Settings Read("org.freedesktop.appearance",
// "color-scheme"), 1 dark, 2 light. 0 (no preference), any other value, an error, no
// portal and no bus are all unspecified. The portal's SettingChanged signal for that key
// is passed on as interfaceStyleChanged.
//
// Qt 6.4 reports no change of the desktop's appearance, hence this reader. A failed read
// is logged once per reader. Main thread only.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    // On the session bus.
    explicit DesktopAppearance(QObject* parent = nullptr);
    // On the bus at this address (a private bus in tests; an address nobody listens on
    // is "no bus").
    explicit DesktopAppearance(const QString& busAddress, QObject* parent = nullptr);
    ~DesktopAppearance() override;

    // The process's reader, on the session bus, made on first use.
    static DesktopAppearance& shared();

    // Asks the portal now (it answers at once, or the read fails within a second).
    virtual InterfaceStyle interfaceStyle() const;

    // A "color-scheme" value as it arrives, the variants around it unwrapped (older
    // portals wrap the value in one variant more than the signature says).
    static InterfaceStyle styleFromColorScheme(const QVariant& value);

signals:
    // The desktop's preference changed to this.
    void interfaceStyleChanged(InterfaceStyle style);

protected:
    struct Detached { };
    // A reader on no bus, for doubles that answer interfaceStyle() themselves.
    DesktopAppearance(Detached, QObject* parent);

private:
    class Bus;
    std::unique_ptr<Bus> bus_;
};
