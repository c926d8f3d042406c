#pragma once

#include "platform/AlertPresenter.h"
#include "settings/Supporter.h"
#include "ui/SettingsBaseViewController.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <functional>
#include <optional>

class ButtonRow;
class FormSection;
class NavigationController;
class WallClock;
class WebPageViewController;

// The root screen of the settings tab: the rows opening every settings form and the restore
// of the defaults, the rating row with the current version's rating count, the supporters,
// the resources (user guide, feedback mail, the maker's other applications), the about card
// and the version footer. A row or button whose address is not set is hidden, and a section
// whose rows are all hidden goes with them.
class SettingsViewController : public SettingsBaseViewController {
    Q_OBJECT
public:
    // What shows the activity sheet for the tell-a-friend button: a text and an address.
    using ShareSheetPresenter = std::function<void(ViewController* from, const QString& text, const QUrl& link)>;

    // Section tags.
    static inline const QString settingsSectionTag = QStringLiteral("SettingsSection");
    static inline const QString ratingSectionTag = QStringLiteral("RatingSection");
    static inline const QString supportersSectionTag = QStringLiteral("SupportersSection");
    static inline const QString resourcesSectionTag = QStringLiteral("ResourcesSection");
    static inline const QString aboutSectionTag = QStringLiteral("AboutSection");
    static inline const QString footerSectionTag = QStringLiteral("FooterSection");
    static inline const QString supporterRowTag = QStringLiteral("SettingsSupporterRow");
    static inline const QString ratingRowTag = QStringLiteral("RatingRow");

    static inline const QString shareText
        = QStringLiteral("Check out Veltoro. It's a great music toolkit I think you'd really like.");
    static constexpr int supporterQueryHours = 3;

    explicit SettingsViewController(QWidget* parent = nullptr);
    // With the clock that decides when the supporters are read again.
    explicit SettingsViewController(const WallClock& clock, QWidget* parent = nullptr);
    ~SettingsViewController() override;

    // How the practice screen is pushed from the bar's "Practice" button; the application
    // sets it (the screens do not know each other). Without it there is no button.
    static void setPracticeScreenOpener(std::function<void(NavigationController*)> opener);
    // Replaces how the share sheet is shown (the ShareSheet with the text and the link);
    // empty restores it.
    static void setShareSheetPresenter(ShareSheetPresenter presenter);

    void buildForm();
    void addSettingsSection(Form& form);
    void addResourcesSection(Form& form);
    void fetchSupporters();
    void closeAction();

    // The alerts, as presented.
    Alert restoreAlert();
    Alert ratingPrompt();
    void showRestoreAlert();
    void showRatingPrompt();
    void showShareSheet();
    // Opens the store's write-review page.
    void openWriteReview();
    // Starts the feedback mail to the support mailbox.
    void composeFeedback();
    // The feedback mail's body: the application information.
    static QString applicationInformation();

    const QList<Supporter>& supporters() const { return supporters_; }
    std::optional<QDateTime> lastSupporterQueryDate() const { return lastSupporterQueryDate_; }
    // The supporters' order is drawn from this generator; tests seed it.
    void setRandomSeed(quint32 seed) { random_.seed(seed); }

    QWidget* viewForHeader(TableView* tableView, int section) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    FormSection* addRatingSection(Form& form);
    void addSupportersSection(Form& form);
    void addAboutSection(Form& form);
    void addFooterSection(Form& form);
    void openLink(const QString& address, const QString& buttonName);
    void presentAlert(const Alert& alert);

    const WallClock& clock_;
    QRandomGenerator random_;
    QList<Supporter> supporters_;
    std::optional<QDateTime> lastSupporterQueryDate_;
    QPointer<WebPageViewController> userGuide_;
};
