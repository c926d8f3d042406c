#pragma once

// A start of the whole application for the benchmarks, as the program makes it.
#include "app/AppLifecycleService.h"
#include "app/MainWindow.h"
#include "app/SceneDelegate.h"
#include "app/VeltoroAppDelegate.h"
#include "model/Settings.h"
#include "platform/WindowScene.h"
#include "platform/gui/ApplicationEvents.h"

#include <memory>

namespace bench {

// The application started as main() starts it, without the sound device and without the
// single-instance hand-over; the window is shown when this returns.
struct StartedApplication {
    std::unique_ptr<WindowScene> scene;
    std::unique_ptr<SceneDelegate> delegate;
    MainWindow* window = nullptr;
};

inline StartedApplication startApplication()
{
    AppLifecycleService::Services services;
    services.setupAudioController = [](bool) {};
    services.startAudio = [] {};
    services.stopAudio = [] {};
    AppLifecycleService::setServicesForTesting(services);
    ApplicationEvents& events = ApplicationEvents::shared();
    AppLifecycleService::postNotifications(events);

    VeltoroAppDelegate::launch();
    StartedApplication started;
    started.scene = std::make_unique<WindowScene>();
    started.delegate = std::make_unique<SceneDelegate>(Settings::shared());
    QObject::connect(started.delegate.get(), &SceneDelegate::windowCreated, &events,
        [&events](MainWindow* window) { events.watch(window); });
    started.delegate->sceneWillConnect(*started.scene);
    started.window = started.delegate->window();
    return started;
}

} // namespace bench
