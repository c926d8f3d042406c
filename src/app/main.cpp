#include "app/MainWindow.h"
#include "audio/AudioService.h"

#include <QApplication>
#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Veltoro");
    QApplication::setOrganizationName("Veltoro");
    // QApplication sets the user's locale; Pd reads numbers in patches with the C locale.
    setlocale(LC_NUMERIC, "C");

    // The patch is open before anything is sent to it.
    AudioService::sharedInstance().setupPd();

    MainWindow window;
    window.show();
    // A desktop has no microphone permission step: input follows the device.
    AudioService::sharedInstance().setupAudio(true);
    return app.exec();
}
