#pragma once

#include "app/MainTabBarController.h"
#include "app/MainWindow.h"
#include "platform/VirtualScheduler.h"
#include "sessions/SessionsTestSupport.h"
#include "ui/VeltoroThemeManager.h"

#include <QTest>
#include <functional>
#include <memory>

// A recorder that never records, for windows whose tests do not record.
class IdleRecorder : public MainTabBarController::Recorder {
public:
    bool toggleRecording() override { return false; }
    bool isRecording() const override { return false; }
    void setOnRecordComplete(std::function<void(const QString&)>) override { }
};

// The main window over a library of the test's own, built in the light or the dark theme
// (the theme set up as at launch, with the look of bars and controls), its tab bar on the
// test's clock and recorder.
class ThemedMainWindowTest : public SessionsLibraryTest {
protected:
    void buildWindow(bool light, QSize size, MainTabBarController::Recorder& recorder)
    {
        window_.reset();
        VeltoroThemeManager().setup(light, 844);
        window_ = std::make_unique<MainWindow>();
        tabBar()->setRecorder(&recorder);
        tabBar()->setSessionStore(store_.get());
        tabBar()->setScheduler(clock_);
        window_->resize(size);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    MainTabBarController* tabBar() const { return window_->tabBarController(); }

    VirtualScheduler clock_;
    std::unique_ptr<MainWindow> window_;
};
