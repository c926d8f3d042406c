#include "app/MainWindow.h"
#include "audio/PdBase.h"
#include "audio/PdDispatcher.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Veltoro");
    QApplication::setOrganizationName("Veltoro");
    // QApplication sets the user's locale; Pd reads numbers in patches with the C locale.
    setlocale(LC_NUMERIC, "C");

    PdBase::shared().initialize();
    PdDispatcher::shared().startPolling();

    MainWindow window;
    window.show();
    return app.exec();
}
