// The audio input and output settings over a driven device whose devices each test
// chooses: what the rows show of the device layer, "Output Only", the rebuild on every
// route change, the device menus, and one run over PortAudio on ALSA's null device.
#include "settings/SettingsInputViewController.h"

#include "SettingsSubFormFixture.h"
#include "audio/AudioService.h"
#include "audio/PdDispatcher.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/PortAudioDevice.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/BannerWindow.h"
#include "platform/gui/NotificationMessageView.h"
#include "platform/gui/SwitchRow.h"
#include "support/FakeTempoSession.h"
#include "support/RecordingAlertPresenter.h"
#include "ui/AudioInputOutputRow.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <fstream>

namespace {

class InputSettingsTest : public SettingsSubFormTest {
protected:
    void SetUp() override
    {
        SettingsSubFormTest::SetUp();
        AudioDevice::setPreferredInputDevice({});
        AudioDevice::setPreferredOutputDevice({});
        qputenv("VELTORO_RESOURCES", VELTORO_TEST_SOURCE_DIR "/audio/resources");
        AudioService& service = AudioService::sharedInstance();
        service.setDeviceFactory([this](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
            auto made = std::make_unique<DrivenAudioDevice>(description, options);
            made->setDevices(inputs, outputs);
            device = made.get();
            return made;
        });
        service.setTempoSession(std::make_unique<FakeTempoSession>());
        service.setupPd();
        SettingsInputViewController::setRecordingProbe([this] { return recording; });
        Settings::shared().bAudioIn.setValue(true);
    }
    void TearDown() override
    {
        SettingsSubFormTest::TearDown();
        AudioService::sharedInstance().stopAudio();
        PdDispatcher::shared().poll();
        SettingsInputViewController::setRecordingProbe({});
        BannerPresenter::shared().dismissCurrent();
        AudioDevice::setPreferredInputDevice({});
        AudioDevice::setPreferredOutputDevice({});
        qunsetenv("VELTORO_RESOURCES");
    }

    // Audio runs on the driven device with the chosen devices, then the form shows.
    SettingsInputViewController* openForm(bool inputOn = true)
    {
        AudioService::sharedInstance().setupAudio(inputOn);
        QCoreApplication::processEvents();
        return openScreen<SettingsInputViewController>();
    }
    // Lets the queued rebuild run.
    static void rebuild() { QCoreApplication::processEvents(); }

    QStringList rowTitles(int section) const
    {
        QStringList titles;
        for (FormRow* row : form().section(section)->rows())
            titles << row->title();
        return titles;
    }
    AudioInputOutputRow* route(const QString& title) const { return row<AudioInputOutputRow>(title); }
    SwitchRow* outputOnly() const { return row<SwitchRow>("Output Only"); }
    static QStringList menuEntries(QMenu* menu, QString* checked)
    {
        QStringList names;
        for (QAction* action : menu->actions()) {
            names << action->text();
            if (action->isChecked())
                *checked = action->text();
        }
        return names;
    }
    static QAction* entry(QMenu* menu, const QString& name)
    {
        for (QAction* action : menu->actions())
            if (action->text() == name)
                return action;
        return nullptr;
    }

    QStringList inputs { "Built-in Microphone", "USB Microphone" };
    QStringList outputs { "Built-in Speakers", "USB Speakers" };
    DrivenAudioDevice* device = nullptr;
    bool recording = false;
    RecordingAlertPresenter alerts;
};

TEST_F(InputSettingsTest, TheRowsShowTheDevicesInUse)
{
    openForm();
    EXPECT_EQ(navigation->titleLabel()->text(), "Audio Input & Output Settings");
    QStringList headers;
    for (FormSection* section : form().sections())
        headers << section->headerTitle();
    EXPECT_EQ(headers, QStringList({ "Audio Output", "Microphone Input Sources" }));
    EXPECT_EQ(rowTitles(0), QStringList({ "Audio Output", "Output Only" }));
    EXPECT_EQ(route("Audio Output")->value(), "Built-in Speakers");
    EXPECT_EQ(outputOnly()->value(), false);
    AudioInputOutputRow* microphone = route("Microphone Input");
    EXPECT_EQ(microphone->value(), "Built-in Microphone");
    EXPECT_FALSE(microphone->isDisabled());
    EXPECT_FALSE(microphone->cell()->inputSelect()->isHidden());
    EXPECT_EQ(microphone->cell()->rowHeight(), 56);
}

TEST_F(InputSettingsTest, WithoutAnOutputTheFirstSectionHoldsOnlyOutputOnly)
{
    outputs.clear();
    SettingsInputViewController* screen = openForm();
    EXPECT_EQ(rowTitles(0), QStringList({ "Output Only" }));
    EXPECT_FALSE(screen->currentOutputPortDescription().has_value());
}

TEST_F(InputSettingsTest, WithInputOffTheMicrophoneRowIsDisabledWithoutItsControl)
{
    openForm(false);
    EXPECT_EQ(outputOnly()->value(), true);
    AudioInputOutputRow* microphone = route("Microphone Input");
    EXPECT_EQ(microphone->value(), "Input Disabled");
    EXPECT_TRUE(microphone->isDisabled());
    EXPECT_TRUE(microphone->cell()->inputSelect()->isHidden());
    EXPECT_EQ(microphone->openMenu(), nullptr);
    EXPECT_EQ(form().sections().size(), 2) << "no further sections";
}

TEST_F(InputSettingsTest, OutputOnlySwitchesTheMicrophoneAndLogsTheInvertedNames)
{
    openForm();
    outputOnly()->cell()->switchControl()->click();
    EXPECT_FALSE(Settings::shared().bAudioIn.value());
    EXPECT_FALSE(device->isInputEnabled());
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Audio Output Off" }));
    EXPECT_EQ(analytics->events.front().parameters.value("page_name").toString(), "Audio Settings");
    rebuild();
    EXPECT_EQ(route("Microphone Input")->value(), "Input Disabled");

    analytics->clear();
    outputOnly()->cell()->switchControl()->click();
    EXPECT_TRUE(Settings::shared().bAudioIn.value());
    EXPECT_TRUE(device->isInputEnabled());
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Audio Output On" }));
    rebuild();
    EXPECT_EQ(route("Microphone Input")->value(), "Built-in Microphone");
    EXPECT_EQ(outputOnly()->value(), false);
}

TEST_F(InputSettingsTest, AFailedEnableKeepsOutputRunningAndSaysWhy)
{
    openForm(false);
    Settings::shared().bAudioIn.setValue(false);
    device->refuseInputOpen("Microphone is busy");
    const int startsBefore = device->startCount();

    outputOnly()->cell()->switchControl()->click();
    EXPECT_TRUE(Settings::shared().bAudioIn.value()) << "the musician's choice stays stored";
    EXPECT_FALSE(device->isInputEnabled());
    EXPECT_TRUE(device->isRunning()) << "output goes on alone";
    EXPECT_GT(device->startCount(), startsBefore);
    EXPECT_TRUE(alerts.alerts.empty()) << "the form tells the musician itself";

    rebuild();
    EXPECT_EQ(outputOnly()->value(), true) << "the form shows the real state";
    EXPECT_EQ(route("Microphone Input")->value(), "Input Disabled");
    ASSERT_TRUE(BannerPresenter::shared().isShowing());
    const auto* banner = qobject_cast<NotificationMessageView*>(BannerPresenter::shared().currentWindow()->view());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->titleLabel()->text(), "Audio Input");
    EXPECT_EQ(banner->descriptionLabel()->text(), "Microphone is busy");
}

TEST_F(InputSettingsTest, ARouteChangeRebuildsTheFormWhileItIsHidden)
{
    SettingsInputViewController* screen = openForm();
    // Another screen covers it.
    navigation->pushViewController(new ViewController, false);
    settle();
    EXPECT_FALSE(screen->isVisible());
    Form* before = screen->form();

    device->setInputRoute({ "Headset Microphone", AudioPortDescription::Type::Wired }, 44100);
    device->setDevices({}, outputs); // the route's own port shows
    rebuild();
    EXPECT_NE(screen->form(), before);
    EXPECT_EQ(route("Microphone Input")->value(), "Headset Microphone");
    ASSERT_TRUE(screen->currentPortDescription().has_value());
    EXPECT_EQ(screen->currentPortDescription()->name, "Headset Microphone");

    // Input off: the microphone found before is still remembered.
    AudioService::sharedInstance().disableInput();
    rebuild();
    EXPECT_EQ(route("Microphone Input")->value(), "Input Disabled");
    EXPECT_EQ(screen->currentPortDescription()->name, "Headset Microphone");
}

TEST_F(InputSettingsTest, ChoosingADeviceMovesTheAudioServiceToIt)
{
    openForm();
    QMenu* menu = route("Audio Output")->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(device->rescanCount(), 1) << "opening the menu looks for devices again";
    QString checked;
    EXPECT_EQ(menuEntries(menu, &checked), outputs);
    EXPECT_EQ(checked, "Built-in Speakers");

    const int startsBefore = device->startCount();
    entry(menu, "USB Speakers")->trigger();
    EXPECT_EQ(AudioDevice::preferredOutputDevice(), "USB Speakers");
    EXPECT_GT(device->startCount(), startsBefore) << "the stream opens again on the new device";
    EXPECT_TRUE(device->isRunning());
    EXPECT_EQ(device->currentOutputPort().name, "USB Speakers");
    rebuild();
    EXPECT_EQ(route("Audio Output")->value(), "USB Speakers");

    menu = route("Microphone Input")->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuEntries(menu, &checked), inputs);
    EXPECT_EQ(checked, "Built-in Microphone");
    entry(menu, "USB Microphone")->trigger();
    rebuild();
    EXPECT_EQ(AudioDevice::preferredInputDevice(), "USB Microphone");
    EXPECT_EQ(route("Microphone Input")->value(), "USB Microphone");
}

TEST_F(InputSettingsTest, ARememberedDeviceThatIsGoneFallsBackToTheDefault)
{
    AudioDevice::setPreferredInputDevice("USB Microphone");
    openForm();
    EXPECT_EQ(route("Microphone Input")->value(), "USB Microphone") << "remembered from an earlier run";

    // The microphone is unplugged; the menu's fresh look no longer finds it.
    device->setDevicesFoundByRescan({ "Built-in Microphone" }, outputs);
    QMenu* menu = route("Microphone Input")->openMenu();
    ASSERT_NE(menu, nullptr);
    QString checked;
    EXPECT_EQ(menuEntries(menu, &checked), QStringList({ "Built-in Microphone" }));
    EXPECT_EQ(checked, "Built-in Microphone");
    EXPECT_EQ(device->currentInputPort().name, "Built-in Microphone");
    rebuild();
    EXPECT_EQ(route("Microphone Input")->value(), "Built-in Microphone");
    EXPECT_EQ(AudioDevice::preferredInputDevice(), "USB Microphone") << "kept for when it comes back";
}

TEST_F(InputSettingsTest, TheMenusAreLockedWhileARecordingRuns)
{
    recording = true;
    openForm();
    for (const char* title : { "Audio Output", "Microphone Input" }) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(route(title)->cell()->inputSelect()->isHidden());
        EXPECT_EQ(route(title)->openMenu(), nullptr);
    }
    EXPECT_EQ(device->rescanCount(), 0) << "no restart under a recording";

    // The recording ends while the screen is covered; coming back unlocks the menus.
    navigation->pushViewController(new ViewController, false);
    settle();
    recording = false;
    navigation->popViewController(false);
    settle();
    EXPECT_FALSE(route("Audio Output")->cell()->inputSelect()->isHidden());
    EXPECT_NE(route("Audio Output")->openMenu(), nullptr);
}

// PortAudio, started over an ALSA configuration whose only devices are null ones.
TEST_F(InputSettingsTest, OverPortAudioTheRowsShowItsDeviceNames)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("asound.conf").toStdString();
    std::ofstream(file) << "pcm.!default { type null }\nctl.!default { type hw card 0 }\n";
    qputenv("ALSA_CONFIG_PATH", QByteArray("/usr/share/alsa/alsa.conf:") + file.c_str());
    QString error;
    ASSERT_TRUE(PortAudioDevice::restartLibrary(&error)) << error.toStdString();
    AudioService::sharedInstance().setDeviceFactory(
        [](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
            return std::make_unique<PortAudioDevice>(description, options);
        });
    openForm();
    AudioDevice* portAudio = AudioService::sharedInstance().getAudioController();
    ASSERT_TRUE(portAudio->isRunning());
    const QStringList offered = portAudio->outputDeviceNames();
    ASSERT_FALSE(offered.isEmpty());
    const QString output = portAudio->currentOutputPort().name;
    EXPECT_TRUE(offered.contains(output)) << output.toStdString();
    EXPECT_EQ(route("Audio Output")->value(), output);
    EXPECT_EQ(route("Microphone Input")->value(), portAudio->currentInputPort().name);

    QMenu* menu = route("Audio Output")->openMenu();
    ASSERT_NE(menu, nullptr);
    QString checked;
    EXPECT_EQ(menuEntries(menu, &checked), offered);
    EXPECT_EQ(checked, output);
    EXPECT_TRUE(portAudio->isRunning()) << "the stream runs again after PortAudio's restart";
    menu->close();
    AudioService::sharedInstance().stopAudio();
    qunsetenv("ALSA_CONFIG_PATH");
}

} // namespace
