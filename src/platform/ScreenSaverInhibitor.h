#pragma once

#include <QObject>
#include <QString>
#include <memory>

// Keeps the desktop's screensaver and idle blanking off through the freedesktop
// screensaver service on the session bus (org.freedesktop.ScreenSaver Inhibit and
// UnInhibit). Holds at most one inhibition; it is released on uninhibit() and when the
// inhibitor goes. Without a bus or the service it does nothing but log once.
// Main thread only.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    // On the session bus.
    explicit ScreenSaverInhibitor(QObject* parent = nullptr);
    // On the bus at this address (a private bus in tests).
    explicit ScreenSaverInhibitor(const QString& busAddress, QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // The process's inhibitor, on the session bus, made on first use.
    static ScreenSaverInhibitor& shared();

    // Asks the service to hold the screensaver off, unless an inhibition is held.
    void inhibit();
    // Gives the inhibition back, if one is held.
    void uninhibit();
    bool isInhibited() const;

private:
    class Bus;
    std::unique_ptr<Bus> bus_;
};
