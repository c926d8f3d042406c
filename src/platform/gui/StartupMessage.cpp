#include "platform/gui/StartupMessage.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

bool StartupMessage::canShowWindow()
{
    const QString platform = QGuiApplication::platformName();
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && !platform.isEmpty()
        && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void StartupMessage::show(const QString& title, const QString& text)
{
    std::fprintf(stderr, "veltoro: %s\n", qPrintable(text));
    std::fflush(stderr);
    if (canShowWindow())
        QMessageBox::critical(nullptr, title, text);
}
