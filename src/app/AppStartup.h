#pragma once

class MainWindow;

// Start-up, in the order the parts depend on: the patch is open before the settings are
// loaded (loading sends values to it), the theme reads a stored setting, and audio starts
// once the window is up.
class AppStartup {
public:
    // Everything before the window: the recordings scan, the patch, the completed-session
    // observer, the settings (load, observers, older file), the theme and the practice
    // tracker (today's record and count; its timer starts at the first activation).
    static void launch();
    // Once the window exists: alerts (the audio service's, the recorder's) show over the
    // top-most screen of its current tab instead of only going to the log.
    static void showAlertsIn(MainWindow& window);
    // After the window is shown: audio with input as the settings say, and the warning
    // about low-rate microphones.
    static void startAudio();
};
