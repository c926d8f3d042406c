#include "settings/SettingsInputViewController.h"

#include "audio/AudioService.h"
#include "audio/RecordService.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/AlertPresenter.h"
#include "platform/ErrorReporter.h"
#include "platform/Log.h"
#include "platform/gui/CheckRow.h"
#include "platform/gui/Form.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SwitchRow.h"
#include "ui/AudioInputOutputRow.h"
#include "ui/Banners.h"

#include <QActionGroup>
#include <QMenu>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace {

const QString audioSettingsPage = QStringLiteral("Audio Settings");
const QString inputDisabled = QStringLiteral("Input Disabled");
const QString inputUnavailable = QStringLiteral("Unavailable");
const QString noOutput = QStringLiteral("None");
const QString preferredMark = QStringLiteral(" (Preferred)");

std::function<bool()>& recordingProbe()
{
    static std::function<bool()> probe;
    return probe;
}

bool isRecording()
{
    if (recordingProbe())
        return recordingProbe()();
    return RecordService::shared().state() != RecordState::off;
}

// What a device chosen in a menu came to when it could not run with the other side's
// device: either nothing changed (`ran` false) or the choice runs and a device chosen
// earlier for the other side still waits (`ran` true). Says which, and what sounds now.
void alertUnpaired(const AudioService::UnpairedChoice& waiting, bool ran)
{
    const QString waitingSide = waiting.input ? QStringLiteral("microphone") : QStringLiteral("output");
    const QString otherSide = waiting.input ? QStringLiteral("output") : QStringLiteral("microphone");
    Alert alert;
    alert.title = QStringLiteral("Devices Cannot Pair");
    if (ran) {
        const AudioSnapshot& devices = AudioService::sharedInstance().snapshot();
        const QString inUse = !devices.hasDevice ? QString()
            : waiting.input                      ? devices.currentInputPort.name
                                                 : devices.currentOutputPort.name;
        alert.message = QStringLiteral("The %1 is now \u201C%2\u201D. The %3 \u201C%4\u201D you chose cannot run "
                                       "together with it either (%5), so the %3 stays \u201C%6\u201D. To use "
                                       "\u201C%4\u201D, choose another %1.")
                            .arg(otherSide, waiting.otherDevice, waitingSide, waiting.device, waiting.reason, inUse);
    } else if (AudioService::sharedInstance().isAudioRunning()) {
        alert.message = QStringLiteral("\u201C%1\u201D cannot run together with the %2 \u201C%3\u201D (%4). Sound "
                                       "goes on as before. To use \u201C%1\u201D, choose another %2.")
                            .arg(waiting.device, otherSide, waiting.otherDevice, waiting.reason);
    } else {
        alert.message = QStringLiteral("\u201C%1\u201D did not open with the %2 \u201C%3\u201D (%4), and the "
                                       "devices used before did not open again either: sound has stopped. Choose "
                                       "another device.")
                            .arg(waiting.device, otherSide, waiting.otherDevice, waiting.reason);
    }
    alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
    AlertPresenter::current().present(alert);
}

// The waiting choice the musician was last told still waits after a change of the other
// side: told once, the wait needs no new alert at every further change (a musician trying
// one microphone after another heard of the same waiting output each time).
std::optional<std::pair<bool, QString>>& toldWaiting()
{
    static std::optional<std::pair<bool, QString>> told;
    return told;
}

// Tells of a choice that did not run (always: the musician just made it) or of a waiting
// choice that still waits (once per waiting choice).
void reportUnpaired(bool input, bool ran)
{
    const auto& unpaired = AudioService::sharedInstance().unpairedChoice();
    if (!unpaired) {
        toldWaiting().reset();
        return;
    }
    // The choice did not run with the other side, or a choice waiting for this side
    // still does not run with it.
    if (ran && unpaired->input == input)
        return;
    const std::pair<bool, QString> waiting { unpaired->input, unpaired->device };
    if (ran && toldWaiting() == waiting)
        return;
    toldWaiting() = ran ? std::optional(waiting) : std::nullopt;
    alertUnpaired(*unpaired, ran);
}

// An output chosen that does not open at all (not even without the microphone): the sound goes on
// where it was, if it could.
void alertOutputUnavailable(const QString& output, const QString& reason)
{
    Alert alert;
    alert.title = QStringLiteral("Output Unavailable");
    const AudioSnapshot& devices = AudioService::sharedInstance().snapshot();
    if (AudioService::sharedInstance().isAudioRunning() && devices.hasDevice)
        alert.message = QStringLiteral("\u201C%1\u201D cannot open (%2). Sound goes on through \u201C%3\u201D.")
                            .arg(output, reason, devices.currentOutputPort.name);
    else
        alert.message = QStringLiteral("\u201C%1\u201D cannot open (%2), and the output used before did not open "
                                       "again either: sound has stopped. Choose another output.")
                            .arg(output, reason);
    alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
    AlertPresenter::current().present(alert);
}

// A microphone chosen while none was in use that would not open either: the output goes on alone.
void alertMicrophoneUnavailable(const QString& microphone, const QString& reason)
{
    Alert alert;
    alert.title = QStringLiteral("Microphone Unavailable");
    alert.message = QStringLiteral("\u201C%1\u201D could not be opened (%2). Sound output goes on; the tuner "
                                   "cannot hear you until a microphone works.")
                        .arg(microphone, reason.isEmpty() ? QStringLiteral("no reason given") : reason);
    alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
    AlertPresenter::current().present(alert);
}

// The device choices made in the menus, until their outcome comes back: whether each was
// the microphone's.
std::map<quint64, bool>& choicesUnderWay()
{
    static std::map<quint64, bool> choices;
    return choices;
}

// A choice's outcome, told as the menus' choices are: a microphone that did not open, or
// a device that did not pair. Only the last choice of a side is told: an earlier one that
// a later one overtook answers with the later's outcome. Connected once, for as long as the
// service lives.
void followChoices()
{
    static const bool following = [] {
        AudioService& service = AudioService::sharedInstance();
        QObject::connect(&service, &AudioService::deviceSelected, &service,
            [](quint64 request, bool input, const QString& name, bool ran, const QString& failure) {
                if (choicesUnderWay().erase(request) == 0)
                    return;
                const bool overtaken = std::any_of(choicesUnderWay().begin(), choicesUnderWay().end(),
                    [request, input](const auto& choice) { return choice.first > request && choice.second == input; });
                if (overtaken)
                    return;
                if (!ran && !AudioService::sharedInstance().unpairedChoice()) {
                    if (input)
                        alertMicrophoneUnavailable(name, failure);
                    else
                        alertOutputUnavailable(name, failure);
                } else {
                    reportUnpaired(input, ran);
                }
            });
        return true;
    }();
    Q_UNUSED(following);
}

// The devices on offer for one direction, the one in use checked, as the snapshot has them.
void addDeviceEntries(QMenu* menu, bool input)
{
    const AudioSnapshot& devices = AudioService::sharedInstance().snapshot();
    if (!devices.hasDevice)
        return;
    const QStringList names = input ? devices.inputDeviceNames : devices.outputDeviceNames;
    const QString current = input ? devices.currentInputPort.name : devices.currentOutputPort.name;
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const QString& name : names) {
        QAction* action = menu->addAction(name);
        action->setCheckable(true);
        action->setChecked(name == current);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, [input, name] {
            AudioService& service = AudioService::sharedInstance();
            followChoices();
            choicesUnderWay().emplace(
                input ? service.selectInputDevice(name) : service.selectOutputDevice(name), input);
        });
    }
    if (names.isEmpty())
        menu->addAction(QStringLiteral("No devices found"))->setEnabled(false);
}

// Fills a route menu for one direction with the devices known so far, and again once the
// device layer has looked for devices afresh (it only knows those present when it
// started). The actions keep nothing of the row, which a rebuild may delete while the menu
// is open.
void fillDeviceMenu(QMenu* menu, bool input)
{
    AudioService& service = AudioService::sharedInstance();
    addDeviceEntries(menu, input);
    const quint64 rescan = service.rescanDevices();
    QObject::connect(&service, &AudioService::devicesRescanned, menu, [menu, input, rescan](quint64 done) {
        if (done < rescan)
            return;
        menu->clear();
        addDeviceEntries(menu, input);
    });
}

AudioInputOutputRow* routeRow(const QString& title, bool input)
{
    auto* row = new AudioInputOutputRow;
    row->setTitle(title);
    row->setMenuFiller([input](QMenu* menu) { fillDeviceMenu(menu, input); });
    row->setMenuLocked(&isRecording);
    return row;
}

// A port row changed (also when its check was cleared): asks the sound server for the port
// at the row's index, read again from the device, since the list may have changed since the
// build. The microphone's choice is kept, with the row's title, once the server took it.
void choosePort(AudioPorts::Direction direction, const AudioPortDevice& bound, int index, const QString& title)
{
    AudioPorts& ports = AudioPorts::shared();
    AudioPortDevice device = bound;
    for (const AudioPortDevice& current : ports.devices(direction))
        if (current.name == bound.name)
            device = current;
    if (index < 0 || index >= device.ports.size())
        return;
    const bool microphone = direction == AudioPorts::Direction::input;
    ports.setActivePort(
        direction, device.name, device.ports[index].name, [microphone, title](bool done, const QString& error) {
            if (!done) {
                ErrorReporter::recordError(QStringLiteral("audio ports"), error);
                qCWarning(lcAudio).noquote() << "setPreferredInput failed" << error;
                return;
            }
            if (microphone) {
                Settings& settings = Settings::shared();
                settings.assign(SettingsTable::preferredMicDatasource, settings.preferredMicDatasource, title);
            }
        });
}

} // namespace

SettingsInputViewController::SettingsInputViewController(QWidget* parent)
    : SettingsBaseViewController(parent)
{
}

void SettingsInputViewController::setRecordingProbe(std::function<bool()> probe)
{
    recordingProbe() = std::move(probe);
}

void SettingsInputViewController::viewDidLoad()
{
    SettingsBaseViewController::viewDidLoad();
    NavigationItem::of(this)->setTitle(QStringLiteral("Audio Input & Output Settings"));
    // The connections end with the screen.
    AudioService& service = AudioService::sharedInstance();
    connect(&service, &AudioService::routeChanged, this, &SettingsInputViewController::routeChanged);
    connect(&AudioPorts::shared(), &AudioPorts::changed, this, &SettingsInputViewController::routeChanged);
    // A microphone left out, or back: the input row opens its list or not.
    connect(&service, &AudioService::microphoneStateChanged, this, &SettingsInputViewController::routeChanged);
    connect(&service, &AudioService::inputEnableFinished, this, &SettingsInputViewController::inputEnableFinished);
    auto* form = new Form;
    buildForm(*form);
    setForm(form);
}

void SettingsInputViewController::viewWillAppear(bool animated)
{
    SettingsBaseViewController::viewWillAppear(animated);
    // A recording may have started meanwhile: the cells lock their menus.
    reload();
}

void SettingsInputViewController::viewDidAppear(bool animated)
{
    SettingsBaseViewController::viewDidAppear(animated);
    logAppEvent(VeltoroAppEvent::pageViewed(QStringLiteral("Audio Input/Output Settings")));
}

void SettingsInputViewController::routeChanged() { handleRouteChange(); }

void SettingsInputViewController::handleRouteChange()
{
    if (rebuildScheduled_)
        return;
    rebuildScheduled_ = true;
    QMetaObject::invokeMethod(this, &SettingsInputViewController::rebuild, Qt::QueuedConnection);
}

void SettingsInputViewController::rebuild()
{
    rebuildScheduled_ = false;
    auto* form = new Form;
    buildForm(*form);
    setForm(form);
    reload();
}

void SettingsInputViewController::buildForm(Form& form)
{
    const AudioSnapshot& devices = AudioService::sharedInstance().snapshot();
    // What the device layer reports, not the stored choice, decides what shows.
    const bool inputOn = devices.hasDevice && devices.inputEnabled;

    auto* outputSection = new FormSection(QStringLiteral("Audio Output"));
    outputSection->setFooterTitle(
        QStringLiteral("Enabling \"Output Only\" turns the microphone off, so the tuner and the recorder stop "
                       "listening; tones, the metronome and playback go on through the audio output."));
    const AudioPortDescription output = devices.hasDevice ? devices.currentOutputPort : AudioPortDescription {};
    currentOutputPort_.reset();
    if (output.isValid())
        currentOutputPort_ = output;
    // Also without an output, or while no stream runs: its list offers every system that
    // answers, so that one can be chosen.
    auto* outputRow = routeRow(QStringLiteral("Audio Output"), false);
    outputRow->setValue(output.isValid() ? output.name : noOutput);
    outputSection->append(outputRow);
    auto* outputOnly = new SwitchRow;
    outputOnly->setTitle(QStringLiteral("Output Only"));
    outputOnly->setValue(!inputOn);
    outputOnly->onChange([this](SwitchRow* row) {
        if (row->value())
            outputOnlyChanged(*row->value());
    });
    outputSection->append(outputOnly);
    form.append(outputSection);

    auto* inputSection = new FormSection(QStringLiteral("Microphone Input Sources"));
    auto* inputRow = routeRow(QStringLiteral("Microphone Input"), true);
    if (inputOn) {
        const AudioPortDescription& input = devices.currentInputPort;
        if (input.isValid()) {
            currentPort_ = input;
            inputRow->setValue(input.name);
        }
    } else if (!AudioService::sharedInstance().microphoneDropReason().isEmpty()) {
        // Input is on by the musician's choice, but no microphone would open: the list stays
        // open for one that pairs with the output.
        inputRow->setValue(inputUnavailable);
    } else {
        inputRow->setValue(inputDisabled);
        inputRow->setDisabled(true);
    }
    inputSection->append(inputRow);
    form.append(inputSection);

    // The sound server's ports of the devices the stream uses stand for their data sources.
    // A device the server does not drive (a JACK port, say) has none to show.
    const AudioPorts& ports = AudioPorts::shared();
    if (inputOn) {
        const AudioPortDescription& stream = devices.currentInputPort;
        if (stream.isValid()) {
            const AudioPortDevice microphone = ports.deviceFor(AudioPorts::Direction::input, stream);
            if (microphone.isValid()) {
                currentMicrophone_ = microphone;
                microphoneStream_ = stream.name;
            } else if (stream.route == AudioPortDescription::ServerRoute::none || stream.name != microphoneStream_) {
                // The server's device found before belongs to another stream device.
                currentMicrophone_.reset();
            }
        }
        if (currentMicrophone_)
            addPortSection(form, QStringLiteral("Microphone"), AudioPorts::Direction::input, *currentMicrophone_);
    }
    addPortSection(form, QStringLiteral("Audio Output Data Sources"), AudioPorts::Direction::output,
        ports.deviceFor(AudioPorts::Direction::output, output));
}

void SettingsInputViewController::addPortSection(
    Form& form, const QString& header, AudioPorts::Direction direction, const AudioPortDevice& device)
{
    if (device.ports.isEmpty())
        return;
    auto* section = new FormSection(header);
    for (int index = 0; index < device.ports.size(); ++index) {
        const AudioPort& port = device.ports[index];
        auto* row = new CheckRow(QString::number(index));
        // The computer's own microphone is marked as the one to prefer.
        const bool preferred = direction == AudioPorts::Direction::input && port.builtInMicrophone;
        const QString title = port.description + (preferred ? preferredMark : QString());
        row->setTitle(title);
        row->setValue(!device.activePort.isEmpty() && device.activePort == port.name);
        row->onChange([direction, device, index, title](CheckRow*) { choosePort(direction, device, index, title); });
        section->append(row);
    }
    form.append(section);
}

void SettingsInputViewController::outputOnlyChanged(bool outputOnly)
{
    Settings& settings = Settings::shared();
    settings.bAudioIn.setValue(!outputOnly);
    AudioService& service = AudioService::sharedInstance();
    if (settings.bAudioIn.value()) {
        inputRequest_ = service.enableInputAndReport();
        logAppEvent(VeltoroAppEvent::buttonClicked(QStringLiteral("Audio Output On"), audioSettingsPage));
    } else {
        inputRequest_.reset();
        service.disableInput();
        logAppEvent(VeltoroAppEvent::buttonClicked(QStringLiteral("Audio Output Off"), audioSettingsPage));
    }
}

void SettingsInputViewController::inputEnableFinished(quint64 request, bool enabled, const QString& failure)
{
    if (request != inputRequest_)
        return;
    inputRequest_.reset();
    if (enabled)
        return;
    // Output goes on alone; the musician's choice stays stored. The form shows what the
    // device layer really does now.
    handleRouteChange();
    // The reason is a clause ("the chosen microphone … is not there"): a sentence here.
    QString told = failure.isEmpty() ? QStringLiteral("The microphone could not be opened") : failure;
    told[0] = told[0].toUpper();
    if (!told.endsWith(u'.'))
        told += u'.';
    showNotification(QStringLiteral("Audio Input"), told);
}
