#include "app/AppStartup.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Veltoro");
    QApplication::setOrganizationName("Veltoro");
    // QApplication sets the user's locale; Pd reads numbers in patches with the C locale.
    setlocale(LC_NUMERIC, "C");

    AppStartup::launch();
    MainWindow window;
    window.show();
    AppStartup::showAlertsIn(window);
    AppStartup::startAudio();
    return app.exec();
}
