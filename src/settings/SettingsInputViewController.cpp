#include "settings/SettingsInputViewController.h"

#include "audio/AudioService.h"
#include "audio/RecordService.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/gui/Form.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SwitchRow.h"
#include "ui/AudioInputOutputRow.h"
#include "ui/Banners.h"

#include <QActionGroup>
#include <QMenu>

namespace {

const QString audioSettingsPage = QStringLiteral("Audio Settings");
const QString inputDisabled = QStringLiteral("Input Disabled");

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

// Fills a route menu for one direction: the device layer looks for devices again first,
// since it only knows those present when it started. The actions keep nothing of the row,
// which a rebuild may delete while the menu is open.
void fillDeviceMenu(QMenu* menu, bool input)
{
    AudioService& service = AudioService::sharedInstance();
    service.rescanDevices();
    AudioDevice* device = service.getAudioController();
    if (!device)
        return;
    const QStringList names = input ? device->inputDeviceNames() : device->outputDeviceNames();
    const QString current = input ? device->currentInputPort().name : device->currentOutputPort().name;
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const QString& name : names) {
        QAction* action = menu->addAction(name);
        action->setCheckable(true);
        action->setChecked(name == current);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, [input, name] {
            AudioService& service = AudioService::sharedInstance();
            if (input)
                service.selectInputDevice(name);
            else
                service.selectOutputDevice(name);
        });
    }
    if (names.isEmpty())
        menu->addAction(QStringLiteral("No devices found"))->setEnabled(false);
}

AudioInputOutputRow* routeRow(const QString& title, bool input)
{
    auto* row = new AudioInputOutputRow;
    row->setTitle(title);
    row->setMenuFiller([input](QMenu* menu) { fillDeviceMenu(menu, input); });
    row->setMenuLocked(&isRecording);
    return row;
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
    // The connection ends with the screen.
    connect(&AudioService::sharedInstance().deviceController(), &DeviceController::routeChanged, this,
        &SettingsInputViewController::routeChanged);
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
    AudioDevice* device = AudioService::sharedInstance().getAudioController();
    // What the device layer reports, not the stored choice, decides what shows.
    const bool inputOn = device && device->isInputEnabled();

    auto* outputSection = new FormSection(QStringLiteral("Audio Output"));
    outputSection->setFooterTitle(
        QStringLiteral("Enabling \"Output Only\" turns the microphone off, so the tuner and the recorder stop "
                       "listening; tones, the metronome and playback go on through the audio output."));
    const AudioPortDescription output = device ? device->currentOutputPort() : AudioPortDescription {};
    currentOutputPort_.reset();
    if (output.isValid()) {
        currentOutputPort_ = output;
        auto* outputRow = routeRow(QStringLiteral("Audio Output"), false);
        outputRow->setValue(output.name);
        outputSection->append(outputRow);
    }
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
        const AudioPortDescription input = device->currentInputPort();
        if (input.isValid()) {
            currentPort_ = input;
            inputRow->setValue(input.name);
        }
    } else {
        inputRow->setValue(inputDisabled);
        inputRow->setDisabled(true);
    }
    inputSection->append(inputRow);
    form.append(inputSection);
}

void SettingsInputViewController::outputOnlyChanged(bool outputOnly)
{
    Settings& settings = Settings::shared();
    settings.bAudioIn.setValue(!outputOnly);
    AudioService& service = AudioService::sharedInstance();
    if (settings.bAudioIn.value()) {
        QString failure;
        const bool enabled = service.enableInput(&failure);
        logAppEvent(VeltoroAppEvent::buttonClicked(QStringLiteral("Audio Output On"), audioSettingsPage));
        if (!enabled) {
            // Output goes on alone; the musician's choice stays stored. The form shows what
            // the device layer really does now.
            handleRouteChange();
            showNotification(QStringLiteral("Audio Input"),
                failure.isEmpty() ? QStringLiteral("The microphone could not be opened.") : failure);
        }
    } else {
        service.disableInput();
        logAppEvent(VeltoroAppEvent::buttonClicked(QStringLiteral("Audio Output Off"), audioSettingsPage));
    }
}
