// The audio input and output settings over a driven device whose devices each test
// chooses and sound-server ports held in memory: what the rows show of the device layer,
// "Output Only", the rebuild on every route change, the device menus with a pair of devices
// that refuses to run together, the ports' sections, and one run over the ALSA device on
// null PCMs.
#include "settings/SettingsInputViewController.h"

#include "SettingsSubFormFixture.h"
#include "audio/AudioService.h"
#include "audio/PdDispatcher.h"
#include "platform/AlsaAudioDevice.h"
#include "platform/DesktopAudioDevice.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/ErrorReporter.h"
#include "platform/InMemoryAudioPorts.h"
#include "platform/JackAudioDevice.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/BannerWindow.h"
#include "platform/gui/CheckRow.h"
#include "platform/gui/NotificationMessageView.h"
#include "platform/gui/SwitchRow.h"
#include "support/FakeTempoSession.h"
#include "support/JackOnlyDesktop.h"
#include "support/JackServer.h"
#include "support/JackTone.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SettledAudio.h"
#include "ui/AudioInputOutputRow.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

class InputSettingsTest : public SettingsSubFormTest {
protected:
    void SetUp() override
    {
        SettingsSubFormTest::SetUp();
        // The preferred devices are set on the AudioDevice class rather than on one device, so
        // they outlive each device and each test; both start cleared here, so a test sees only its
        // own choices.
        AudioDevice::setPreferredInputDevice({});
        AudioDevice::setPreferredOutputDevice({});
        // Set before setupPd and unset in TearDown, so the path holds only for this test.
        qputenv("VELTORO_RESOURCES", VELTORO_TEST_SOURCE_DIR "/audio/resources");
        AudioService& service = AudioService::sharedInstance();
        // The lambda reads inputs and outputs when the service asks for a device, not when SetUp
        // runs, so a test that changes those lists before openForm (clearing outputs, adding "Line
        // In" or "system") gets a device offering exactly them.
        service.setDeviceFactory([this](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
            auto made = std::make_unique<DrivenAudioDevice>(description, options);
            made->setDevices(inputs, outputs);
            // The built-in devices go through the sound server, the USB ones straight to
            // their card; others (a JACK port) meet no device of the server.
            for (const char* name : { "Built-in Microphone", "Built-in Speakers" })
                made->setServerRoute(name, AudioPortDescription::ServerRoute::serverDefault);
            // Card 1, device 0 is the card and device that
            // ThePortSectionsFollowTheDeviceInUseAndHideWhereTheServerHasNone gives its USB
            // entries, so that test's USB ports sit on the card these devices route to.
            for (const char* name : { "USB Microphone", "USB Speakers" })
                made->setServerRoute(name, AudioPortDescription::ServerRoute::soundCard, 1, 0);
            // The service owns the returned device; this plain pointer only observes it and is
            // overwritten each time the service makes one, so tests reach the most recently made
            // device.
            device = made.get();
            return made;
        });
        service.setTempoSession(std::make_unique<FakeTempoSession>());
        service.setupPd();
        // The probe reads the fixture's recording flag each time it is called, so a test can flip
        // the flag mid-test and see the form pick up the new value when it shows again.
        SettingsInputViewController::setRecordingProbe([this] { return recording; });
        // Input on is the stored starting value; openForm(false) asks setupAudio for no input, and
        // tests that need the stored choice to agree set it themselves.
        Settings::shared().bAudioIn.setValue(true);
        // The store is a member of the fixture, so TearDown sets the shared pointer back to null
        // before the member is destroyed.
        AudioPorts::setShared(&ports);
    }
    // The base TearDown runs first; audio is then stopped and settled and the dispatcher polled,
    // so work this test queued is done before the shared settings are reset.
    void TearDown() override
    {
        SettingsSubFormTest::TearDown();
        AudioService::sharedInstance().stopAudio();
        settleAudio();
        PdDispatcher::shared().poll();
        SettingsInputViewController::setRecordingProbe({});
        BannerPresenter::shared().dismissCurrent();
        AudioDevice::setPreferredInputDevice({});
        AudioDevice::setPreferredOutputDevice({});
        qunsetenv("VELTORO_RESOURCES");
        AudioPorts::setShared(nullptr);
        ErrorReporter::setListener({});
        Settings& settings = Settings::shared();
        // Several tests write preferredMicDatasource ("Bottom", "Internal Microphone
        // (Preferred)"); it goes back to its table's fallback so each test starts from the same
        // value.
        settings.assign(SettingsTable::preferredMicDatasource, settings.preferredMicDatasource,
            SettingsTable::preferredMicDatasource.fallback);
    }

    // Audio runs on the driven device with the chosen devices, then the form shows.
    SettingsInputViewController* openForm(bool inputOn = true)
    {
        // settleAudio lets the device requests of setupAudio complete and processEvents runs what
        // they queued, so the screen opens over a running stream and builds its rows from it.
        AudioService::sharedInstance().setupAudio(inputOn);
        settleAudio();
        QCoreApplication::processEvents();
        return openScreen<SettingsInputViewController>();
    }
    // Lets the device requests be made and the queued rebuild run (also one that a
    // server's answer queued).
    static void rebuild()
    {
        // One processEvents pass runs the rebuild queued by a device or port change; a rebuild
        // that the server's answer queues is only posted during that pass, so a second pass is
        // needed to run it.
        settleAudio();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Titles in row order of the section at the given index; in each layout these tests check,
    // index 0 is the "Audio Output" section.
    QStringList rowTitles(int section) const
    {
        QStringList titles;
        for (FormRow* row : form().section(section)->rows())
            titles << row->title();
        return titles;
    }
    AudioInputOutputRow* route(const QString& title) const { return row<AudioInputOutputRow>(title); }
    SwitchRow* outputOnly() const { return row<SwitchRow>("Output Only"); }
    // Collects action texts in menu order and writes the checked one's text to *checked; when no
    // action is checked, *checked keeps what it held, and when several are, the last one wins.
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
    // The first action whose text matches exactly, or nullptr; choose() asserts on the result,
    // other callers chain trigger() straight onto it.
    static QAction* entry(QMenu* menu, const QString& name)
    {
        for (QAction* action : menu->actions())
            if (action->text() == name)
                return action;
        return nullptr;
    }
    // Chooses a device from a route row's menu, as the musician does, and waits for the outcome.
    void choose(const QString& row, const QString& device)
    {
        // Opening the menu starts a fresh look for devices, so settleAudio runs before the entries
        // are searched; the ASSERTs only end this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        QMenu* menu = route(row)->openMenu();
        settleAudio();
        ASSERT_NE(menu, nullptr);
        QAction* action = entry(menu, device);
        ASSERT_NE(action, nullptr) << device.toStdString();
        action->trigger();
        settleAudio();
    }

    QStringList sectionHeaders() const
    {
        QStringList headers;
        for (FormSection* section : form().sections())
            headers << section->headerTitle();
        return headers;
    }
    // The check rows of a section: "title|tag", "*" after the title of a checked one.
    QStringList checkRows(const QString& header) const
    {
        QStringList rows;
        for (FormSection* section : form().sections()) {
            if (section->headerTitle() != header)
                continue;
            for (FormRow* row : section->rows()) {
                auto* check = dynamic_cast<CheckRow*>(row);
                if (check)
                    rows << check->title() + (check->value().value_or(false) ? "*" : "") + "|" + check->tag();
            }
        }
        return rows;
    }
    // index counts every row of the section, check row or not, and a row that is not a CheckRow
    // comes back as nullptr from the cast; ADD_FAILURE marks the test failed but lets it go on.
    CheckRow* checkRow(const QString& header, int index) const
    {
        for (FormSection* section : form().sections())
            if (section->headerTitle() == header && index < section->rows().size())
                return dynamic_cast<CheckRow*>(section->rows()[index]);
        ADD_FAILURE() << "no row " << index << " under " << header.toStdString();
        return nullptr;
    }
    // A click on a check row (a failure when there is none).
    void tap(const QString& header, int index) const
    {
        // Nothing is selected when the row is missing; checkRow has already recorded the failure.
        if (CheckRow* row = checkRow(header, index))
            row->didSelect();
    }
    // A laptop's capture device and its outputs.
    static AudioPortDevice microphones(const QString& active)
    {
        // The port flagged true, the internal microphone, is the one whose row reads "Internal
        // Microphone (Preferred)"; active names the port in use, and an empty one leaves both rows
        // unchecked.
        return { "alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo",
            { { "analog-input-internal-mic", "Internal Microphone", true },
                { "analog-input-headset-mic", "Headset Microphone", false } },
            active };
    }
    static AudioPortDevice speakers(const QString& active)
    {
        // A port flagged as a built-in microphone on the output side still gets no mark.
        return { "alsa_output.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo",
            { { "analog-output-speaker", "Speakers", true }, { "analog-output-headphones", "Headphones", false } },
            active };
    }
    // Headset in use on input and speakers on output, so the rows start as "Headset Microphone*|1"
    // and "Speakers*|0".
    void givePorts()
    {
        ports.setDevice(AudioPorts::Direction::input, microphones("analog-input-headset-mic"));
        ports.setDevice(AudioPorts::Direction::output, speakers("analog-output-speaker"));
    }

    // Read by the factory each time it makes a device; change them before openForm to give the
    // device other lists.
    QStringList inputs { "Built-in Microphone", "USB Microphone" };
    QStringList outputs { "Built-in Speakers", "USB Speakers" };
    // Observer of the service's newest device; null until openForm starts audio.
    DrivenAudioDevice* device = nullptr;
    // Read through the recording probe set in SetUp.
    bool recording = false;
    // Tests count and read the alerts shown during the test through its alerts list.
    RecordingAlertPresenter alerts;
    // Installed as the shared store in SetUp; it records each port request and can be told to
    // refuse them.
    InMemoryAudioPorts ports;
};

TEST_F(InputSettingsTest, TheRowsShowTheDevicesInUse)
{
    openForm();
    EXPECT_EQ(navigation->titleLabel()->text(), "Audio Input & Output Settings");
    QStringList headers;
    for (FormSection* section : form().sections())
        headers << section->headerTitle();
    // No ports were given, so the two route sections are the whole form.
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

// No output to play through: the output row says so and its list stays open, and with no
// stream running it offers whatever output comes.
TEST_F(InputSettingsTest, WithoutAnOutputItsRowSaysNoneAndItsListStaysOpen)
{
    // Cleared before openForm, so the device made for this test has no output at all.
    outputs.clear();
    SettingsInputViewController* screen = openForm();
    ASSERT_EQ(rowTitles(0), QStringList({ "Audio Output", "Output Only" }));
    EXPECT_EQ(route("Audio Output")->value(), "None");
    EXPECT_FALSE(screen->currentOutputPortDescription().has_value());
    QMenu* menu = route("Audio Output")->openMenu();
    settleAudio();
    ASSERT_NE(menu, nullptr);
    QString checked;
    // The single entry is a notice, not a device to choose.
    EXPECT_EQ(menuEntries(menu, &checked), QStringList({ "No devices found" }));
    menu->close();

    // Stopped, and an output comes (a card plugged in): the list offers it.
    AudioService::sharedInstance().stopAudio();
    rebuild();
    ASSERT_FALSE(AudioService::sharedInstance().snapshot().audioRunning);
    // This sets what the next look for devices finds; opening the menu below makes that look.
    device->setDevicesFoundByRescan(inputs, { "USB Speakers" });
    menu = route("Audio Output")->openMenu();
    settleAudio();
    QCoreApplication::processEvents();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuEntries(menu, &checked), QStringList({ "USB Speakers" }));
    menu->close();
}

TEST_F(InputSettingsTest, WithInputOffTheMicrophoneRowIsDisabledWithoutItsControl)
{
    // openForm(false) starts audio without input; no ports were given, so there are only the two
    // route sections.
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
    // The first click turns Output Only on, which stores input off and closes the device's input;
    // the logged name reads "Audio Output Off" even though the switch it follows is turned on.
    outputOnly()->cell()->switchControl()->click();
    settleAudio();
    EXPECT_FALSE(Settings::shared().bAudioIn.value());
    EXPECT_FALSE(device->isInputEnabled());
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Audio Output Off" }));
    EXPECT_EQ(analytics->events.front().parameters.value("page_name").toString(), "Audio Settings");
    // The microphone row only changes once the queued rebuild has run.
    rebuild();
    EXPECT_EQ(route("Microphone Input")->value(), "Input Disabled");

    // Cleared so the second click's event is the only one compared.
    analytics->clear();
    outputOnly()->cell()->switchControl()->click();
    settleAudio();
    EXPECT_TRUE(Settings::shared().bAudioIn.value());
    EXPECT_TRUE(device->isInputEnabled());
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Audio Output On" }));
    rebuild();
    EXPECT_EQ(route("Microphone Input")->value(), "Built-in Microphone");
    EXPECT_EQ(outputOnly()->value(), false);
}

// How a device refuses the microphone: it closes the stream to reopen it with the
// microphone and that fails (the output is opened again alone), or it reopens and runs the
// output alone by itself.
struct MicrophoneRefusal {
    // Shown as the instance's name in test names and failure output.
    const char* name;
    // True: the device starts again and runs the output alone by itself, so no extra start from
    // the service is expected; false: opening with the microphone fails and the service opens the
    // output again, which raises startCount.
    bool outputRunsAloneByItself;
};

// Lets GoogleTest print the parameter by its name instead of as raw bytes.
void PrintTo(const MicrophoneRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class InputSettingsRefusedMicrophone : public InputSettingsTest,
                                       public ::testing::WithParamInterface<MicrophoneRefusal> { };

TEST_P(InputSettingsRefusedMicrophone, AFailedEnableKeepsOutputRunningAndSaysWhy)
{
    openForm(false);
    // SetUp stored input on; this makes the stored choice match the device started without input,
    // so the click below turns input on.
    Settings::shared().bAudioIn.setValue(false);
    if (GetParam().outputRunsAloneByItself)
        device->dropInputOnStart("Microphone is busy");
    else
        device->refuseInputOpen("Microphone is busy");
    // Counted before the click, so the ReopenFails case can show that the service opened the
    // stream again.
    const int startsBefore = device->startCount();

    outputOnly()->cell()->switchControl()->click();
    settleAudio();
    EXPECT_TRUE(Settings::shared().bAudioIn.value()) << "the musician's choice stays stored";
    EXPECT_FALSE(device->isInputEnabled());
    EXPECT_TRUE(device->isRunning()) << "output goes on alone";
    if (!GetParam().outputRunsAloneByItself) {
        EXPECT_GT(device->startCount(), startsBefore) << "the output was opened again alone";
    }
    // The refusal goes to the banner checked below, not to an alert.
    EXPECT_TRUE(alerts.alerts.empty()) << "the form tells the musician itself";

    rebuild();
    // Output Only reads on because the device has no input, even though bAudioIn is true.
    EXPECT_EQ(outputOnly()->value(), true) << "the form shows the real state";
    EXPECT_EQ(route("Microphone Input")->value(), "Unavailable");
    EXPECT_FALSE(route("Microphone Input")->isDisabled()) << "its list stays open for another microphone";
    ASSERT_TRUE(BannerPresenter::shared().isShowing());
    const auto* banner = qobject_cast<NotificationMessageView*>(BannerPresenter::shared().currentWindow()->view());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->titleLabel()->text(), "Audio Input");
    EXPECT_EQ(banner->descriptionLabel()->text(), "Microphone is busy.");
    device->dropInputOnStart({});
}

// The lambda names each instance after its parameter, giving ReopenFails and OutputRunsAlone at
// the end of the test names; GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Refusals, InputSettingsRefusedMicrophone,
    ::testing::Values(MicrophoneRefusal { "ReopenFails", false }, MicrophoneRefusal { "OutputRunsAlone", true }),
    [](const auto& info) { return std::string(info.param.name); });

// A microphone the device left out at a start (the chosen one not there, none that would
// open beside the output): the musician has input on, so the microphone row reads
// "Unavailable" and still opens its list; a microphone chosen there is tried with the output
// as it runs. One that does not open either is named in an alert with the reason.
TEST_F(InputSettingsTest, AMicrophoneLeftOutKeepsItsListOpenAndAChoiceThereOpensIt)
{
    openForm();
    AudioService& service = AudioService::sharedInstance();
    // Set before the restart, so the start itself leaves the microphone out with this reason;
    // stopAudio then startAudio makes that start.
    device->dropInputOnStart("the chosen microphone \u201CLine In\u201D is not there");
    service.stopAudio();
    service.startAudio();
    settleAudio();
    ASSERT_EQ(alerts.alerts.size(), 1u) << "the start tells of the microphone left out";
    rebuild();
    EXPECT_EQ(outputOnly()->value(), true);
    AudioInputOutputRow* microphone = route("Microphone Input");
    EXPECT_EQ(microphone->value(), "Unavailable");
    EXPECT_FALSE(microphone->isDisabled());
    EXPECT_FALSE(microphone->cell()->inputSelect()->isHidden());
    QMenu* menu = microphone->openMenu();
    settleAudio();
    ASSERT_NE(menu, nullptr) << "the microphone list opens";
    QString checked;
    // Every input is offered even though none is open.
    EXPECT_EQ(menuEntries(menu, &checked), inputs);

    // The chosen microphone will be dropped too, now with the reason the alert must quote.
    device->dropInputOnStart("Microphone is busy");
    entry(menu, "Built-in Microphone")->trigger();
    settleAudio();
    // One alert from the restart plus one for this choice makes 2.
    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_EQ(alerts.alerts.back().title, "Microphone Unavailable");
    EXPECT_TRUE(alerts.alerts.back().message.startsWith("\u201CBuilt-in Microphone\u201D could not be opened "
                                                        "(Microphone is busy)"))
        << alerts.alerts.back().message.toStdString();
    EXPECT_TRUE(device->isRunning()) << "the output goes on";
    EXPECT_FALSE(device->isInputEnabled());
    rebuild();
    EXPECT_EQ(route("Microphone Input")->value(), "Unavailable");

    // The microphone is free now: the list's fresh look for devices opens the one chosen.
    device->dropInputOnStart({});
    // Opening the menu makes a fresh look, and that look already reopens Built-in Microphone, the
    // choice made above, so input is on before any entry is triggered.
    menu = route("Microphone Input")->openMenu();
    settleAudio();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(device->isInputEnabled());
    EXPECT_EQ(service.microphoneDropReason(), "");
    EXPECT_EQ(device->currentInputPort().name, "Built-in Microphone");
    entry(menu, "USB Microphone")->trigger();
    settleAudio();
    // Still 2: a choice that opens adds no alert.
    EXPECT_EQ(alerts.alerts.size(), 2u);
    EXPECT_TRUE(device->isInputEnabled());
    EXPECT_TRUE(device->isRunning());
    EXPECT_EQ(AudioDevice::preferredInputDevice(), "USB Microphone");
    rebuild();
    EXPECT_EQ(route("Microphone Input")->value(), "USB Microphone");
    EXPECT_EQ(outputOnly()->value(), false);
}

TEST_F(InputSettingsTest, ARouteChangeRebuildsTheFormWhileItIsHidden)
{
    SettingsInputViewController* screen = openForm();
    // Another screen covers it.
    navigation->pushViewController(new ViewController, false);
    settle();
    EXPECT_FALSE(screen->isVisible());
    Form* before = screen->form();

    // With no inputs listed, the input route's own port is what the row shows.
    device->setDevices({}, outputs); // the route's own port shows
    // The route change a device reports; the covered form is rebuilt anyway, as the changed form
    // pointer shows.
    device->setInputRoute({ "Headset Microphone", AudioPortDescription::Type::Wired }, 44100);
    rebuild();
    EXPECT_NE(screen->form(), before);
    EXPECT_EQ(route("Microphone Input")->value(), "Headset Microphone");
    ASSERT_TRUE(screen->currentPortDescription().has_value());
    EXPECT_EQ(screen->currentPortDescription()->name, "Headset Microphone");

    // Input off: the microphone found before is still remembered.
    AudioService::sharedInstance().disableInput();
    settleAudio();
    rebuild();
    EXPECT_EQ(route("Microphone Input")->value(), "Input Disabled");
    EXPECT_EQ(screen->currentPortDescription()->name, "Headset Microphone");
}

TEST_F(InputSettingsTest, ChoosingADeviceMovesTheAudioServiceToIt)
{
    openForm();
    QMenu* menu = route("Audio Output")->openMenu();
    settleAudio();
    ASSERT_NE(menu, nullptr);
    // openForm makes no look for devices, so 1 here is this first open of the menu.
    EXPECT_EQ(device->rescanCount(), 1) << "opening the menu looks for devices again";
    QString checked;
    EXPECT_EQ(menuEntries(menu, &checked), outputs);
    EXPECT_EQ(checked, "Built-in Speakers");

    // Taken before the choice, so the restart on the new device shows as a rise.
    const int startsBefore = device->startCount();
    entry(menu, "USB Speakers")->trigger();
    settleAudio();
    EXPECT_EQ(AudioDevice::preferredOutputDevice(), "USB Speakers");
    EXPECT_GT(device->startCount(), startsBefore) << "the stream opens again on the new device";
    EXPECT_TRUE(device->isRunning());
    EXPECT_EQ(device->currentOutputPort().name, "USB Speakers");
    rebuild();
    EXPECT_EQ(route("Audio Output")->value(), "USB Speakers");

    menu = route("Microphone Input")->openMenu();
    settleAudio();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuEntries(menu, &checked), inputs);
    // Still the built-in microphone: changing the output left the input where it was.
    EXPECT_EQ(checked, "Built-in Microphone");
    entry(menu, "USB Microphone")->trigger();
    settleAudio();
    rebuild();
    EXPECT_EQ(AudioDevice::preferredInputDevice(), "USB Microphone");
    EXPECT_EQ(route("Microphone Input")->value(), "USB Microphone");
}

TEST_F(InputSettingsTest, ARememberedDeviceThatIsGoneFallsBackToTheDefault)
{
    // Stored before openForm, so the first device opens the USB microphone.
    AudioDevice::setPreferredInputDevice("USB Microphone");
    openForm();
    EXPECT_EQ(route("Microphone Input")->value(), "USB Microphone") << "remembered from an earlier run";

    // The microphone is unplugged; the menu's fresh look no longer finds it.
    device->setDevicesFoundByRescan({ "Built-in Microphone" }, outputs);
    QMenu* menu = route("Microphone Input")->openMenu();
    settleAudio();
    ASSERT_NE(menu, nullptr);
    QString checked;
    EXPECT_EQ(menuEntries(menu, &checked), QStringList({ "Built-in Microphone" }));
    EXPECT_EQ(checked, "Built-in Microphone");
    // The look made by opening the menu alone moves the stream to the remaining microphone; no
    // entry is triggered.
    EXPECT_EQ(device->currentInputPort().name, "Built-in Microphone");
    rebuild();
    EXPECT_EQ(route("Microphone Input")->value(), "Built-in Microphone");
    // The fallback changes the device in use, not the stored preference.
    EXPECT_EQ(AudioDevice::preferredInputDevice(), "USB Microphone") << "kept for when it comes back";
}

TEST_F(InputSettingsTest, TheMenusAreLockedWhileARecordingRuns)
{
    // Set before openForm, so the form is built while a recording runs.
    recording = true;
    openForm();
    for (const char* title : { "Audio Output", "Microphone Input" }) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(route(title)->cell()->inputSelect()->isHidden());
        EXPECT_EQ(route(title)->openMenu(), nullptr);
    }
    // Menus that never opened made no look for devices, so the stream was not restarted.
    EXPECT_EQ(device->rescanCount(), 0) << "no restart under a recording";

    // The recording ends while the screen is covered; coming back unlocks the menus.
    navigation->pushViewController(new ViewController, false);
    settle();
    // Changed while covered; the pop below shows the form again, and it then reads the probe's new
    // value.
    recording = false;
    navigation->popViewController(false);
    settle();
    EXPECT_FALSE(route("Audio Output")->cell()->inputSelect()->isHidden());
    EXPECT_NE(route("Audio Output")->openMenu(), nullptr);
}

TEST_F(InputSettingsTest, AnOutputThatCannotPairIsNamedAndKeptUntilTheOtherSideChanges)
{
    // The refusal text the device gives for the pair; the alert must quote it whole.
    const QString reason = "cannot open the audio stream: Illegal combination of I/O devices";
    openForm();
    // Only this pair refuses: USB Speakers still opens with USB Microphone, as the end of the test
    // shows.
    device->refusePairing("Built-in Microphone", "USB Speakers", reason);

    ASSERT_NO_FATAL_FAILURE(choose("Audio Output", "USB Speakers"));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    const Alert& alert = alerts.alerts.front();
    EXPECT_TRUE(alert.message.contains("\u201CUSB Speakers\u201D")) << alert.message.toStdString();
    EXPECT_TRUE(alert.message.contains("\u201CBuilt-in Microphone\u201D")) << alert.message.toStdString();
    EXPECT_TRUE(alert.message.contains(reason)) << alert.message.toStdString();
    EXPECT_TRUE(alert.message.contains("Sound goes on as before")) << alert.message.toStdString();
    // The sound goes on as it was, and the form shows it so.
    EXPECT_TRUE(device->isRunning());
    EXPECT_EQ(device->currentOutputPort().name, "Built-in Speakers");
    // A refused choice is not stored as the preferred output.
    EXPECT_EQ(AudioDevice::preferredOutputDevice(), "");
    rebuild();
    EXPECT_EQ(route("Audio Output")->value(), "Built-in Speakers");
    QString checked;
    // Opened only to see which entry is checked; it must be the output in use, not the refused
    // choice.
    menuEntries(route("Audio Output")->openMenu(), &checked);
    EXPECT_EQ(checked, "Built-in Speakers");

    // Another microphone: one choice runs the two together.
    ASSERT_NO_FATAL_FAILURE(choose("Microphone Input", "USB Microphone"));
    EXPECT_EQ(alerts.alerts.size(), 1u) << "no second alert";
    EXPECT_EQ(device->currentOutputPort().name, "USB Speakers");
    EXPECT_EQ(device->currentInputPort().name, "USB Microphone");
    EXPECT_EQ(AudioDevice::preferredOutputDevice(), "USB Speakers");
    EXPECT_EQ(AudioDevice::preferredInputDevice(), "USB Microphone");
    EXPECT_TRUE(device->isRunning());
    rebuild();
    EXPECT_EQ(route("Audio Output")->value(), "USB Speakers");
    EXPECT_EQ(route("Microphone Input")->value(), "USB Microphone");
}

// An output that does not open at all (with or without a microphone: a JACK-only machine's
// ALSA default, say) is no pair that another microphone would mend: the alert says it cannot
// open and why, the sound goes on where it was, and no choice is left waiting.
TEST_F(InputSettingsTest, AnOutputThatCannotOpenAtAllIsToldAsSuchAndWaitsForNoMicrophone)
{
    const QString reason = "the sound device \u201CUSB Speakers\u201D cannot play: No such device";
    openForm();
    // Refused for any microphone, so no other microphone would let it open.
    device->refuseOutput("USB Speakers", reason);

    ASSERT_NO_FATAL_FAILURE(choose("Audio Output", "USB Speakers"));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    const Alert& alert = alerts.alerts.front();
    EXPECT_EQ(alert.title, "Output Unavailable");
    EXPECT_TRUE(alert.message.contains(reason)) << alert.message.toStdString();
    EXPECT_TRUE(alert.message.contains("Sound goes on through \u201CBuilt-in Speakers\u201D"))
        << alert.message.toStdString();
    EXPECT_FALSE(alert.message.contains("choose another microphone")) << alert.message.toStdString();
    // Nothing is kept waiting for a microphone change, unlike a refused pair.
    EXPECT_FALSE(AudioService::sharedInstance().unpairedChoice().has_value());
    EXPECT_TRUE(device->isRunning());
    // The stream back on the old output keeps input as it was.
    EXPECT_TRUE(device->isInputEnabled());
    EXPECT_EQ(device->currentOutputPort().name, "Built-in Speakers");
    EXPECT_EQ(AudioDevice::preferredOutputDevice(), "");
}

TEST_F(InputSettingsTest, AChoiceOnTheOtherSideThatStillCannotPairRunsAndTheAlertSaysSo)
{
    // Added before openForm, so the device offers three microphones.
    inputs << "Line In";
    openForm();
    // Alert count from here: 1 for this refused pair, 2 for the first microphone that still cannot
    // pair, no more while the same output waits, none when a pairing output is chosen, 3 for a new
    // waiting choice and 4 for its first still-waiting microphone change.
    device->refusePairing("Built-in Microphone", "USB Speakers", "Illegal combination of I/O devices");
    entry(route("Audio Output")->openMenu(), "USB Speakers")->trigger();
    settleAudio();
    ASSERT_EQ(alerts.alerts.size(), 1u);

    // A microphone that does not pair with the waiting output either: it runs with the
    // output as it was.
    device->refusePairing("Line In", "USB Speakers", "Illegal combination of I/O devices");
    entry(route("Microphone Input")->openMenu(), "Line In")->trigger();
    settleAudio();
    EXPECT_EQ(device->currentInputPort().name, "Line In");
    EXPECT_EQ(device->currentOutputPort().name, "Built-in Speakers");
    EXPECT_TRUE(device->isRunning());
    ASSERT_EQ(alerts.alerts.size(), 2u);
    const QString message = alerts.alerts.back().message;
    EXPECT_EQ(message,
        "The microphone is now \u201CLine In\u201D. The output \u201CUSB Speakers\u201D you chose cannot run "
        "together with it either (Illegal combination of I/O devices), so the output stays \u201CBuilt-in "
        "Speakers\u201D. To use \u201CUSB Speakers\u201D, choose another microphone.");
    rebuild();
    EXPECT_EQ(route("Audio Output")->value(), "Built-in Speakers") << "the device in use";
    EXPECT_EQ(route("Microphone Input")->value(), "Line In");

    // Told once: trying further microphones that leave the same output waiting says no more.
    const auto refuseWith = [this](const QString& microphone) {
        device->refusePairing(microphone, "USB Speakers", "Illegal combination of I/O devices");
    };
    refuseWith("Built-in Microphone");
    entry(route("Microphone Input")->openMenu(), "Built-in Microphone")->trigger();
    settleAudio();
    refuseWith("Line In");
    entry(route("Microphone Input")->openMenu(), "Line In")->trigger();
    settleAudio();
    EXPECT_EQ(device->currentInputPort().name, "Line In");
    EXPECT_EQ(device->currentOutputPort().name, "Built-in Speakers");
    EXPECT_EQ(alerts.alerts.size(), 2u);

    // An output that pairs ends the wait.
    entry(route("Audio Output")->openMenu(), "Built-in Speakers")->trigger();
    settleAudio();
    EXPECT_EQ(alerts.alerts.size(), 2u);
    rebuild();
    EXPECT_EQ(route("Audio Output")->value(), "Built-in Speakers");

    // A new choice that waits is told of anew, and so is its first still-waiting change.
    entry(route("Audio Output")->openMenu(), "USB Speakers")->trigger();
    settleAudio();
    EXPECT_EQ(alerts.alerts.size(), 3u);
    refuseWith("Built-in Microphone");
    entry(route("Microphone Input")->openMenu(), "Built-in Microphone")->trigger();
    settleAudio();
    EXPECT_EQ(alerts.alerts.size(), 4u);
}

TEST_F(InputSettingsTest, AChoiceAfterWhichNothingOpensSaysThatSoundHasStopped)
{
    openForm();
    QMenu* menu = route("Audio Output")->openMenu();
    settleAudio();
    ASSERT_NE(menu, nullptr);
    // From here no device opens, so the choice below leaves no sound at all.
    device->setGone("Device unavailable");
    entry(menu, "USB Speakers")->trigger();
    settleAudio();
    EXPECT_FALSE(device->isRunning());
    ASSERT_EQ(alerts.alerts.size(), 1u);
    const QString message = alerts.alerts.front().message;
    EXPECT_TRUE(message.contains("sound has stopped")) << message.toStdString();
    EXPECT_FALSE(message.contains("Sound goes on")) << message.toStdString();
    device->setGone({});
}

TEST_F(InputSettingsTest, ThePortsOfTheDefaultDevicesAreCheckRowsWithTheBuiltInMicrophonePreferred)
{
    // Ports given before openForm, so the first build already has the port sections.
    givePorts();
    SettingsInputViewController* screen = openForm();
    EXPECT_EQ(sectionHeaders(),
        QStringList({ "Audio Output", "Microphone Input Sources", "Microphone", "Audio Output Data Sources" }));
    // The tag is the port's index in the device's list; the flagged port gets "(Preferred)" after
    // its name and the port in use gets "*".
    EXPECT_EQ(checkRows("Microphone"), QStringList({ "Internal Microphone (Preferred)|0", "Headset Microphone*|1" }));
    EXPECT_EQ(checkRows("Audio Output Data Sources"), QStringList({ "Speakers*|0", "Headphones|1" }));
    ASSERT_TRUE(screen->currentMicrophoneDevice().has_value());
    // microphones({}) only supplies the device name to compare.
    EXPECT_EQ(screen->currentMicrophoneDevice()->name, microphones({}).name);

    // No port in use: nothing checked.
    ports.setDevice(AudioPorts::Direction::input, microphones({}));
    rebuild();
    EXPECT_EQ(checkRows("Microphone"), QStringList({ "Internal Microphone (Preferred)|0", "Headset Microphone|1" }));
}

// The server has the laptop's card (its default devices) and a USB interface (card 1):
// the sections list the ports of the device the stream uses, and hide for a JACK port.
TEST_F(InputSettingsTest, ThePortSectionsFollowTheDeviceInUseAndHideWhereTheServerHasNone)
{
    // "system" gets no server route in SetUp, so it stands for a JACK port with no server device
    // behind it.
    inputs << "system";
    outputs << "system";
    // A device of the server on an ALSA card, the default or not.
    auto onCard = [](AudioPortDevice device, int card, bool isDefault) {
        device.alsaCard = card;
        device.alsaDevice = 0;
        device.isDefault = isDefault;
        return device;
    };
    const AudioPortDevice usbIn
        = onCard({ "alsa_input.usb-Focusrite", "Scarlett 2i2 USB",
                     { { "analog-input-line", "Line In", false }, { "analog-input-mic", "Microphone", false } },
                     "analog-input-mic" },
            1, false);
    const AudioPortDevice usbOut = onCard(
        { "alsa_output.usb-Focusrite", "Scarlett 2i2 USB",
            { { "analog-output-headphones", "Headphones", false }, { "analog-output-lineout", "Line Out", false } },
            "analog-output-lineout" },
        1, false);
    // The built-in devices on card 0 are the defaults, matching the serverDefault route; the USB
    // ones on card 1, device 0 match the route SetUp gave the USB devices.
    ports.setDevices(
        AudioPorts::Direction::input, { onCard(microphones("analog-input-internal-mic"), 0, true), usbIn });
    ports.setDevices(AudioPorts::Direction::output, { onCard(speakers("analog-output-speaker"), 0, true), usbOut });
    SettingsInputViewController* screen = openForm();
    // With the built-in devices in use, their ports show, and this time the internal microphone is
    // the one checked.
    EXPECT_EQ(checkRows("Microphone"), QStringList({ "Internal Microphone (Preferred)*|0", "Headset Microphone|1" }));
    EXPECT_EQ(checkRows("Audio Output Data Sources"), QStringList({ "Speakers*|0", "Headphones|1" }));

    entry(route("Microphone Input")->openMenu(), "USB Microphone")->trigger();
    settleAudio();
    entry(route("Audio Output")->openMenu(), "USB Speakers")->trigger();
    settleAudio();
    rebuild();
    // The sections now list the USB device's ports; its microphone port, index 1, is active.
    EXPECT_EQ(checkRows("Microphone"), QStringList({ "Line In|0", "Microphone*|1" }));
    EXPECT_EQ(checkRows("Audio Output Data Sources"), QStringList({ "Headphones|0", "Line Out*|1" }));
    ASSERT_TRUE(screen->currentMicrophoneDevice().has_value());
    EXPECT_EQ(screen->currentMicrophoneDevice()->name, usbIn.name);
    // Each tap asks the server for port 0 of the device in use: request 0 goes to the USB input
    // for "analog-input-line", request 1 to the USB output.
    tap("Microphone", 0);
    tap("Audio Output Data Sources", 0);
    ASSERT_EQ(ports.requests().size(), 2);
    EXPECT_EQ(ports.requests()[0].device, usbIn.name);
    EXPECT_EQ(ports.requests()[0].port, "analog-input-line");
    EXPECT_EQ(ports.requests()[1].device, usbOut.name);
    rebuild();

    // A JACK port: the server drives no device behind it.
    entry(route("Microphone Input")->openMenu(), "system")->trigger();
    settleAudio();
    entry(route("Audio Output")->openMenu(), "system")->trigger();
    settleAudio();
    rebuild();
    EXPECT_EQ(route("Microphone Input")->value(), "system");
    // Both sides on "system": the two port sections are gone and no microphone device is current.
    EXPECT_EQ(sectionHeaders(), QStringList({ "Audio Output", "Microphone Input Sources" }));
    EXPECT_FALSE(screen->currentMicrophoneDevice().has_value());
}

TEST_F(InputSettingsTest, ChoosingTheMarkedMicrophoneStoresItsTitleOnceTheServerTookIt)
{
    givePorts();
    openForm();
    // Kept to show that the click alone does not change the setting.
    const QString before = Settings::shared().preferredMicDatasource;
    // Row 0 is the internal microphone; the request carries the device name and the port's id, not
    // its title.
    tap("Microphone", 0);
    ASSERT_EQ(ports.requests().size(), 1);
    EXPECT_EQ(ports.requests().front().direction, AudioPorts::Direction::input);
    EXPECT_EQ(ports.requests().front().device, microphones({}).name);
    EXPECT_EQ(ports.requests().front().port, "analog-input-internal-mic");
    EXPECT_EQ(Settings::shared().preferredMicDatasource, before) << "not before the answer";

    // The rebuild lets the answer arrive; only then is the row's title, "(Preferred)" included,
    // stored both in Settings and in its defaults.
    rebuild();
    EXPECT_EQ(Settings::shared().preferredMicDatasource, "Internal Microphone (Preferred)");
    EXPECT_EQ(Settings::shared().defaults.value<QString>(SettingsKey::preferredMicDatasource),
        QString("Internal Microphone (Preferred)"));
    // The server's change rebuilt the form.
    EXPECT_EQ(checkRows("Microphone"), QStringList({ "Internal Microphone (Preferred)*|0", "Headset Microphone|1" }));

    // A click on the checked row clears its mark and asks for the same port again.
    CheckRow* chosen = checkRow("Microphone", 0);
    ASSERT_NE(chosen, nullptr);
    chosen->didSelect();
    // The mark clears at once, before any answer.
    EXPECT_EQ(chosen->value(), false);
    // Two requests in all: the same port is asked for a second time.
    ASSERT_EQ(ports.requests().size(), 2);
    EXPECT_EQ(ports.requests().back().port, "analog-input-internal-mic");
    rebuild();
    // The second answer stores the same title, so the setting stays.
    EXPECT_EQ(Settings::shared().preferredMicDatasource, "Internal Microphone (Preferred)");
}

TEST_F(InputSettingsTest, AnOutputPortChoiceWritesNoSetting)
{
    givePorts();
    openForm();
    // Set to another value, so a write caused by the output choice would show.
    Settings::shared().preferredMicDatasource = "Bottom";
    // Row 1 is the headphones; after the answer they carry the mark and the speakers lose it.
    tap("Audio Output Data Sources", 1);
    rebuild();
    ASSERT_EQ(ports.requests().size(), 1);
    EXPECT_EQ(ports.requests().front().direction, AudioPorts::Direction::output);
    EXPECT_EQ(ports.requests().front().port, "analog-output-headphones");
    EXPECT_EQ(Settings::shared().preferredMicDatasource, "Bottom");
    EXPECT_EQ(checkRows("Audio Output Data Sources"), QStringList({ "Speakers|0", "Headphones*|1" }));
}

TEST_F(InputSettingsTest, ARefusedPortIsReportedAndChangesNoSetting)
{
    givePorts();
    openForm();
    QStringList reports;
    // Collects the text of each reported error; TearDown resets the listener.
    ErrorReporter::setListener([&reports](const QString&, const QString& text) { reports << text; });
    // Each request from here fails with this reason.
    ports.refuseChoices("Access denied");
    Settings::shared().preferredMicDatasource = "Bottom";
    LogCapture log;
    for (const char* header : { "Microphone", "Audio Output Data Sources" }) {
        SCOPED_TRACE(header);
        reports.clear();
        // Counted before each click because both sections are checked against one capture; an
        // output port's refusal logs the same text.
        const int failedBefore = log.count("setPreferredInput failed Access denied");
        tap(header, 1);
        // Lets the refusal's report and log line arrive.
        QCoreApplication::processEvents();
        EXPECT_EQ(reports, QStringList({ "Access denied" }));
        EXPECT_EQ(log.count("setPreferredInput failed Access denied"), failedBefore + 1)
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(Settings::shared().preferredMicDatasource, "Bottom");
    }
    // The marks stay as the clicks left them until the next rebuild.
    EXPECT_EQ(checkRows("Microphone"), QStringList({ "Internal Microphone (Preferred)|0", "Headset Microphone|1" }));
}

TEST_F(InputSettingsTest, WithInputOffOrWithoutPortsTheirSectionsAreLeftOut)
{
    givePorts();
    // Input off: the microphone port section is left out while the output one stays.
    openForm(false);
    EXPECT_EQ(
        sectionHeaders(), QStringList({ "Audio Output", "Microphone Input Sources", "Audio Output Data Sources" }));

    // No sound server: no devices.
    ports.setDevice(AudioPorts::Direction::input, {});
    ports.setDevice(AudioPorts::Direction::output, {});
    // Input is turned on, so only the missing ports keep the microphone section out.
    AudioService::sharedInstance().enableInput();
    settleAudio();
    rebuild();
    EXPECT_EQ(sectionHeaders(), QStringList({ "Audio Output", "Microphone Input Sources" }));

    // Devices without ports (a null sink and source).
    ports.setDevice(AudioPorts::Direction::input, { "null-source", "Null Input", {}, {} });
    ports.setDevice(AudioPorts::Direction::output, { "null-sink", "Null Output", {}, {} });
    rebuild();
    EXPECT_EQ(sectionHeaders(), QStringList({ "Audio Output", "Microphone Input Sources" }));
}

TEST_F(InputSettingsTest, APortChangeRebuildsTheHiddenFormAndAMicrophoneGoneIsRemembered)
{
    givePorts();
    SettingsInputViewController* screen = openForm();
    navigation->pushViewController(new ViewController, false);
    settle();
    Form* before = screen->form();

    // Headphones plugged in elsewhere.
    ports.setDevice(AudioPorts::Direction::output, speakers("analog-output-headphones"));
    rebuild();
    EXPECT_NE(screen->form(), before);
    EXPECT_EQ(checkRows("Audio Output Data Sources"), QStringList({ "Speakers|0", "Headphones*|1" }));

    // The capture device goes: the one found before still lists its ports.
    Settings::shared().preferredMicDatasource = "Bottom";
    // No input device now; the rows still come from the device found before, with the headset
    // checked.
    ports.setDevice(AudioPorts::Direction::input, {});
    rebuild();
    EXPECT_EQ(checkRows("Microphone"), QStringList({ "Internal Microphone (Preferred)|0", "Headset Microphone*|1" }));
    // Choosing one of them now asks for a device the server no longer has.
    tap("Microphone", 0);
    rebuild();
    EXPECT_EQ(ports.requests().size(), 1);
    EXPECT_EQ(Settings::shared().preferredMicDatasource, "Bottom");
}

TEST_F(InputSettingsTest, APortListThatShrankSinceTheBuildSelectsNothing)
{
    givePorts();
    openForm();
    // Taken from the current form before the port list changes.
    CheckRow* headset = checkRow("Microphone", 1);
    ASSERT_NE(headset, nullptr);
    AudioPortDevice shorter = microphones("analog-input-internal-mic");
    // Drops the headset, leaving one port, with the internal microphone active.
    shorter.ports.removeLast();
    ports.setDevice(AudioPorts::Direction::input, shorter); // the rebuild waits for the loop
    // The row's index 1 is past the end of the new list, so no request is made.
    headset->didSelect();
    EXPECT_TRUE(ports.requests().isEmpty());
    rebuild();
    EXPECT_EQ(checkRows("Microphone"), QStringList({ "Internal Microphone (Preferred)*|0" }));
}

// A desktop whose only audio system is JACK, with nothing stored: the sound plays through
// JACK's system ports, and the form offers them and JACK's microphones, the server's own and
// a program's.
TEST_F(InputSettingsTest, OnADesktopWithOnlyJackTheFormOffersItsPortsAndMicrophones)
{
    // Skipped when no JACK server can be started here.
    if (!JackServer::available())
        GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
    // A name of its own, built from the process id, so this test's server does not meet another
    // run's.
    const QString name = QStringLiteral("veltoro-form-%1").arg(QCoreApplication::applicationPid());
    // The environment and the JACK device's server name are saved here and put back at the end.
    const QByteArray savedEnvironment = qgetenv("JACK_DEFAULT_SERVER");
    const QString savedServer = JackAudioDevice::serverName();
    qputenv("JACK_DEFAULT_SERVER", name.toLocal8Bit());
    JackAudioDevice::setServerName(name);
    auto server = std::make_unique<JackServer>(name);
    ASSERT_TRUE(server->isUp()) << server->output().toStdString();
    // A second JACK client, "micplay", which the microphone menu should offer beside the server's
    // own ports.
    auto microphone = std::make_unique<JackTone>("micplay", 440.0, 0.3f);
    ASSERT_TRUE(microphone->isOpen());
    // Replaces the driven device for this test; the factory is cleared at the end.
    AudioService::sharedInstance().setDeviceFactory(
        [](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
            return std::make_unique<DesktopAudioDevice>(description, options, jackOnlyDesktop());
        });
    openForm();
    EXPECT_TRUE(AudioService::sharedInstance().snapshot().audioRunning);
    ASSERT_EQ(rowTitles(0), QStringList({ "Audio Output", "Output Only" }));
    EXPECT_EQ(route("Audio Output")->value(), "system");
    EXPECT_EQ(route("Microphone Input")->value(), "system");

    // Each open makes a fresh look, so the menu is opened up to 100 times until the expected name
    // appears; a null menu returns an empty list, which fails the comparison.
    auto offered = [this](const QString& row, const QString& expected) {
        QStringList entries;
        QString checked;
        for (int look = 0; look < 100 && !entries.contains(expected); ++look) {
            QMenu* menu = route(row)->openMenu();
            settleAudio();
            QCoreApplication::processEvents();
            if (!menu)
                return QStringList();
            entries = menuEntries(menu, &checked);
            menu->close();
            QCoreApplication::processEvents();
        }
        return entries;
    };
    EXPECT_EQ(offered("Audio Output", "system"), QStringList({ "system" }));
    EXPECT_EQ(offered("Microphone Input", "micplay"), QStringList({ "system", "micplay" }));

    // Audio stops first; the server then stops once its clients have closed, and the callback
    // closes the tone client.
    AudioService::sharedInstance().stopAudio();
    settleAudio();
    server->stopOnceClientsClosed([&] { microphone.reset(); });
    qputenv("JACK_DEFAULT_SERVER", savedEnvironment);
    JackAudioDevice::setServerName(savedServer);
    AudioService::sharedInstance().setDeviceFactory({});
}

// The ALSA device, over two null PCMs of the test's own offered as a card's would be.
TEST_F(InputSettingsTest, OverAlsaTheRowsShowItsDeviceNames)
{
    // Replaces the driven device with the ALSA device, whose PCM list comes from the lambda below.
    AudioService::sharedInstance().setDeviceFactory(
        [](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
            AlsaAudioDevice::Sources sources;
            sources.pcms = [] {
                QList<AlsaPcm> pcms;
                // Two cards, 7 and 8, both with device 0; each is the same null PCM defined
                // inline, and each can both play and capture.
                for (int card : { 7, 8 }) {
                    AlsaPcm pcm;
                    // This name is what the rows and menus show: card 7 reads "Null Card 7: Null
                    // PCM (hw:7,0)".
                    pcm.name = QStringLiteral("Null Card %1: Null PCM (hw:%1,0)").arg(card);
                    pcm.pcmName = "veltoro_null";
                    pcm.definition = "pcm.veltoro_null { type null }";
                    pcm.playback = pcm.capture = true;
                    pcm.card = card;
                    pcm.device = 0;
                    pcms << pcm;
                }
                return pcms;
            };
            return std::make_unique<AlsaAudioDevice>(description, options, sources);
        });
    openForm();
    const AudioSnapshot& alsa = AudioService::sharedInstance().snapshot();
    ASSERT_TRUE(alsa.audioRunning);
    const QStringList offered = alsa.outputDeviceNames;
    ASSERT_EQ(offered, QStringList({ "Null Card 7: Null PCM (hw:7,0)", "Null Card 8: Null PCM (hw:8,0)" }));
    const QString output = alsa.currentOutputPort.name;
    // The first offered output, card 7, is the one in use.
    EXPECT_EQ(output, offered.first());
    EXPECT_EQ(route("Audio Output")->value(), output);
    EXPECT_EQ(route("Microphone Input")->value(), alsa.currentInputPort.name);

    QMenu* menu = route("Audio Output")->openMenu();
    settleAudio();
    ASSERT_NE(menu, nullptr);
    QString checked;
    EXPECT_EQ(menuEntries(menu, &checked), offered);
    EXPECT_EQ(checked, output);
    // The snapshot is read again after the menu's fresh look for devices.
    EXPECT_TRUE(alsa.audioRunning) << "the stream goes on while the lists are read again";
    menu->close();
    AudioService::sharedInstance().stopAudio();
    settleAudio();
    // The driven factory comes back with the next test's SetUp.
    AudioService::sharedInstance().setDeviceFactory({});
}

} // namespace
