// The share sheet: the local activities offered for a file, what each one does and tells
// its completion, cancelling, and the sheet embedded in another screen's view.
#include "platform/gui/ShareSheet.h"

#include "platform/VirtualScheduler.h"
#include "platform/gui/ViewController.h"
#include "support/RecordingAlertPresenter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

using namespace std::chrono_literals;

namespace {

// One call of the completion handler; equality and the PrintTo below let gtest compare vectors of
// them and print mismatches.
struct Completion {
    QString type;
    bool completed;
    bool operator==(const Completion& other) const { return type == other.type && completed == other.completed; }
};

// Found by gtest through argument-dependent lookup, since it shares the anonymous namespace with
// Completion.
void PrintTo(const Completion& completion, std::ostream* out)
{
    *out << '(' << completion.type.toStdString() << ", " << completion.completed << ')';
}

class ShareSheetTest : public ::testing::Test {
protected:
    // A bare view controller fills the window and appears once without animation so it can present
    // sheets; the shared file is 4 + 70000 + 3 = 70007 bytes.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window.resize(390, 780);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        presenter = new ViewController;
        presenter->setTransitionScheduler(clock);
        layout->addWidget(presenter);
        window.show();
        presenter->beginAppearanceTransition(true, false);
        presenter->endAppearanceTransition();

        recording = folder.filePath("Take 1.wav");
        content = QByteArray("RIFF") + QByteArray(70000, '\x5a') + QByteArray("end");
        QFile file(recording);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The two hooks are static, so they are cleared after every test; choosers and openers set in
    // tests capture their locals by reference and must not outlive them.
    void TearDown() override
    {
        ShareSheet::setSaveLocationChooserForTesting({});
        ShareSheet::setFolderOpenerForTesting({});
    }

    // A sheet for the recording, shown without animation, its completions collected.
    ShareSheet* showSheet()
    {
        auto* sheet = new ShareSheet({ ShareItem::file(recording) });
        // Every sheet reports into the same vector, so a test sees the completions of all its
        // sheets in order.
        sheet->setCompletionHandler([this](const QString& type, bool completed) {
            completions.push_back({ type, completed });
        });
        sheet->showFrom(presenter, nullptr, false);
        return sheet;
    }

    // Chooses an entry by its title and lets the sheet close.
    void choose(ShareSheet* sheet, const QString& title)
    {
        // Clicks the first button with that title and advances 300 ms so the sheet finishes
        // closing; with no such button the test fails.
        for (QPushButton* button : sheet->actionButtons())
            if (button->text() == title) {
                QTest::mouseClick(button, Qt::LeftButton);
                clock.advance(300ms);
                return;
            }
        FAIL() << "no entry " << title.toStdString();
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // An unreadable file gives an empty array, which never equals content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    VirtualScheduler clock;
    QWidget window;
    ViewController* presenter = nullptr;
    QString recording;
    QByteArray content;
    std::vector<Completion> completions;
};

TEST_F(ShareSheetTest, OffersTheLocalActivitiesForAFileUnderItsName)
{
    ShareSheet* sheet = showSheet();
    ASSERT_NE(sheet->titleLabel(), nullptr);
    EXPECT_EQ(sheet->titleLabel()->text(), "Take 1.wav");
    QStringList titles;
    for (QPushButton* button : sheet->actionButtons())
        titles << button->text();
    // Cancel is a button but not an activity: four buttons, three types.
    EXPECT_EQ(titles, QStringList({ "Save a Copy…", "Copy", "Show in Folder", "Cancel" }));
    const QStringList types = sheet->activityTypes();
    EXPECT_EQ(types,
        QStringList(
            { ShareSheet::saveCopyActivityType, ShareSheet::copyActivityType, ShareSheet::showInFolderActivityType }));
    EXPECT_EQ(QSet<QString>(types.begin(), types.end()).size(), 3) << "each activity has its own type";
}

TEST_F(ShareSheetTest, SaveACopyProposesTheFileNameAndWritesTheSameBytes)
{
    // An older file at the place chosen is replaced.
    const QString target = folder.filePath("saved/copy.wav");
    // The folder exists beforehand, so only the replacement of the older file is under test.
    QDir().mkpath(folder.filePath("saved"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older and other content");
    old.close();

    QString proposed;
    // Replaces the save dialog: records the path it is offered and answers with target.
    ShareSheet::setSaveLocationChooserForTesting([&](QWidget*, const QString& path) {
        proposed = path;
        return target;
    });
    choose(showSheet(), "Save a Copy…");
    EXPECT_EQ(QFileInfo(proposed).fileName(), "Take 1.wav");
    EXPECT_EQ(read(target), content) << "byte for byte";
    EXPECT_EQ(read(recording), content) << "the original stays";
    EXPECT_EQ(completions, std::vector<Completion>({ { ShareSheet::saveCopyActivityType, true } }));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(ShareSheetTest, SaveACopyThatIsCancelledOrFailsDoesNotComplete)
{
    RecordingAlertPresenter alerts;
    // Cancelled in the dialog: no copy, no message.
    ShareSheet::setSaveLocationChooserForTesting([](QWidget*, const QString&) { return QString(); });
    // The chooser's empty answer above is how a cancelled dialog is reported.
    choose(showSheet(), "Save a Copy…");
    EXPECT_TRUE(alerts.alerts.empty());

    // A directory where the copy should go: it stays, and the user is told why.
    const QString directory = folder.filePath("a folder");
    QDir().mkpath(directory);
    // A file inside it, so the check below also shows the directory was not emptied.
    QFile(directory + "/inside").open(QIODevice::WriteOnly);
    ShareSheet::setSaveLocationChooserForTesting([&](QWidget*, const QString&) { return directory; });
    choose(showSheet(), "Save a Copy…");
    EXPECT_TRUE(QFileInfo(directory).isDir());
    EXPECT_TRUE(QFileInfo::exists(directory + "/inside"));
    // One alert so far: the cancelled save showed none.
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].title, "Unable to Save a Copy");
    EXPECT_TRUE(alerts.alerts[0].message.contains(directory)) << alerts.alerts[0].message.toStdString();

    // The shared file gone meanwhile.
    QFile::remove(recording);
    // A fresh target, so only the missing source can fail.
    ShareSheet::setSaveLocationChooserForTesting([&](QWidget*, const QString&) { return folder.filePath("x.wav"); });
    choose(showSheet(), "Save a Copy…");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("x.wav")));
    EXPECT_EQ(alerts.alerts.size(), 2u);

    // All three attempts completed false, the cancelled one included.
    EXPECT_EQ(completions,
        std::vector<Completion>({ { ShareSheet::saveCopyActivityType, false },
            { ShareSheet::saveCopyActivityType, false }, { ShareSheet::saveCopyActivityType, false } }));
}

TEST_F(ShareSheetTest, CopyPutsTheFileOnTheClipboardAsAnAddressAndItsPath)
{
    // Seeds the clipboard with other text so a sheet that copied nothing could not pass.
    QGuiApplication::clipboard()->setText("before");
    choose(showSheet(), "Copy");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // One file URL, and the plain path as text.
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls()[0], QUrl::fromLocalFile(recording));
    EXPECT_EQ(data->text(), recording);
    EXPECT_EQ(completions, std::vector<Completion>({ { ShareSheet::copyActivityType, true } }));
}

TEST_F(ShareSheetTest, ShowInFolderOpensTheContainingFolder)
{
    QStringList opened;
    bool answer = true;
    // The opener gets the path to open and returns whether that worked; its answer becomes the
    // completion's flag.
    ShareSheet::setFolderOpenerForTesting([&](const QString& path) {
        opened << path;
        return answer;
    });
    choose(showSheet(), "Show in Folder");
    answer = false; // no file manager
    choose(showSheet(), "Show in Folder");
    // The containing folder is opened both times, not the file itself.
    EXPECT_EQ(opened, QStringList({ QFileInfo(recording).absolutePath(), QFileInfo(recording).absolutePath() }));
    EXPECT_EQ(completions,
        std::vector<Completion>(
            { { ShareSheet::showInFolderActivityType, true }, { ShareSheet::showInFolderActivityType, false } }));
}

TEST_F(ShareSheetTest, CancellingAndAClickBesideItCompleteNothing)
{
    choose(showSheet(), "Cancel");
    ShareSheet* sheet = showSheet();
    // (195, 40) is near the top centre of the 390-wide sheet, beside its panel, and dismisses it
    // like Cancel.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(195, 40));
    clock.advance(300ms);
    // Neither way names an activity: the type is a null QString and completed is false.
    EXPECT_EQ(completions, std::vector<Completion>({ { QString(), false }, { QString(), false } }));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(ShareSheetTest, EmbeddedFillsItsContainerHasNoCancelAndStaysAfterAnActivity)
{
    QWidget container;
    container.resize(360, 400);
    auto* layout = new QVBoxLayout(&container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new ShareSheet({ ShareItem::file(recording) });
    // Embedded: laid out in the container rather than presented, so no presenter and no clock are
    // involved.
    sheet->setEmbedded(true);
    sheet->setCompletionHandler([this](const QString& type, bool completed) {
        completions.push_back({ type, completed });
    });
    layout->addWidget(sheet);
    container.show();
    // Lets the layout run before geometry is read.
    QApplication::processEvents();

    EXPECT_EQ(sheet->panel()->geometry(), sheet->rect());
    EXPECT_FALSE(sheet->actionButtons().last()->isVisible()) << "the screen has its own close";
    EXPECT_TRUE(sheet->actionButtons().first()->isVisible());
    int opened = 0;
    // Counts each call and always answers true.
    ShareSheet::setFolderOpenerForTesting([&](const QString&) { return ++opened > 0; });
    // Index 2 is Show in Folder in the button order the first test checks; clicked twice with no
    // clock advanced in between.
    QTest::mouseClick(sheet->actionButtons()[2], Qt::LeftButton);
    QTest::mouseClick(sheet->actionButtons()[2], Qt::LeftButton);
    EXPECT_EQ(opened, 2) << "runs at once, and again";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(completions.size(), 2u);
}

} // namespace
