// The settings main form: its rows, icons and headers with every address set and with
// none, the restore alert and the rating prompt, the process-wide decimal-row set-up, and
// what each appearance does (the rating asked again, the supporters read at most every
// three hours, the page view).
#include "SettingsFormFixture.h"
#include "platform/BuildInfo.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/ButtonRow.h"
#include "platform/gui/Form.h"
#include "platform/gui/TableView.h"
#include "platform/gui/ThemeManager.h"
#include "platform/gui/WebPageViewController.h"
#include "settings/SettingsAboutRow.h"
#include "settings/SettingsFooterRow.h"
#include "settings/SettingsRatingCell.h"
#include "settings/SettingsSupporterRow.h"
#include "support/Eventually.h"
#include "support/FakeXdgEmail.h"
#include "ui/RotatingButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBrowser>

namespace {

// One form section as the tests see it: its tag and the names of its rows in display order,
// compared field by field against an expected list.
struct ShownSection {
    QString tag;
    QStringList rows; // titles of the shown rows; custom rows by their kind
};

// Custom rows have no useful title, so they are recognised by class through dynamic_cast and given
// a fixed kind name; every other row is named by its title.
QString rowName(FormRow* row)
{
    if (dynamic_cast<SettingsSupporterRow*>(row))
        return "supporters";
    if (dynamic_cast<SettingsAboutRow*>(row))
        return "about";
    if (dynamic_cast<SettingsFooterRow*>(row))
        return "footer";
    return row->title();
}

class SettingsViewControllerTest : public SettingsFormTest {
protected:
    // Walks the sections in form order and each section's rows in order, so comparing the result
    // checks the order as well as which rows are present.
    QList<ShownSection> shownSections() const
    {
        QList<ShownSection> sections;
        for (FormSection* section : screen->form()->sections()) {
            ShownSection shown { section->tag(), {} };
            for (FormRow* row : section->rows())
                shown.rows << rowName(row);
            sections << shown;
        }
        return sections;
    }

    // "none", "rule" or "rule+Title" for the header of each shown section.
    QStringList headers() const
    {
        QStringList kinds;
        // Asks the screen for the header of each section index in turn; the returned widget goes
        // into a unique_ptr, so it is destroyed once it has been inspected.
        for (int index = 0; index < screen->form()->sections().size(); ++index) {
            std::unique_ptr<QWidget> header(screen->viewForHeader(screen->tableView(), index));
            if (!header) {
                kinds << "none";
                continue;
            }
            // A rule widget starts the kind as "rule"; a title label then appends "+Title". A
            // header with a title and no rule would read "+Title", and one with neither reads as
            // an empty string rather than "none".
            QString kind = header->findChild<QWidget*>("settingsHeaderRule") ? "rule" : "";
            if (auto* title = header->findChild<QLabel*>("settingsHeaderTitle"))
                kind += "+" + title->text();
            kinds << kind;
        }
        return kinds;
    }

    // Returns the cell of the first about row in the form, or null when there is none; callers
    // guard against null with ASSERT_NE before using it.
    SettingsAboutCell* aboutCell() const
    {
        for (FormRow* row : screen->form()->allRows())
            if (auto* about = dynamic_cast<SettingsAboutRow*>(row))
                return about->cell();
        return nullptr;
    }

    AlertController* shownAlert()
    {
        // Settles first so that the presentation has finished. The result is null when nothing is
        // presented or when the presented screen is not an alert.
        settle();
        return dynamic_cast<AlertController*>(screen->presentedViewController());
    }
    void choose(AlertController* alert, const QString& title)
    {
        // Clicks every action button whose text matches the title. A title that matches no button
        // clicks nothing, and the test then fails on what follows rather than here.
        for (QPushButton* button : alert->actionButtons())
            if (button->text() == title)
                button->click();
        // Settles after the click so that the dismissal and the action's handler have run before
        // the caller checks their effects.
        settle();
    }
};

// The rows of the first section in display order. Both layout tests expect exactly these rows,
// with and without the link addresses set.
const QStringList settingsRows { "Tuner", "Tone Generator", "Metronome", "Sessions & Recordings", "Voice Shortcuts",
    "Audio Input & Output", "Style", "Restore Default Settings" };

TEST_F(SettingsViewControllerTest, EveryAddressSetShowsEveryRowWithItsIconAndHeader)
{
    setLinks(true);
    openForm();
    const QList<ShownSection> sections = shownSections();
    // An ASSERT rather than an EXPECT, so that the indexed loop below never reads past the end of
    // the list.
    ASSERT_EQ(sections.size(), 6);
    const QList<ShownSection> expected {
        { SettingsViewController::settingsSectionTag, settingsRows },
        { SettingsViewController::ratingSectionTag, { "Please Rate Veltoro" } },
        { SettingsViewController::supportersSectionTag, { "supporters" } },
        { SettingsViewController::resourcesSectionTag,
            { "User Guide", "Have Questions? Contact us.", "More apps by us, Kestrelgrove" } },
        { SettingsViewController::aboutSectionTag, { "about" } },
        { SettingsViewController::footerSectionTag, { "footer" } },
    };
    for (int index = 0; index < expected.size(); ++index) {
        // Tags each failure with the section index, since the same checks run once per section.
        SCOPED_TRACE(index);
        EXPECT_EQ(sections[index].tag, expected[index].tag);
        EXPECT_EQ(sections[index].rows, expected[index].rows);
    }
    // The first section and the about section have no header. The resources section is the only
    // one with a titled header; the other sections show just a rule.
    EXPECT_EQ(headers(), QStringList({ "none", "rule", "rule", "rule+Resources", "none", "rule" }));

    // Every button row shows its icon, and every sub-form row opens its own screen.
    const QMap<QString, QString> screens { { "Tuner", "SettingsTunerViewController" },
        { "Tone Generator", "SettingsToneGeneratorViewController" }, { "Metronome", "SettingsMetronomeViewController" },
        { "Sessions & Recordings", "SettingsSessionsViewController" },
        { "Voice Shortcuts", "ShortcutSettingsViewController" },
        { "Audio Input & Output", "SettingsInputViewController" }, { "Style", "SettingsStyleViewController" } };
    // Checks every button row for an icon and an enabled state. Rows named in the map must also
    // push their own screen, which is identified by its meta-object class name.
    for (FormRow* row : screen->form()->allRows()) {
        auto* button = dynamic_cast<ButtonRow*>(row);
        if (!button)
            continue;
        SCOPED_TRACE(row->title().toStdString());
        ASSERT_TRUE(button->cell()->hasImageView());
        EXPECT_FALSE(button->cell()->imageView()->pixmap().isNull());
        EXPECT_FALSE(row->isDisabled());
        // The rating, resources and restore rows are not in the map, so they are checked only for
        // their icon and enabled state.
        if (!screens.contains(row->title()))
            continue;
        row->didSelect();
        settle();
        ViewController* pushed = navigation->topViewController();
        ASSERT_NE(pushed, screen);
        EXPECT_EQ(QString(pushed->metaObject()->className()), screens.value(row->title()));
        // Pops without animation and settles, so that the form is back on top before the next row
        // is selected.
        navigation->popViewController(false);
        settle();
    }

    SettingsAboutCell* about = aboutCell();
    ASSERT_NE(about, nullptr);
    // With every address set, all five about-card buttons must be visible; a failure names the
    // button by its object name.
    for (QWidget* button : { static_cast<QWidget*>(about->rateButton), static_cast<QWidget*>(about->friendButton),
             static_cast<QWidget*>(about->instagramButton), static_cast<QWidget*>(about->facebookButton),
             static_cast<QWidget*>(about->twitterButton) })
        EXPECT_FALSE(button->isHidden()) << button->objectName().toStdString();
    // The supporters row is found by its tag, because its title is not used to identify it.
    auto* supporters = screen->form()->rowBy<SettingsSupporterRow>(SettingsViewController::supporterRowTag);
    ASSERT_NE(supporters, nullptr);
    EXPECT_FALSE(supporters->cell()->button->isHidden());
}

TEST_F(SettingsViewControllerTest, WithoutAddressesTheirRowsButtonsAndSectionsGo)
{
    // Opened without setLinks, so the rating and resources sections, which need addresses, are
    // expected to be gone.
    openForm();
    const QList<ShownSection> sections = shownSections();
    QStringList tags;
    for (const ShownSection& section : sections)
        tags << section.tag;
    EXPECT_EQ(tags,
        QStringList({ SettingsViewController::settingsSectionTag, SettingsViewController::supportersSectionTag,
            SettingsViewController::aboutSectionTag, SettingsViewController::footerSectionTag }));
    EXPECT_EQ(sections.first().rows, settingsRows);
    // The about card loses its header by its tag, wherever it stands now.
    EXPECT_EQ(headers(), QStringList({ "none", "rule", "none", "rule" }));

    SettingsAboutCell* about = aboutCell();
    ASSERT_NE(about, nullptr);
    // With no addresses, all five about-card buttons are hidden.
    for (QWidget* button : { static_cast<QWidget*>(about->rateButton), static_cast<QWidget*>(about->friendButton),
             static_cast<QWidget*>(about->instagramButton), static_cast<QWidget*>(about->facebookButton),
             static_cast<QWidget*>(about->twitterButton) })
        EXPECT_TRUE(button->isHidden()) << button->objectName().toStdString();
    auto* supporters = screen->form()->rowBy<SettingsSupporterRow>(SettingsViewController::supporterRowTag);
    ASSERT_NE(supporters, nullptr);
    EXPECT_TRUE(supporters->cell()->button->isHidden());
    // The supporters section keeps its header label even though its button is hidden.
    EXPECT_FALSE(supporters->cell()->headerLabel->isHidden());

    // Nothing is opened by the buttons whose addresses are missing.
    screen->showShareSheet();
    about->instagramAction();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SettingsViewControllerTest, TheAboutCardsSubtitleShowsOnlyWithAButton)
{
    const struct {
        const char* name;
        QStringList addresses; // the keys set; the others are removed
        bool subtitle;
    } cases[] = {
        { "no address", {}, false },
        { "a share link that is no web address", { ExternalLinks::shareLinkKey }, false },
        { "the rating only", { ExternalLinks::writeReviewKey }, true },
        { "one social page", { ExternalLinks::twitterKey }, true },
        { "every address", { "all" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the "all" case sets every link. The other cases start from setLinks(false) and then
        // set just the listed keys.
        setLinks(c.addresses == QStringList { "all" });
        for (const QString& key : c.addresses)
            if (key != "all")
                UserDefaults::standard().setString(
                    key, key == ExternalLinks::shareLinkKey ? "not an address" : "https://example.org/" + key);
        openForm();
        SettingsAboutCell* about = aboutCell();
        ASSERT_NE(about, nullptr);
        EXPECT_FALSE(about->titleLabel->isHidden());
        // The subtitle must show exactly when the case expects it. For example, "the rating only"
        // expects it shown, but a share link that is not a web address counts as no button, so the
        // subtitle stays hidden.
        EXPECT_EQ(!about->subtitleLabel->isHidden(), c.subtitle);
        // The subtitle has text even when it is hidden, so only its visibility tells the cases
        // apart.
        EXPECT_FALSE(about->subtitleLabel->text().isEmpty());
    }
}

TEST_F(SettingsViewControllerTest, RestoreAlertResetsOnlyWhenConfirmed)
{
    openForm();
    // Cleared after opening the form, so that only the events raised by the alert are compared.
    analytics->clear();
    Settings& settings = Settings::shared();
    // Non-default values, so that a reset and a no-op can be told apart afterwards.
    settings.referenceA.setValue(443.0f);
    settings.tuningWidth.setValue(2);

    // Cancelled: nothing changes.
    screen->showRestoreAlert();
    AlertController* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alert().title, "Restore Defaults?");
    EXPECT_EQ(alert->alert().message, "Restore tuner, metronome, and other default settings.");
    // Exactly two actions, in this order: the default-styled Restore first, then Cancel.
    ASSERT_EQ(alert->alert().actions.size(), 2u);
    EXPECT_EQ(alert->alert().actions[0].title, "Restore");
    EXPECT_EQ(alert->alert().actions[0].style, Alert::ActionStyle::Default);
    EXPECT_EQ(alert->alert().actions[1].title, "Cancel");
    EXPECT_EQ(alert->alert().actions[1].style, Alert::ActionStyle::Cancel);
    choose(alert, "Cancel");
    EXPECT_EQ(settings.referenceA.value(), 443.0f);
    EXPECT_EQ(settings.tuningWidth.value(), 2);
    EXPECT_EQ(
        eventNames(), QStringList({ "button_clicked:Restore Defaults", "button_clicked:Restore Defaults Cancel" }));

    // Confirmed: the settings store is back at its defaults.
    analytics->clear();
    screen->showRestoreAlert();
    alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    choose(alert, "Restore");
    EXPECT_EQ(settings.referenceA.value(), 440.0f);
    // Only required to differ from the value set above, since the test does not fix tuningWidth's
    // default.
    EXPECT_NE(settings.tuningWidth.value(), 2);
    EXPECT_EQ(
        eventNames(), QStringList({ "button_clicked:Restore Defaults", "button_clicked:Restore Defaults Confirm" }));
}

// The defaults include the light theme: restoring them from the dark one shows the light
// theme at once, not after the next switch.
TEST_F(SettingsViewControllerTest, RestoringTheDefaultsShowsTheRestoredThemeAtOnce)
{
    Settings& settings = Settings::shared();
    // The theme is process-wide, so the current choice is saved here and switched back at the end.
    const bool light = settings.bInvertColors;
    // Starts from the dark theme, so that restoring the defaults has to change it.
    VeltoroThemeManager::switchTheme(false, settings);
    openForm();
    // Most of the form is its rows' background.
    const auto shareOfRowBackground = [this] {
        // Lets pending repaints run before the grab, so the image shows the current theme.
        QCoreApplication::processEvents();
        const QImage shot = screen->tableView()->viewport()->grab().toImage();
        // If the theme has no such colour, an invalid QColor is used for the comparison.
        const QColor row = ThemeManager::shared().color("TableView.cellBackgroundColor").value_or(QColor());
        int matching = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                matching += shot.pixelColor(x, y) == row;
        return double(matching) / ((shot.height() / 4) * (shot.width() / 4));
    };

    screen->showRestoreAlert();
    choose(shownAlert(), "Cancel");
    // Cancelling leaves the dark theme in place.
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalDark");

    screen->showRestoreAlert();
    choose(shownAlert(), "Restore");
    EXPECT_TRUE(settings.bInvertColors);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalLight");
    EXPECT_EQ(ThemeManager::shared().color("TableView.cellBackgroundColor"), QColor(Qt::white));
    // The rows must already be painted white right after the restore, without a further theme
    // switch.
    EXPECT_GT(shareOfRowBackground(), 0.5);
    VeltoroThemeManager::switchTheme(false, settings);
    EXPECT_GT(shareOfRowBackground(), 0.5) << "and the dark theme again after a switch";
    // Puts back the theme saved at the start of the test.
    VeltoroThemeManager::switchTheme(light, settings);
}

TEST_F(SettingsViewControllerTest, RatingPromptConfirmedOpensTheWriteReviewPage)
{
    setLinks(true);
    openForm();
    analytics->clear();
    aboutCell()->rateAction();
    AlertController* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alert().title, "Loving Veltoro?");
    EXPECT_EQ(alert->alert().message, "Rate us highly! It really helps.");
    // Nothing is opened until the prompt is confirmed.
    EXPECT_TRUE(opened.isEmpty());
    choose(alert, "Ok!");
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Love Veltoro", "button_clicked:Love Veltoro Confirm" }));
    // The write-review address is the one setLinks set, so it ends in the key's name.
    EXPECT_EQ(opened, QList<QUrl>({ QUrl("https://example.org/writeReview") }));

    // Declined: logged, nothing opened.
    analytics->clear();
    opened.clear();
    // The prompt can also be shown from the screen itself, and it logs the same opening event.
    screen->showRatingPrompt();
    alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    choose(alert, "No thanks.");
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Love Veltoro", "button_clicked:Love Veltoro Cancel" }));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SettingsViewControllerTest, SocialButtonsAndShareSheetOpenTheirAddresses)
{
    setLinks(true);
    QString sharedText;
    QUrl sharedLink;
    // Replaces the share sheet with a lambda that captures the text and link it would have shown.
    SettingsViewController::setShareSheetPresenter([&](ViewController*, const QString& text, const QUrl& link) {
        sharedText = text;
        sharedLink = link;
    });
    openForm();
    analytics->clear();
    SettingsAboutCell* about = aboutCell();
    about->instagramButton->click();
    about->facebookButton->click();
    about->twitterButton->click();
    about->friendButton->click();
    // The friend button goes through the share sheet, not through the opener, so only the three
    // social addresses are recorded here, in click order.
    EXPECT_EQ(opened,
        QList<QUrl>({ QUrl("https://example.org/instagram"), QUrl("https://example.org/facebook"),
            QUrl("https://example.org/twitter") }));
    EXPECT_EQ(sharedText, SettingsViewController::shareText);
    EXPECT_EQ(sharedLink, QUrl("https://example.org/shareLink"));
    EXPECT_EQ(eventNames(),
        QStringList({ "button_clicked:Instagram", "button_clicked:Facebook", "button_clicked:Twitter",
            "button_clicked:Tell a friend" }));
}

TEST_F(SettingsViewControllerTest, ResourcesOpenTheGuideTheMailAndTheStore)
{
    setLinks(true);
    // Writes a local guide page into the fixture's folder; the User Guide row below is expected to
    // display its text.
    QFile guide(root.filePath("guide.html"));
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write("<h1>Tuning up</h1>");
    guide.close();
    FakeXdgEmail xdgEmail;
    // Records the calls the mail action makes through xdg-email, instead of starting a desktop
    // mail client.
    xdgEmail.install();
    openForm();
    analytics->clear();
    auto row = [this](const QString& title) {
        for (FormRow* candidate : screen->form()->allRows())
            if (candidate->title() == title)
                return candidate;
        // The cast gives both returns the same type, so the lambda's return type can be deduced;
        // null means no row has that title.
        return static_cast<FormRow*>(nullptr);
    };

    // A local guide is shown in the settings tab's own navigation screen; coming back
    // shows the settings page again.
    row("User Guide")->didSelect();
    settle();
    auto* page = dynamic_cast<WebPageViewController*>(navigation->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(NavigationItem::of(page)->title(), "User Guide");
    EXPECT_TRUE(page->textBrowser()->toPlainText().contains("Tuning up"));
    navigation->popViewController(false);
    settle();

    // The feedback mail goes to the support mailbox with the application's information.
    row("Have Questions? Contact us.")->didSelect();
    // Exactly one call is expected. Its last argument is the recipient, and the argument after
    // "--body" must contain the build version.
    const QList<QStringList> calls = xdgEmail.waitForCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().last(), "supportMailbox@example.org");
    const int body = int(calls.first().indexOf("--body"));
    ASSERT_GE(body, 0);
    EXPECT_TRUE(calls.first().at(body + 1).contains(QString::fromLatin1(BuildInfo::version)));

    row("More apps by us, Kestrelgrove")->didSelect();
    EXPECT_EQ(opened, QList<QUrl>({ QUrl("https://example.org/developerPage") }));
    // Each resource logs its click and then its page view. Popping back from the guide logs the
    // Settings page view between them.
    EXPECT_EQ(eventNames(),
        QStringList({ "button_clicked:User Guide", "page_viewed:User Guide", "page_viewed:Settings",
            "button_clicked:Feedback", "page_viewed:Feedback", "button_clicked:More Apps", "page_viewed:More Apps" }));

    // A web guide goes to the desktop's browser instead.
    UserDefaults::standard().setString(ExternalLinks::userGuideKey, "https://example.org/guide");
    row("User Guide")->didSelect();
    settle();
    EXPECT_EQ(opened.last(), QUrl("https://example.org/guide"));
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(SettingsViewControllerTest, DecimalRowsMadeLaterInAnyFormGetTheBorderedField)
{
    openForm();
    // A separate form built after the settings form was opened. It checks that the decimal-row
    // set-up holds process-wide, for rows made later in any form.
    Form other;
    auto* section = new FormSection;
    auto* decimal = new DecimalRow;
    section->append(decimal);
    other.append(section);
    DecimalCell* cell = decimal->cell();
    EXPECT_EQ(cell->textField()->textMargins().right(), 8);
    EXPECT_EQ(cell->titlePercentage(), 0.7);
    EXPECT_TRUE(cell->textField()->styleSheet().contains("border: 1px solid"));
}

// Answers every request with one rating count and counts the requests.
class RatingServer : public QTcpServer {
public:
    // Listens on localhost on a free port. Each connection is answered once a read contains the
    // end of the request headers: the server counts the request, sends one fixed JSON body with
    // its length, and closes the connection.
    RatingServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    // A rating count of 1, which the row shows as "1 ratings. Add yours to help.".
                    const QByteArray body = R"({"results":[{"userRatingCountForCurrentVersion":1}]})";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                        + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    int requests = 0;
};

TEST_F(SettingsViewControllerTest, EachAppearanceAsksForTheRatingAgainAndLogsThePageAfterTheSupporters)
{
    RatingServer server;
    // Points the rating lookup at this server's port, so no outside service is asked.
    ratingLookup = QStringLiteral("http://127.0.0.1:%1/lookup?id=1").arg(server.serverPort());
    setLinks(true);
    writeSupporters(R"([{"name":"Alto"},{"name":"Bass"}])");

    // What the screen knew when its page view was logged.
    struct Snoop : AnalyticsProvider {
        // Points at the fixture's screen pointer rather than a screen, so it reads whichever
        // screen exists when the event arrives, and skips the event while the pointer is null.
        SettingsViewController** screen;
        // Stays -1 until a page view has been seen.
        qsizetype supportersAtPageView = -1;
        void logEvent(const QString& name, const QVariantMap&) override
        {
            if (name == "page_viewed" && *screen)
                supportersAtPageView = (*screen)->supporters().size();
        }
        void setUserProperty(const QString&, const QString&) override { }
    };
    auto snoop = std::make_shared<Snoop>();
    snoop->screen = &screen;
    AnalyticsClient::shared().addProvider(snoop);

    openForm();
    // Two means both supporters had been read before the page view was logged.
    EXPECT_EQ(snoop->supportersAtPageView, 2);
    auto* rating = screen->form()->rowBy<ButtonRow>(SettingsViewController::ratingRowTag);
    ASSERT_NE(rating, nullptr);
    ASSERT_EVENTUALLY_EQ(rating->cell()->detailTextLabel()->text(), QString("1 ratings. Add yours to help."), 60000);

    // Each appearance must send a new request, so the count is taken before the next appearance to
    // compare against.
    const int requestsBefore = server.requests;
    EXPECT_GE(requestsBefore, 1);
    disappear();
    appear();
    ASSERT_EVENTUALLY(server.requests > requestsBefore, 60000);
    // One page view for each of the two appearances.
    EXPECT_EQ(eventNames().filter("page_viewed").size(), 2);
    AnalyticsClient::shared().removeProvider(snoop.get());
}

TEST_F(SettingsViewControllerTest, SupportersAreReadAtMostEveryThreeHours)
{
    // A failed read (no file yet) also starts the wait.
    openForm();
    // With no supporters file yet, the read fails and the list is empty.
    EXPECT_TRUE(screen->supporters().isEmpty());
    writeSupporters(R"([{"name":"Alto"},{"name":"Bass"},{"name":"Cello"},{"imageURL":"x/logo.png"}])");

    const struct {
        qint64 minutesLater;
        qsizetype expected;
    } steps[] = { { 0, 0 }, { 179, 0 }, { 180, 4 } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.minutesLater);
        clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 0)).addSecs(step.minutesLater * 60));
        disappear();
        appear();
        EXPECT_EQ(screen->supporters().size(), step.expected);
    }

    // A new file within the next three hours is not read.
    writeSupporters(R"([{"name":"Drums"}])");
    // Advances 2 h 59 min past the read at 180 minutes, one minute short of the next allowed read,
    // so the new one-record file is ignored.
    clock.advance(qint64(2) * 3600 * 1000 + 59 * 60 * 1000);
    disappear();
    appear();
    EXPECT_EQ(screen->supporters().size(), 4);

    // The record without a text name is kept, without a name; the list is a permutation.
    QStringList names;
    for (const Supporter& supporter : screen->supporters())
        names << supporter.name.value_or("-");
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(sorted, QStringList({ "-", "Alto", "Bass", "Cello" }));
}

TEST_F(SettingsViewControllerTest, TheSupportersOrderIsDrawnAnewEachRead)
{
    QByteArray json = "[";
    for (int index = 0; index < 12; ++index)
        json += (index ? "," : "") + QByteArray(R"({"name":"S)") + QByteArray::number(index) + "\"}";
    json += "]";
    writeSupporters(json);
    openForm();
    const QList<Supporter> first = screen->supporters();
    // Exactly three hours, the shortest wait after which the next appearance reads the file again.
    clock.advance(qint64(3) * 3600 * 1000);
    disappear();
    appear();
    const QList<Supporter> second = screen->supporters();
    ASSERT_EQ(first.size(), 12);
    ASSERT_EQ(second.size(), 12);
    // If each read draws a uniform order, two reads of 12 records match with a chance of 1 in 12!
    // = 479,001,600.
    EXPECT_NE(first, second);
}

} // namespace

// The footer's looping picture plays only while it can be seen: out of view, on a hidden
// tab or under another screen it is paused, so the form at rest does not wake the
// application for frames nobody sees.
TEST_F(SettingsViewControllerTest, TheFootersPicturePlaysOnlyWhileInView)
{
    openForm();
    settle();
    SettingsFooterCell* footer = nullptr;
    // Keeps the cell of the last footer row found.
    for (FormRow* row : screen->form()->allRows())
        if (auto* footerRow = dynamic_cast<SettingsFooterRow*>(row))
            footer = footerRow->cell();
    ASSERT_NE(footer, nullptr);
    QMovie* movie = footer->bassImageView->movie();
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->isValid());
    TableView* table = screen->tableView();
    // The table must be able to scroll, so that the footer starts out of view.
    ASSERT_GT(table->verticalScrollBar()->maximum(), 0) << "the footer starts below the window's edge";
    EXPECT_FALSE(footer->isVisible());
    EXPECT_NE(movie->state(), QMovie::Running);

    // Scrolling to the bottom shows the footer, and the movie must be running at once, with no
    // settle in between.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    ASSERT_TRUE(footer->isVisible());
    EXPECT_EQ(movie->state(), QMovie::Running);

    // The whole screen out of sight (another tab), then back.
    navigation->hide();
    EXPECT_EQ(movie->state(), QMovie::Paused);
    navigation->show();
    EXPECT_EQ(movie->state(), QMovie::Running);

    // Another screen pushed over the form, then popped.
    navigation->pushViewController(new ViewController, false);
    settle();
    EXPECT_EQ(movie->state(), QMovie::Paused);
    navigation->popViewController(false);
    settle();
    EXPECT_EQ(movie->state(), QMovie::Running);

    // Scrolled back to the top: out of view again.
    table->verticalScrollBar()->setValue(0);
    EXPECT_EQ(movie->state(), QMovie::Paused);
}
