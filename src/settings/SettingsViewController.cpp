/*
 * Builds the main settings screen as one form of tagged sections: rows that push the sub-screens,
 * a rating row, supporters, resources, the about buttons and a footer. viewDidLoad builds the form
 * once, viewWillAppear reloads every row, and viewDidAppear fetches supporters, which the screen
 * limits to once per supporterQueryHours and then reloads. External addresses come from links(),
 * read again at build time to decide what is hidden and again at tap time for the action. The
 * practice-screen opener and the share-sheet presenter live in function-local statics shared by
 * every instance, so they must be set before a screen loads to take effect there. Alerts are built
 * as values by restoreAlert and ratingPrompt and shown through presentAlert.
 */
#include "settings/SettingsViewController.h"

#include "model/Paths.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/BuildInfo.h"
#include "platform/ExternalLinks.h"
#include "platform/Log.h"
#include "platform/MailComposer.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/ButtonRow.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/Form.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/ShareSheet.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/UrlOpener.h"
#include "platform/gui/WebPageViewController.h"
#include "settings/RatingsFetcher.h"
#include "settings/SettingsAboutRow.h"
#include "settings/SettingsFooterRow.h"
#include "settings/SettingsInputViewController.h"
#include "settings/SettingsMetronomeViewController.h"
#include "settings/SettingsRatingCell.h"
#include "settings/SettingsSessionsViewController.h"
#include "settings/SettingsStyleViewController.h"
#include "settings/SettingsSupporterRow.h"
#include "settings/SettingsToneGeneratorViewController.h"
#include "settings/SettingsTunerViewController.h"
#include "settings/ShortcutSettingsViewController.h"
#include "ui/VeltoroThemeManager.h"

#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSysInfo>
#include <algorithm>
#include <cstdlib>

namespace {

// Used as the navigation title, as the page in every button event and in this screen's page-view
// event.
const QString pageName = QStringLiteral("Settings");

// Every button event from this file is attributed to the Settings page.
void logButton(const QString& name) { logAppEvent(VeltoroAppEvent::buttonClicked(name, pageName)); }

// A new ExternalLinks over the standard user defaults on each call, so actions that call it at tap
// time read the defaults then, not as they were when the form was built.
ExternalLinks links() { return ExternalLinks(UserDefaults::standard()); }

bool isWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A row icon from resources/images, at the cell's image size; tinted when a colour is given.
QPixmap rowIcon(const QString& name, const std::optional<QColor>& tint = std::nullopt)
{
    const QString path = Resources::path(QStringLiteral("images/") + name + QStringLiteral(".svg"));
    // An empty path counts as missing: a warning is logged and a null pixmap is returned, so the
    // cell shows no image.
    if (path.isEmpty()) {
        qCWarning(lcApp) << "Settings: the icon" << name << "is missing";
        return {};
    }
    QPixmap pixmap = QIcon(path).pixmap(QSize(24, 24));
    if (tint) {
        QPainter painter(&pixmap);
        // SourceIn keeps the fill only where the icon has alpha, so the shape takes the tint while
        // its transparent areas stay transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), *tint);
    }
    return pixmap;
}

// The screens the sub-form rows open, one entry per row. A row whose factory is empty is
// shown disabled until its form exists.
struct SubFormRow {
    QString title;
    QString icon;
    std::function<ViewController*()> makeScreen;
};

// Built once on first call; the vector order is the row order on screen. Every entry here has a
// factory, so none of these rows is disabled.
const std::vector<SubFormRow>& subFormRows()
{
    static const std::vector<SubFormRow> rows {
        { QStringLiteral("Tuner"), QStringLiteral("settings_icon_tuner"),
            [] { return new SettingsTunerViewController; } },
        { QStringLiteral("Tone Generator"), QStringLiteral("settings_icon_tonegenerator"),
            [] { return new SettingsToneGeneratorViewController; } },
        { QStringLiteral("Metronome"), QStringLiteral("settings_icon_metronome"),
            [] { return new SettingsMetronomeViewController; } },
        { QStringLiteral("Sessions & Recordings"), QStringLiteral("settings_icon_sessions"),
            [] { return new SettingsSessionsViewController; } },
        { QStringLiteral("Voice Shortcuts"), QStringLiteral("settings_icon_siri"),
            [] { return new ShortcutSettingsViewController; } },
        { QStringLiteral("Audio Input & Output"), QStringLiteral("settings_icon_inputoutput"),
            [] { return new SettingsInputViewController; } },
        { QStringLiteral("Style"), QStringLiteral("settings_icon_theme"),
            [] { return new SettingsStyleViewController; } },
    };
    return rows;
}

// One opener shared by all settings screens; empty until setPracticeScreenOpener is called.
std::function<void(NavigationController*)>& practiceScreenOpener()
{
    static std::function<void(NavigationController*)> opener;
    return opener;
}

// Shared by all settings screens; while empty, showShareSheet falls back to its own ShareSheet.
SettingsViewController::ShareSheetPresenter& shareSheetPresenter()
{
    static SettingsViewController::ShareSheetPresenter presenter;
    return presenter;
}

} // namespace

// Delegates with the system clock.
SettingsViewController::SettingsViewController(QWidget* parent)
    : SettingsViewController(WallClock::system(), parent)
{
}

// random_ is seeded once per screen from the global generator and used only to shuffle supporters;
// the clock decides when supporters may be fetched again.
SettingsViewController::SettingsViewController(const WallClock& clock, QWidget* parent)
    : SettingsBaseViewController(parent)
    , clock_(clock)
    , random_(QRandomGenerator::global()->generate())
{
}

SettingsViewController::~SettingsViewController() = default;

void SettingsViewController::setPracticeScreenOpener(std::function<void(NavigationController*)> opener)
{
    // Replaces the opener for every screen. A screen already loaded keeps or lacks its Practice
    // button as decided at load, but its click handler reads the current opener, so clearing it
    // makes that button do nothing.
    practiceScreenOpener() = std::move(opener);
}

void SettingsViewController::setShareSheetPresenter(ShareSheetPresenter presenter)
{
    shareSheetPresenter() = std::move(presenter);
}

void SettingsViewController::viewDidLoad()
{
    SettingsBaseViewController::viewDidLoad();
    NavigationItem* item = NavigationItem::of(this);
    item->setTitle(pageName);
    // The Practice button exists only if an opener was set before this screen loaded.
    if (practiceScreenOpener()) {
        auto* practice = new QPushButton(tr("Practice"));
        practice->setObjectName(QStringLiteral("practiceButton"));
        practice->setFlat(true);
        practice->setCursor(Qt::PointingHandCursor);
        connect(practice, &QPushButton::clicked, this, [this] {
            // Checked again at click time because the opener may have been replaced or cleared
            // since load, and nothing happens outside a navigation controller.
            if (NavigationController* navigation = NavigationController::of(this); navigation && practiceScreenOpener())
                practiceScreenOpener()(navigation);
        });
        item->setRightBarItems({ practice });
    }
    // The form is built once per load; later appearances only reload its rows.
    buildForm();
}

void SettingsViewController::viewWillAppear(bool animated)
{
    SettingsBaseViewController::viewWillAppear(animated);
    // Every row refreshes, and the rating row asks for the count again.
    reload();
}

void SettingsViewController::viewDidAppear(bool animated)
{
    SettingsBaseViewController::viewDidAppear(animated);
    // fetchSupporters limits itself by time, so calling it on every appearance mostly returns at
    // once.
    fetchSupporters();
    logAppEvent(VeltoroAppEvent::pageViewed(pageName));
}

void SettingsViewController::buildForm()
{
    // Every decimal row made from now on, in any form: a bordered field with padding at its
    // right, and the title taking 70 % of the row.
    DecimalRow::setDefaultInitializer([](DecimalRow* row) {
        DecimalCell* cell = row->cell();
        SettingsBaseViewController::styleTextField(cell->textField());
        cell->textField()->setTextMargins(0, 0, 8, 0);
        cell->textField()->setMinimumHeight(20);
        cell->setTitlePercentage(0.7);
    });

    // The add calls set the section order on screen; viewForHeader finds sections by tag, so
    // reordering them does not break it.
    auto* form = new Form;
    addSettingsSection(*form);
    addRatingSection(*form);
    addSupportersSection(*form);
    addResourcesSection(*form);
    addAboutSection(*form);
    addFooterSection(*form);
    setForm(form);
}

void SettingsViewController::addSettingsSection(Form& form)
{
    auto* section = new FormSection;
    section->setTag(settingsSectionTag);
    // One button row per subFormRows entry, in that order.
    for (const SubFormRow& entry : subFormRows()) {
        auto* row = new ButtonRow;
        row->setTitle(entry.title);
        const QString icon = entry.icon;
        // The icon pixmap is rendered anew on every cell update.
        row->cellUpdate([icon](ButtonCell* cell, ButtonRow*) { cell->imageView()->setPixmap(rowIcon(icon)); });
        if (entry.makeScreen) {
            auto make = entry.makeScreen;
            row->onCellSelection([this, make](ButtonCell*, ButtonRow*) {
                // Each selection makes a new screen from the factory and pushes it animated;
                // nothing happens when this screen is not inside a navigation controller.
                if (NavigationController* navigation = NavigationController::of(this))
                    navigation->pushViewController(make(), true);
            });
        } else {
            row->setDisabled(true);
        }
        section->append(row);
    }

    auto* restore = new ButtonRow;
    restore->setTitle(QStringLiteral("Restore Default Settings"));
    restore->cellUpdate([](ButtonCell* cell, ButtonRow*) {
        cell->imageView()->setPixmap(rowIcon(QStringLiteral("settings_icon_defaults")));
        cell->textLabel()->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    });
    // Selecting only shows the confirmation; the reset itself runs in the alert's Restore action.
    restore->onCellSelection([this](ButtonCell*, ButtonRow*) { showRestoreAlert(); });
    section->append(restore);
    form.append(section);
}

FormSection* SettingsViewController::addRatingSection(Form& form)
{
    auto* section = new FormSection;
    section->setTag(ratingSectionTag);
    auto* row = new SettingsRatingRow(ratingRowTag);
    row->setTitle(QStringLiteral("Please Rate Veltoro"));
    // Hidden when no review address is configured; the same test hides the whole section.
    row->setHidden(links().writeReview().isEmpty());
    row->cellUpdate([](ButtonCell* buttonCell, ButtonRow*) {
        // Relies on SettingsRatingRow making SettingsRatingCell cells.
        auto* cell = static_cast<SettingsRatingCell*>(buttonCell);
        cell->textLabel()->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        // The star is tinted orange (255, 149, 0); the other row icons keep their own colours.
        cell->imageView()->setPixmap(rowIcon(QStringLiteral("settings_icon_star"), QColor(255, 149, 0)));
        cell->setAccessoryType(FormCell::AccessoryType::none);
        QFont font;
        font.setPixelSize(15);
        font.setWeight(QFont::Normal);
        cell->textLabel()->setFont(font);
        ThemeBinding::textColor(cell->textLabel(), QStringLiteral("Global.textColor"));
        cell->detailTextLabel()->setFont(font);
        ThemeBinding::textColor(cell->detailTextLabel(), QStringLiteral("Global.secondaryTextColor"));
        // Laid out again after the fonts change so the subtitle fits the new sizes.
        cell->layoutSubtitle();

        // One lookup at a time: the table refreshes the cell several times as it appears.
        if (cell->property("ratingFetchInFlight").toBool())
            return;
        const RatingsFetcher fetcher;
        // With lookups disabled the detail label keeps whatever text it already had.
        if (!fetcher.isEnabled())
            return;
        cell->setProperty("ratingFetchInFlight", true);
        // A guarded pointer, so an answer arriving after the cell is gone is dropped.
        QPointer<SettingsRatingCell> weakCell(cell);
        fetcher.fetchRatingCount([weakCell](const QString& text) {
            if (!weakCell)
                return;
            weakCell->setProperty("ratingFetchInFlight", false);
            // A failed lookup leaves the previous detail text, such as an earlier count, in place.
            if (text == RatingsFetcher::failedText)
                return;
            weakCell->detailTextLabel()->setText(text);
            weakCell->layoutSubtitle();
        });
    });
    row->onCellSelection([this](ButtonCell*, ButtonRow*) {
        logButton(QStringLiteral("Please Rate Veltoro"));
        openWriteReview();
    });
    section->append(row);
    // A constant decided now: a review address added later shows the section only when the form is
    // built again, which happens on load.
    section->setHidden(FormCondition::constant(links().writeReview().isEmpty()));
    form.append(section);
    return section;
}

void SettingsViewController::addSupportersSection(Form& form)
{
    auto* section = new FormSection;
    section->setTag(supportersSectionTag);
    auto* row = new SettingsSupporterRow(supporterRowTag);
    row->cellUpdate([this](SettingsSupporterCell* cell, SettingsSupporterRow*) {
        // Copies the screen's current list into the cell; fetchSupporters calls reload, which runs
        // this update with the new list.
        cell->supporters = supporters_;
        cell->collectionView->reloadData();
    });
    section->append(row);
    form.append(section);
}

void SettingsViewController::addResourcesSection(Form& form)
{
    // Read once to decide which rows are hidden; the row actions call links() again at tap time.
    const ExternalLinks addresses = links();
    auto* section = new FormSection(QStringLiteral("Resources"));
    section->setTag(resourcesSectionTag);

    // Returns whether the row was hidden so the section can be hidden when all three rows are.
    auto addRow = [section](const QString& title, const QString& icon, bool hidden, std::function<void()> action) {
        auto* row = new ButtonRow;
        row->setTitle(title);
        row->setHidden(hidden);
        row->cellUpdate([icon](ButtonCell* cell, ButtonRow*) { cell->imageView()->setPixmap(rowIcon(icon)); });
        row->onCellSelection([action](ButtonCell*, ButtonRow*) { action(); });
        section->append(row);
        return hidden;
    };

    const bool guideHidden = addRow(
        QStringLiteral("User Guide"), QStringLiteral("settings_icon_help"), addresses.userGuide().isEmpty(), [this] {
            const QString address = links().userGuide();
            const QUrl url = WebPageViewController::urlFor(address);
            // A local page is pushed in-app, a web page opens outside the app, and any other
            // address opens nothing; the taps are logged either way.
            if (WebPageViewController::isLocal(url)) {
                // A popped screen is deleted by its navigation screen, so a new viewer is
                // made whenever the last one has gone.
                if (!userGuide_)
                    userGuide_ = new WebPageViewController(address, QStringLiteral("User Guide"));
                if (NavigationController* navigation = NavigationController::of(this))
                    navigation->pushViewController(userGuide_, true);
            } else if (WebPageViewController::isWeb(url)) {
                UrlOpener::open(url);
            }
            logButton(QStringLiteral("User Guide"));
            logAppEvent(VeltoroAppEvent::pageViewed(QStringLiteral("User Guide")));
        });
    const bool contactHidden = addRow(QStringLiteral("Have Questions? Contact us."),
        QStringLiteral("settings_icon_contact"), addresses.supportMailbox().isEmpty(), [this] {
            // composeFeedback returns without opening anything when there is no mailbox or no mail
            // program.
            composeFeedback();
            logButton(QStringLiteral("Feedback"));
            logAppEvent(VeltoroAppEvent::pageViewed(QStringLiteral("Feedback")));
        });
    const bool moreHidden = addRow(QStringLiteral("More apps by us, Kestrelgrove"),
        QStringLiteral("settings_icon_moreapps"), addresses.developerPage().isEmpty(), [] {
            UrlOpener::open(QUrl(links().developerPage()));
            logButton(QStringLiteral("More Apps"));
            logAppEvent(VeltoroAppEvent::pageViewed(QStringLiteral("More Apps")));
        });
    // The section hides only when all three rows are hidden; this too is fixed at build time.
    section->setHidden(guideHidden && contactHidden && moreHidden);
    form.append(section);
}

void SettingsViewController::addAboutSection(Form& form)
{
    const ExternalLinks addresses = links();
    auto* section = new FormSection;
    section->setTag(aboutSectionTag);
    // Guarded, so the callbacks installed below do nothing once the screen is gone.
    QPointer<SettingsViewController> screen(this);
    auto* row = new SettingsAboutRow(QString(), [screen](SettingsAboutRow* aboutRow) {
        SettingsAboutCell* cell = aboutRow->cell();
        cell->rateCallback = [screen] {
            if (screen)
                screen->showRatingPrompt();
        };
        cell->tellFriendCallback = [screen] {
            if (screen)
                screen->showShareSheet();
        };
        cell->instagramCallback = [screen] {
            if (screen)
                screen->openLink(links().instagram(), QStringLiteral("Instagram"));
        };
        cell->facebookCallback = [screen] {
            if (screen)
                screen->openLink(links().facebook(), QStringLiteral("Facebook"));
        };
        cell->twitterCallback = [screen] {
            if (screen)
                screen->openLink(links().twitter(), QStringLiteral("Twitter"));
        };
    });
    SettingsAboutCell* cell = row->cell();
    // Each button shows only when its address exists; the share button needs a full http or https
    // address, the same test showShareSheet applies before sharing.
    const std::pair<RotatingButton*, bool> buttons[] = {
        { cell->rateButton, !addresses.writeReview().isEmpty() },
        { cell->friendButton, isWebAddress(addresses.shareLink()) },
        { cell->instagramButton, !addresses.instagram().isEmpty() },
        { cell->facebookButton, !addresses.facebook().isEmpty() },
        { cell->twitterButton, !addresses.twitter().isEmpty() },
    };
    bool anyButton = false;
    for (const auto& [button, shown] : buttons) {
        button->setVisible(shown);
        anyButton = anyButton || shown;
    }
    // The subtitle invites the musician to the buttons ("Tell a friend, rate us or say hello.").
    cell->subtitleLabel->setVisible(anyButton);
    section->append(row);
    form.append(section);
}

void SettingsViewController::addFooterSection(Form& form)
{
    auto* section = new FormSection;
    section->setTag(footerSectionTag);
    section->append(new SettingsFooterRow);
    form.append(section);
}

QWidget* SettingsViewController::viewForHeader(TableView* tableView, int section)
{
    // No form yet means no section; the header index is matched by tag rather than by position.
    FormSection* shown = form() ? form()->section(section) : nullptr;
    // The about section gets no header view; every other section uses the base class header.
    if (shown && shown->tag() == aboutSectionTag)
        return nullptr;
    return SettingsBaseViewController::viewForHeader(tableView, section);
}

void SettingsViewController::fetchSupporters()
{
    // Time comes from clock_, so the WallClock given to the constructor controls the interval.
    const QDateTime now = clock_.now();
    if (lastSupporterQueryDate_) {
        // Whole hours, truncated, taken as a magnitude so a clock set backwards also counts: 10
        // 740 seconds or -10 740 seconds both give 2 hours.
        const qint64 hours = std::llabs(lastSupporterQueryDate_->secsTo(now) / 3600);
        if (hours < supporterQueryHours)
            return;
    }
    // Set before the read, so a failed read also waits.
    lastSupporterQueryDate_ = now;

    QString error;
    // On failure the result is empty and error carries the reason, which is only logged.
    const auto documents = SupporterDocuments::read(SupporterDocuments::documentsFile(), &error);
    if (!documents) {
        qCInfo(lcApp).noquote() << "Error getting documents: " + error;
        return;
    }
    QList<Supporter> supporters;
    // One Supporter per document, in file order before the shuffle.
    for (const QJsonObject& document : *documents)
        supporters.append(Supporter::fromDocument(document));
    // Shuffled with this screen's generator, so the order differs between fetches.
    std::shuffle(supporters.begin(), supporters.end(), random_);
    // Replaced only after a successful read; a failed read keeps the previous list.
    supporters_ = supporters;
    reload();
}

void SettingsViewController::closeAction()
{
    // Dismisses only when presented modally; inside a navigation stack this does nothing.
    if (presentingViewController())
        dismiss(true);
}

Alert SettingsViewController::restoreAlert()
{
    Alert alert;
    alert.title = QStringLiteral("Restore Defaults?");
    alert.message = QStringLiteral("Restore tuner, metronome, and other default settings.");
    // The actions capture nothing from the screen, so Restore still works if the screen has closed
    // meanwhile.
    alert.actions = {
        { QStringLiteral("Restore"), Alert::ActionStyle::Default,
            [] {
                // Reset first so that the theme shown next reads the restored choice.
                Settings::shared().resetToDefaults();
                // The restored light or dark choice shows at once.
                VeltoroThemeManager::showStoredTheme(Settings::shared());
                logButton(QStringLiteral("Restore Defaults Confirm"));
            } },
        { QStringLiteral("Cancel"), Alert::ActionStyle::Cancel,
            [] { logButton(QStringLiteral("Restore Defaults Cancel")); } },
    };
    return alert;
}

Alert SettingsViewController::ratingPrompt()
{
    // Guarded, so Ok still logs but opens nothing if the screen is gone.
    QPointer<SettingsViewController> screen(this);
    Alert alert;
    alert.title = QStringLiteral("Loving Veltoro?");
    alert.message = QStringLiteral("Rate us highly! It really helps.");
    alert.actions = {
        { QStringLiteral("Ok!"), Alert::ActionStyle::Default,
            [screen] {
                logButton(QStringLiteral("Love Veltoro Confirm"));
                if (screen)
                    screen->openWriteReview();
            } },
        { QStringLiteral("No thanks."), Alert::ActionStyle::Cancel,
            [] { logButton(QStringLiteral("Love Veltoro Cancel")); } },
    };
    return alert;
}

void SettingsViewController::presentAlert(const Alert& alert)
{
    // A new controller for each alert; its object name lets it be found among presented screens.
    auto* controller = new AlertController(alert);
    controller->setObjectName(QStringLiteral("settingsAlert"));
    present(controller, controller->presentationStyle(), true);
}

void SettingsViewController::showRestoreAlert()
{
    // The button is logged after the alert is presented.
    presentAlert(restoreAlert());
    logButton(QStringLiteral("Restore Defaults"));
}

void SettingsViewController::showRatingPrompt()
{
    presentAlert(ratingPrompt());
    logButton(QStringLiteral("Love Veltoro"));
}

void SettingsViewController::showShareSheet()
{
    const QString link = links().shareLink();
    // Without a valid web share link nothing is shown and nothing is logged.
    if (!isWebAddress(link))
        return;
    // An injected presenter takes precedence over the built-in share sheet.
    if (shareSheetPresenter()) {
        shareSheetPresenter()(this, shareText, QUrl(link));
    } else {
        // Anchored to the screen itself when it shows as a popover.
        auto* sheet = new ShareSheet({ ShareItem::text(shareText), ShareItem::url(link) });
        sheet->showFrom(this, nullptr, true);
    }
    logButton(QStringLiteral("Tell a friend"));
}

void SettingsViewController::openWriteReview()
{
    const QString address = links().writeReview();
    // An empty address opens nothing.
    if (!address.isEmpty())
        UrlOpener::open(QUrl(address));
}

void SettingsViewController::openLink(const QString& address, const QString& buttonName)
{
    // The button is logged even when the address is empty and nothing opens.
    if (!address.isEmpty())
        UrlOpener::open(QUrl(address));
    logButton(buttonName);
}

QString SettingsViewController::applicationInformation()
{
    // The leading blank lines leave room for the musician's message above a separator, followed by
    // the app version and build number, the Qt runtime version, and the operating system name with
    // its CPU architecture.
    return QStringLiteral("\n\n\n-----\nVeltoro %1 (build %2)\nQt %3\n%4 (%5)\n")
        .arg(QString::fromLatin1(BuildInfo::version), QString::number(BuildInfo::buildNumber),
            QString::fromLatin1(qVersion()), QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture());
}

void SettingsViewController::composeFeedback()
{
    const QString mailbox = links().supportMailbox();
    // The contact row is hidden in this case, so this guards calls from elsewhere.
    if (mailbox.isEmpty())
        return;
    if (!MailComposer::canSendMail()) {
        // Without a mail program only a warning is logged; the musician sees nothing.
        qCWarning(lcApp) << "Settings: no mail program (xdg-email) to write to" << mailbox;
        return;
    }
    MailComposer mail;
    mail.setToRecipients({ mailbox });
    // The body holds only the application information, ready for the message above it.
    mail.setMessageBody(applicationInformation());
    // present reports false when the mail program could not be started, which is only logged.
    if (!mail.present())
        qCWarning(lcApp) << "Settings: the mail program could not be started";
}
