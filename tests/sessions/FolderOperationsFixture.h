/*
 * Gives folder-operation tests their own library on disk and in the database, with
 * SessionOperations banners and ErrorReporter texts collected as strings and analytics recorded.
 * Helpers add recordings and folders with both a row and a file or directory, and snapshot rows
 * and disk contents as sorted sets to compare. A list is opened inside a navigation controller in
 * a 390×780 window, and both run on one VirtualScheduler, so settle advances that clock by hand
 * instead of waiting. TearDown removes each hook and puts back the recorder's current folder.
 */
#pragma once

#include "SessionsTestSupport.h"
#include "audio/RecordService.h"
#include "model/DatabaseService.h"
#include "platform/ErrorReporter.h"
#include "platform/FileSystem.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/NavigationController.h"
#include "sessions/SessionOperations.h"
#include "sessions/SessionsViewController.h"
#include "support/RecordingAnalyticsProvider.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>
#include <chrono>
#include <set>

using namespace std::chrono_literals;

// A library of the test's own on disk and in the database, with the banners, error
// reports and analytics of the folder operations recorded, and a list on a navigation
// screen driven by a virtual clock.
class FolderOperationsTest : public SessionsLibraryTest {
protected:
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        SessionOperations::setBannerSinkForTesting(
            [this](const QString& title, const QString& text) { banners.push_back(title + " / " + text); });
        ErrorReporter::setListener([this](const QString&, const QString& text) { reports << text; });
        // The recorder's folder is saved here and restored in TearDown, so an operation that
        // changes it does not reach the next test.
        savedRecorderFolder_ = RecordService::shared().currentSession();
    }
    void TearDown() override
    {
        // Destroying the window takes the navigation and list parented in it, so those raw
        // pointers dangle from here on.
        window.reset();
        RecordService::shared().setCurrentSession(savedRecorderFolder_);
        SessionOperations::setWriteHookForTesting({});
        SessionOperations::setBannerSinkForTesting({});
        FileSystem::clearFailuresForTesting();
        ErrorReporter::setListener({});
        SessionsLibraryTest::TearDown();
    }

    // Uppercase UUID text without braces.
    static QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

    // The file holds a few placeholder bytes; withFile false gives a row with nothing on disk. A
    // file that cannot be opened is skipped silently, leaving the row alone.
    SessionRef addRecording(const QString& filename, const QString& path = {}, bool withFile = true)
    {
        Session session;
        session.id = newId();
        session.name = "Session";
        session.setFilename(filename);
        session.path = path;
        SessionData data;
        data.id = "data-" + session.id;
        data.percentInTune = 50;
        session.data = data;
        if (withFile) {
            QDir().mkpath(Paths::sessions() + '/' + path);
            QFile file(session.filePath());
            if (file.open(QIODevice::WriteOnly))
                file.write("audio");
        }
        return store_->add(session);
    }
    SessionRef addFolder(const QString& name, const QString& path = {})
    {
        Session session;
        session.id = newId();
        session.name = "Folder";
        session.setFilename(name);
        session.isDirectory = true;
        session.path = path;
        // The directory exists before the row is added.
        QDir().mkpath(session.filePath());
        return store_->add(session);
    }
    // A root row that is never added to the store, with a fresh id on each call.
    static SessionRef top()
    {
        auto session = std::make_shared<Session>();
        session->name = "Sessions";
        session->id = newUniqueId<Session>();
        return session;
    }

    // Every row as "path|filename", sorted.
    std::set<QString> rows() const
    {
        std::set<QString> result;
        for (const Session& row : DatabaseService::shared().realm().objects<Session>())
            result.insert(row.path + '|' + row.filename().value_or("<none>"));
        return result;
    }
    // Everything below the recordings folder, relative and sorted (folders end in "/").
    static std::set<QString> disk()
    {
        std::set<QString> result;
        const QString root = Paths::sessions();
        // Hidden and system entries count too, so nothing left behind is missed.
        QDirIterator it(
            root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Relative to the recordings folder, as "Etudes/Scales/" for a directory.
            result.insert(path.mid(root.size() + 1) + (QFileInfo(path).isDir() ? "/" : ""));
        }
        return result;
    }
    static bool onDisk(const QString& relative) { return FileSystem::exists(Paths::sessions() + '/' + relative); }

    // `folder`'s list at the root of a navigation screen in a phone-wide window.
    SessionsViewController& open(SessionRef folder, SessionsSort sort = SessionsSort::name)
    {
        // Replaces any earlier window, destroying its list.
        window = std::make_unique<QWidget>();
        window->resize(390, 780);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        list = new SessionsViewController(std::move(folder), sort, *store_);
        list->setTransitionScheduler(clock);
        list->setScheduler(clock);
        navigation = new NavigationController(list);
        navigation->setTransitionScheduler(clock);
        layout->addWidget(navigation);
        window->show();
        // The appearance transition is run by hand so the list behaves as if shown.
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        layout->activate();
        return *list;
    }
    // Lets presentations, dismissals and the table's animations finish.
    void settle()
    {
        // 400 ms of virtual time, then deferred deletions are run so dismissed controllers are
        // gone.
        clock.advance(400ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Presses the alert's button with this title and lets it go.
    void pressIn(AlertController* shown, const QString& title)
    {
        ASSERT_NE(shown, nullptr);
        // The first button with that title is clicked; FAIL and ASSERT_NE return only from this
        // helper, so the caller keeps running.
        for (QPushButton* button : shown->actionButtons()) {
            if (button->text() == title) {
                button->click();
                settle();
                return;
            }
        }
        FAIL() << "no button " << title.toStdString();
    }
    // Unlike a plain walk of events, only button_clicked events count here.
    QStringList buttonsLogged() const
    {
        QStringList names;
        for (const auto& event : analytics->events) {
            if (event.name == "button_clicked")
                names << event.parameters.value("button_name").toString();
        }
        return names;
    }

    // Installed when the fixture is built, before SetUp.
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
    VirtualScheduler clock;
    std::unique_ptr<QWidget> window;
    SessionsViewController* list = nullptr;
    NavigationController* navigation = nullptr;
    QStringList banners;
    QStringList reports;

private:
    Session savedRecorderFolder_;
};
