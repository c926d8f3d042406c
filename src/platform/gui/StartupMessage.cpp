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
    if (!canShowWindow())
        return;
    // Plain text: the message may quote what another program wrote (a lock file's note,
    // a path), which must not be taken for markup.
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}
