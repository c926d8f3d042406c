#include "audio/RecordService.h"

#include "audio/FragmentedM4a.h"
#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "audio/RecordServiceEnvironment.h"
#include "audio/ReverbFilter.h"
#include "audio/TakeJournal.h"
#include "model/Formatting.h"
#include "model/MigrationService.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/FilesInProgress.h"
#include "platform/HostClock.h"
#include "platform/LibraryLock.h"
#include "platform/MonoAudioFileDecoder.h"
#include "platform/RecordingsAccess.h"
#include "support/AudioFileProbe.h"
#include "support/AudioServiceFixture.h"
#include "support/ChildTestRun.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/SettledAudio.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

const QDateTime origin = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

// A reading as the patch sends it on "tuningDataFromPd": cents, volume, note, and two unused values.
std::vector<float> tuningList(float note, float cents = 1.0f, float volume = 0.5f)
{
    return { cents, volume, note, 0, 0 };
}

// Holds a take's writer back before each piece it writes, as a slow disk would, until it
// is let go. A writer held for a minute is let go by itself, so that a stop that waits for
// it shows as such instead of hanging.
class WriterGate {
public:
    void pass()
    {
        std::unique_lock lock(mutex_);
        if (!opened_.wait_for(lock, std::chrono::seconds(60), [this] { return !held_; })) {
            waitedOut_ = true;
            held_ = false;
        }
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        opened_.notify_all();
    }
    bool waitedOut()
    {
        std::lock_guard lock(mutex_);
        return waitedOut_;
    }
    std::function<void()> hook()
    {
        return [this] { pass(); };
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool held_ = true;
    bool waitedOut_ = false;
};

// A clock the test moves by hand.
struct FakeClock {
    QDateTime now = origin;
    void at(double seconds) { now = origin.addMSecs(std::llround(seconds * 1000)); }
    std::function<QDateTime()> function()
    {
        return [this] { return now; };
    }
};

// ---------------------------------------------------------------------------
// Note events

struct Reading {
    double seconds;
    float note;
};
struct SegmentationCase {
    const char* name;
    std::vector<Reading> readings;
    std::map<qint64, std::vector<size_t>> eventSizes; // per note, the readings of each filed event
    size_t openEventSize;
};

void PrintTo(const SegmentationCase& c, std::ostream* os) { *os << c.name; }

class RecordServiceSegmentationTest : public ::testing::TestWithParam<SegmentationCase> {
protected:
    RecordServiceEnvironment environment;
};

TEST_P(RecordServiceSegmentationTest, FilesNoteEvents)
{
    const SegmentationCase& c = GetParam();
    FakeClock clock;
    RecordService service;
    service.setClock(clock.function());
    service.startListening();
    for (const Reading& reading : c.readings) {
        clock.at(reading.seconds);
        service.receiveList(tuningList(reading.note), patch::tuner::tuningData);
    }
    const auto& history = service.currentSessionHistory();
    ASSERT_TRUE(history.has_value());
    std::map<qint64, std::vector<size_t>> sizes;
    for (const auto& [note, events] : history->allNoteHistory) {
        for (const auto& event : events)
            sizes[note].push_back(event.size());
    }
    EXPECT_EQ(sizes, c.eventSizes);
    EXPECT_EQ(history->currentNoteHistory.size(), c.openEventSize);
    EXPECT_EQ(service.previousMidiNote(), static_cast<qint64>(c.readings.back().note));
    PdDispatcher::shared().removeAllListeners(&service);
}

INSTANTIATE_TEST_SUITE_P(Readings, RecordServiceSegmentationTest,
    ::testing::Values(SegmentationCase { "NoteChangeFilesTheEvent",
                          { { 0, 69 }, { 0.05, 69 }, { 0.15, 69 }, { 0.2, 70 } }, { { 69, { 3 } } }, 1 },
        SegmentationCase { "GapOverTwoTenthsSplits", { { 0, 69 }, { 0.25, 69 } }, {}, 1 },
        SegmentationCase {
            "GapOfTwoTenthsDoesNotSplit", { { 0, 69 }, { 0.2, 69 }, { 0.3, 70 } }, { { 69, { 2 } } }, 1 },
        SegmentationCase { "EventOfNineHundredthsDropped", { { 0, 69 }, { 0.09, 69 }, { 0.1, 70 } }, {}, 1 },
        SegmentationCase { "EventOfOneTenthKept", { { 0, 69 }, { 0.1, 69 }, { 0.2, 70 } }, { { 69, { 2 } } }, 1 },
        SegmentationCase { "SplitEventsBothFiled", { { 0, 69 }, { 0.15, 69 }, { 0.4, 69 }, { 0.55, 69 }, { 0.6, 70 } },
            { { 69, { 2, 2 } } }, 1 },
        SegmentationCase {
            "FractionalNoteTruncated", { { 0, 69.9f }, { 0.1, 69.2f }, { 0.2, 70 } }, { { 69, { 2 } } }, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordServiceReadings, MalformedReadingsChangeNothing)
{
    RecordServiceEnvironment environment;
    FakeClock clock;
    RecordService service;
    service.setClock(clock.function());
    service.startListening();
    service.receiveList(tuningList(69), patch::tuner::tuningData);
    const std::vector<std::vector<float>> malformed {
        tuningList(0),
        tuningList(-3),
        tuningList(nan),
        tuningList(inf),
        tuningList(1e30f),
        tuningList(70, nan),
        tuningList(70, 1, inf),
        tuningList(70, inf),
        { 1, 0.5f, 70, 0 },
        { 1, 0.5f, 70, 0, 0, 0 },
    };
    for (const auto& list : malformed) {
        clock.at(clock.now.toMSecsSinceEpoch() / 1000.0 - origin.toMSecsSinceEpoch() / 1000.0 + 0.05);
        service.receiveList(list, patch::tuner::tuningData);
    }
    service.receiveList(tuningList(70), "otherFromPd");
    EXPECT_EQ(service.previousMidiNote(), 69);
    EXPECT_EQ(service.currentSessionHistory()->currentNoteHistory.size(), 1u);
    EXPECT_TRUE(service.currentSessionHistory()->allNoteHistory.empty());
    PdDispatcher::shared().removeAllListeners(&service);
}

// ---------------------------------------------------------------------------
// Takes a crash left unfinished

// What an interrupted take leaves behind: fragmented MP4 whose index is in its fragments.
bool makeInterruptedTake(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    return makeWithFfmpeg("sine=frequency=440:duration=2",
               { "-c:a", "aac", "-ac", "1", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "500000" }, path)
        && FragmentedM4a::isFragmented(path);
}

// A start finishes the takes written down as in progress, and only those: a library of
// thousands is not opened file by file. Without the list (the first start of this
// version) it looks at every recording once and starts the list. A take that cannot be
// finished stays on the list for the next start; one that is gone leaves it.
TEST(RecordServiceRecovery, OnlyTheTakesWrittenDownAsInProgressAreFinished)
{
    RecordServiceEnvironment environment;
    const QString recordings = Paths::sessions();
    const QString older = recordings + "/Older/Session.m4a"; // a crash before the list was kept
    ASSERT_TRUE(makeInterruptedTake(older));
    QFile::remove(TakeJournal::path());

    EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList { older });
    EXPECT_FALSE(FragmentedM4a::isFragmented(older));
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));

    const QString written = recordings + "/Etudes/Session (1).m4a";
    const QString unwritten = recordings + "/Session.m4a"; // fragmented, but no take of ours
    const QString stuck = recordings + "/Session (2).m4a";
    const QString gone = recordings + "/Session (3).m4a";
    ASSERT_TRUE(makeInterruptedTake(written));
    ASSERT_TRUE(makeInterruptedTake(unwritten));
    // An index kept in fragments, but no audio track: nothing a finishing can read.
    const QByteArray unreadable("\0\0\0\x10"
                                "ftypiso6\0\0\0\0"
                                "\0\0\0\x10"
                                "moov"
                                "\0\0\0\x08"
                                "mvex",
        32);
    {
        QFile file(stuck);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(unreadable) == unreadable.size());
    }
    ASSERT_TRUE(FragmentedM4a::isFragmented(stuck));
    for (const QString& take : { written, stuck, gone })
        ASSERT_TRUE(TakeJournal::add(take));

    EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList { written });
    EXPECT_FALSE(FragmentedM4a::isFragmented(written));
    EXPECT_TRUE(FragmentedM4a::isFragmented(unwritten)) << "a file no take of ours left is not opened";
    EXPECT_TRUE(FragmentedM4a::isFragmented(stuck));
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList { stuck }));

    ASSERT_TRUE(QFile::remove(stuck));
    ASSERT_TRUE(makeInterruptedTake(stuck)); // readable at last
    EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList { stuck });
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A take whose writer holds it (another instance on the same recordings, or a recorder of
// this one) is neither interrupted nor the recovery's: whether a start goes by the list
// of takes in progress or looks at every recording, it leaves the file and what the
// writer's own finishing makes beside it as they are, and keeps the take written down.
// Once the writer lets go, the take is finished as any other.
TEST(RecordServiceRecovery, ATakeItsWriterHoldsIsLeftAloneByEveryRecovery)
{
    RecordServiceEnvironment environment;
    const QString take = Paths::sessions() + "/Session.m4a";
    const QString finishing = Paths::sessions() + "/.Session.m4a.finishing";
    ASSERT_TRUE(makeInterruptedTake(take));
    // The start of an MPEG-4 file, as the writer's finishing makes it.
    const QByteArray halfMade = QByteArray("\0\0\0\x10"
                                           "ftypM4A ",
                                    12)
        + "the writer's copy, half made";
    {
        QFile beside(finishing);
        ASSERT_TRUE(beside.open(QIODevice::WriteOnly) && beside.write(halfMade) > 0);
    }
    // Written down by that finishing, as every finishing writes its copy down.
    struct stat copy { };
    struct stat original { };
    ASSERT_EQ(::stat(QFile::encodeName(finishing).constData(), &copy), 0);
    ASSERT_EQ(::stat(QFile::encodeName(take).constData(), &original), 0);
    ASSERT_TRUE(TakeJournal::write({}));
    ASSERT_TRUE(TakeJournal::addCopy(take, copy.st_dev, copy.st_ino, original.st_ino));
    const QByteArray before = bytesOf(take);
    // The writer's lock, through an open file of its own, as another process's would be.
    const FileDescriptor writer(::open(QFile::encodeName(take).constData(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(writer.isOpen());
    ASSERT_EQ(FragmentedM4a::lockTake(writer.get()), FragmentedM4a::Lock::taken);

    for (const bool journal : { true, false }) {
        SCOPED_TRACE(journal ? "the take written down" : "no list of takes: every recording looked at");
        if (journal)
            ASSERT_TRUE(TakeJournal::write({ take }));
        else
            ASSERT_TRUE(QFile::remove(TakeJournal::path()));
        EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList());
        EXPECT_EQ(bytesOf(take), before);
        EXPECT_EQ(bytesOf(finishing), halfMade);
        if (journal) {
            EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList { take }));
            EXPECT_EQ(TakeJournal::reachedCopies().size(), 1u) << "the copy stays written down";
        }
    }

    ASSERT_TRUE(TakeJournal::write({}));
    ASSERT_TRUE(TakeJournal::addCopy(take, copy.st_dev, copy.st_ino, original.st_ino));
    ASSERT_TRUE(TakeJournal::write({ take }));
    ::flock(writer.get(), LOCK_UN);
    EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList { take });
    EXPECT_FALSE(FragmentedM4a::isFragmented(take));
    EXPECT_FALSE(QFileInfo::exists(finishing)) << "what the finishing wrote down goes";
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));
    EXPECT_TRUE(TakeJournal::reachedCopies().empty());
}

// What is at a path, to compare before and after a start.
QByteArray whatIsAt(const QString& path)
{
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return "nothing";
    if (S_ISDIR(status.st_mode))
        return "folder of " + QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(',').toUtf8();
    if (!S_ISREG(status.st_mode))
        return "mode " + QByteArray::number(status.st_mode & S_IFMT);
    return "file of " + bytesOf(path);
}

struct Obstacle {
    const char* name;
    std::function<bool(const QString& path)> plant;
};

// What another program, or the musician, may put at a take's hidden name.
const Obstacle obstacles[] = {
    { "a named pipe", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; } },
    { "a folder", [](const QString& path) { return QDir().mkpath(path + "/inside"); } },
    { "a text file",
        [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("notes") == 5;
        } },
    { "an MPEG-4 file of the musician's",
        [](const QString& path) {
            return makeWithFfmpeg("sine=frequency=220:duration=1", { "-c:a", "aac", "-f", "mp4" }, path);
        } },
};

// A file no finishing made lies at a take's hidden name: a start finishes the take beside
// it and crosses it out, leaves the file as it is and says so once; later starts have
// nothing more to do or say. Without the journal, a start that looks at every recording
// leaves such a file as well.
TEST(RecordServiceRecovery, AFileAtATakesHiddenNameIsLeftAloneAndTheTakeIsFinishedBesideIt)
{
    for (const Obstacle& c : obstacles) {
        SCOPED_TRACE(c.name);
        RecordServiceEnvironment environment;
        const QString take = Paths::sessions() + "/Etudes/Session.m4a";
        const QString hidden = Paths::sessions() + "/Etudes/.Session.m4a.finishing";
        ASSERT_TRUE(makeInterruptedTake(take));
        ASSERT_TRUE(c.plant(hidden));
        const QByteArray planted = whatIsAt(hidden);
        ASSERT_TRUE(TakeJournal::write({ take }));

        LogCapture log;
        EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList { take });
        EXPECT_FALSE(FragmentedM4a::isFragmented(take));
        EXPECT_TRUE(AudioFileProbe::read(take).readable);
        EXPECT_EQ(whatIsAt(hidden), planted);
        EXPECT_EQ(QDir(Paths::sessions() + "/Etudes")
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList({ ".Session.m4a.finishing", "Session.m4a" }));
        EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));
        EXPECT_EQ(bytesOf(TakeJournal::path()), "") << "nothing is left written down";
        const auto toldOfIt
            = [&] { return log.lines().filter(QString::fromUtf8("“") + hidden + QString::fromUtf8("” holds")).size(); };
        EXPECT_EQ(toldOfIt(), 1) << log.lines().join('\n').toStdString();

        EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList());
        EXPECT_EQ(toldOfIt(), 1);
        ASSERT_TRUE(QFile::remove(TakeJournal::path()));
        EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList()) << "every recording looked at";
        EXPECT_EQ(whatIsAt(hidden), planted);
        EXPECT_FALSE(log.containsText("File exists")) << log.lines().join('\n').toStdString();
    }
}

// A finishing writes its copy down while the copy is there, and crosses it out once it is in
// the take's place.
TEST(RecordServiceRecovery, AFinishingWritesItsCopyDownWhileItIsThere)
{
    RecordServiceEnvironment environment;
    const QString take = Paths::sessions() + "/Session.m4a";
    const QString hidden = Paths::sessions() + "/.Session.m4a.finishing";
    ASSERT_TRUE(makeInterruptedTake(take));
    ASSERT_TRUE(TakeJournal::write({ take }));
    struct stat original { };
    ASSERT_EQ(::stat(QFile::encodeName(take).constData(), &original), 0);
    std::vector<TakeJournal::Copy> whileThere;
    struct stat copy { };
    FragmentedM4a::setBeforeReplaceForTesting([&] {
        whileThere = TakeJournal::reachedCopies();
        ::stat(QFile::encodeName(hidden).constData(), &copy);
    });
    const auto unhook = qScopeGuard([] { FragmentedM4a::setBeforeReplaceForTesting({}); });
    EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList { take });
    FragmentedM4a::setBeforeReplaceForTesting({});

    ASSERT_EQ(whileThere.size(), 1u);
    EXPECT_EQ(whileThere[0].take.path, take);
    EXPECT_EQ(whileThere[0].device, copy.st_dev);
    EXPECT_EQ(whileThere[0].copy, copy.st_ino);
    EXPECT_EQ(whileThere[0].original, original.st_ino);
    EXPECT_TRUE(TakeJournal::reachedCopies().empty());
    EXPECT_EQ(bytesOf(TakeJournal::path()), "");
}

// A crash cut a finishing off: the next start removes what the journal shows it left at the
// take's hidden names, and nothing else there, also when another program renames its file
// there once the start has seen the copy there.
TEST(RecordServiceRecovery, WhatACutOffFinishingWroteDownIsRemovedAtTheNextStart)
{
    const struct {
        const char* name;
        bool exchanged; // the copy already holds the take's name, the fragments the hidden one
        bool replaced; // the musician's file took the hidden name since
        bool replacedOnceSeen; // ... just after the start looked at the copy there
        int nameLength = 7; // of the take's name without ".m4a" (a hidden name is 13 or more longer)
    } cases[] = {
        { "the copy beside the take", false, false, false },
        { "the take's fragments once the copy took its name", true, false, false },
        { "a file put at the hidden name since", false, true, false },
        { "a file put at the hidden name once the copy was seen there", false, false, true },
        { "the copy beside a take whose hidden name is near the longest a name may be", false, false, false, 225 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordServiceEnvironment environment;
        const QString base = c.nameLength == 7 ? QStringLiteral("Session") : QString(c.nameLength, QLatin1Char('S'));
        const QString take = Paths::sessions() + "/" + base + ".m4a";
        // The first hidden name was taken by a stranger's file, which stays.
        const QString strangers = Paths::sessions() + "/." + base + ".m4a.finishing";
        const QString hidden = Paths::sessions() + "/." + base + ".m4a.finishing-2";
        ASSERT_TRUE(makeInterruptedTake(take));
        ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=2", { "-c:a", "aac", "-f", "mp4" }, hidden));
        ASSERT_TRUE(obstacles[2].plant(strangers));
        struct stat copy { };
        struct stat original { };
        ASSERT_EQ(::stat(QFile::encodeName(hidden).constData(), &copy), 0);
        ASSERT_EQ(::stat(QFile::encodeName(take).constData(), &original), 0);
        if (c.exchanged) {
            ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(hidden).constData(), AT_FDCWD,
                          QFile::encodeName(take).constData(), RENAME_EXCHANGE),
                0);
        }
        ASSERT_TRUE(TakeJournal::write({ take }));
        ASSERT_TRUE(TakeJournal::addCopy(take, copy.st_dev, copy.st_ino, original.st_ino));
        if (c.replaced) { // by a rename, so that the copy's inode cannot be the new file's
            ASSERT_TRUE(obstacles[2].plant(hidden + ".new"));
            ASSERT_EQ(
                ::rename(QFile::encodeName(hidden + ".new").constData(), QFile::encodeName(hidden).constData()), 0);
        }
        // The stranger's file at the first hidden name is looked at first, the copy second.
        int looks = 0;
        bool renamed = false;
        if (c.replacedOnceSeen) {
            ASSERT_TRUE(obstacles[2].plant(hidden + ".new"));
            FragmentedM4a::setAfterLookBeforeRemovalForTesting([&] {
                if (++looks == 2)
                    renamed = ::rename(
                                  QFile::encodeName(hidden + ".new").constData(), QFile::encodeName(hidden).constData())
                        == 0;
            });
        }
        const auto unhook = qScopeGuard([] { FragmentedM4a::setAfterLookBeforeRemovalForTesting({}); });

        RecordService::recoverInterruptedRecordings();
        FragmentedM4a::setAfterLookBeforeRemovalForTesting({});
        EXPECT_EQ(renamed, c.replacedOnceSeen);
        EXPECT_EQ(whatIsAt(strangers), "file of notes");
        EXPECT_EQ(
            whatIsAt(hidden), c.replaced || c.replacedOnceSeen ? QByteArray("file of notes") : QByteArray("nothing"));
        EXPECT_FALSE(FragmentedM4a::isFragmented(take));
        EXPECT_TRUE(AudioFileProbe::read(take).readable);
        EXPECT_TRUE(TakeJournal::reachedCopies().empty());
        EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));
        EXPECT_EQ(QDir(Paths::sessions())
                      .entryList({ ".veltoro-removing-*" }, QDir::AllEntries | QDir::Hidden | QDir::System),
            QStringList())
            << "nothing left at the name a removal moves a file to";
    }
}

// ---------------------------------------------------------------------------
// Recording on a driven device

class RecordServiceTest : public AudioServiceFixture {
protected:
    void SetUp() override
    {
        AudioServiceFixture::SetUp();
        environment = std::make_unique<RecordServiceEnvironment>();
        recorder = std::make_unique<RecordService>();
        recorder->setClock(clock.function());
        recorder->setOnRecordComplete([this](const QString& id) { completions.push_back(id); });
    }
    void TearDown() override
    {
        recorder.reset();
        environment.reset();
        AudioServiceFixture::TearDown();
    }

    // Feeds `seconds` of a 440 Hz sine through the device in render cycles, each at the
    // host time its sound takes; returns the frames fed.
    long long feed(double seconds)
    {
        const double rate = device->sampleRate();
        const long long total = std::llround(seconds * rate);
        constexpr int block = 512;
        for (long long done = 0; done < total; done += block) {
            std::vector<float> input(static_cast<size_t>(std::min<long long>(block, total - done)));
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * double(fed_ + i) / rate));
            cycle(input, static_cast<uint64_t>(hostSeconds_ * HostClock::ticksPerSecond()));
            fed_ += static_cast<long long>(input.size());
            hostSeconds_ += double(input.size()) / rate;
        }
        return total;
    }
    // The device skips this much sound (a machine too busy for it): its next cycle comes later.
    void skipSound(double seconds) { hostSeconds_ += seconds; }
    // The sound server delivers nothing for this long, and the device hands silence for it.
    void serverLosesSound(double seconds)
    {
        const auto frames = static_cast<int>(std::llround(seconds * device->sampleRate()));
        device->loseCapture(static_cast<uint64_t>(hostSeconds_ * HostClock::ticksPerSecond()), frames);
        hostSeconds_ += seconds;
    }

    // Waits out the delayed start of listening. The timer is due well within the fixed
    // wait; a loaded machine may still run it late, so wait on until it has run.
    void waitForListening()
    {
        QTest::qWait(RecordService::listeningDelayMs + 60);
        (void)QTest::qWaitFor([this] { return recorder->currentSessionHistory().has_value(); }, 60000);
    }

    // Starts a take and feeds it `seconds` of sound, listening from 0.1 s on: the take's
    // file, or nothing when it did not start.
    QString recordFor(double seconds)
    {
        if (!recorder->toggleRecording())
            return {};
        const QString take = recorder->currentFilePath();
        feed(0.1);
        waitForListening();
        feed(seconds - 0.1);
        return take;
    }

    // Holds each piece the takes' writer writes until the gate opens (a slow disk). The
    // guard returned opens it and waits until the take is whole, whatever the test met.
    auto holdWriter(WriterGate& gate)
    {
        recorder->setBeforeEachWrite(gate.hook());
        return qScopeGuard([this, &gate] {
            gate.release();
            (void)waitUntilWhole(*recorder);
            recorder->setBeforeEachWrite({});
        });
    }

    // A recording with readings of notes 69 (3 of 4 in tune) and 71 (0 of 6), filed
    // only by the stop's closing of the open event.
    void recordWithReadings(double seconds)
    {
        ASSERT_TRUE(recorder->toggleRecording());
        feed(0.1);
        waitForListening(); // the delayed start of listening
        ASSERT_TRUE(recorder->currentSessionHistory().has_value());
        feed(seconds - 0.1);
        const std::vector<std::pair<float, float>> readings { { 69, 1 }, { 69, 2 }, { 69, -3 }, { 69, 9 }, { 71, 10 },
            { 71, 11 }, { 71, 12 }, { 71, 13 }, { 71, 14 }, { 71, 15 } };
        double at = 0;
        for (const auto& [note, cents] : readings) {
            clock.at(at += 0.05);
            recorder->receiveList(tuningList(note, cents), patch::tuner::tuningData);
        }
        clock.at(2.0);
        ASSERT_TRUE(stopTake(*recorder));
        EXPECT_EQ(recorder->state(), RecordState::off);
    }

    // Records six seconds with `readings` heard meanwhile and stops while the writer is held
    // back (a slow disk); the disk then fills, leaving room for about two of the six seconds,
    // and the writer catches up. Returns the take's file (empty when it could not record).
    QString stopAsTheDiskFillsBehindTheWriter(const std::function<void()>& readings);

    // Readings of one note every tenth of a second of the clock, from `from` to `to`.
    void readEveryTenth(double from, double to, float note, float cents)
    {
        for (double at = from; at <= to + 1e-9; at += 0.1) {
            clock.at(at);
            recorder->receiveList(tuningList(note, cents), patch::tuner::tuningData);
        }
    }

    FakeClock clock;
    std::unique_ptr<RecordServiceEnvironment> environment;
    std::unique_ptr<RecordService> recorder;
    std::vector<QString> completions;
    long long fed_ = 0;
    double hostSeconds_ = 1.0;
};

// The device changes rate mid-recording: the file keeps its first rate and the part
// recorded after the change plays at the right speed and pitch.
TEST_F(RecordServiceTest, ARateChangeMidRecordingKeepsTheFileInTime)
{
    ASSERT_TRUE(recorder->toggleRecording());
    const double before = feed(1.0) / 44100.0;
    // The device's thread, which reconfigures the patch, is held while the half second
    // at the new rate arrives.
    HeldAudioControl control;
    ASSERT_NO_FATAL_FAILURE(control.hold());
    device->setHardwareSampleRate(48000);
    double after = feed(0.5) / 48000.0; // before the patch is reconfigured
    control.release();
    ASSERT_EVENTUALLY(service.samplerate() == 48000, 10000);
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    ASSERT_EQ(service.samplerate(), 48000);
    after += feed(1.0) / 48000.0;
    clock.at(3.0);
    ASSERT_TRUE(stopTake(*recorder));

    const QString file = Paths::sessions() + "/Session.m4a";
    const auto decoded = MonoAudioFileDecoder::decode(file, 10 * 44100);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_EQ(decoded.sampleRate, 44100) << "the rate the recording started with";
    EXPECT_NEAR(decoded.samples.size() / 44100.0, before + after, 0.05) << "seconds";
    // The last second, well after the change: 440 rising zero crossings a second.
    const size_t end = decoded.samples.size() - 4410, start = end - 44100;
    int crossings = 0;
    for (size_t i = start + 1; i < end; ++i)
        crossings += decoded.samples[i - 1] < 0 && decoded.samples[i] >= 0;
    EXPECT_NEAR(crossings, 440, 3);
}

TEST_F(RecordServiceTest, RecordsAndStoresTheSessionWithItsStatistics)
{
    const long long frames = feed(0); // nothing before the start
    (void)frames;
    ASSERT_TRUE(recorder->toggleRecording());
    EXPECT_EQ(recorder->state(), RecordState::on);
    const long long fedFrames = feed(1.5);
    waitForListening();
    EXPECT_EQ(PdDispatcher::shared().listenerCount(patch::tuner::tuningData), 1);
    for (int i = 0; i < 4; ++i) {
        clock.at(0.05 * (i + 1));
        recorder->receiveList(tuningList(69, i == 3 ? 9.0f : 1.0f), patch::tuner::tuningData);
    }
    clock.at(2.0);
    ASSERT_TRUE(stopTake(*recorder));
    EXPECT_EQ(PdDispatcher::shared().listenerCount(patch::tuner::tuningData), 0);

    const QString file = Paths::sessions() + "/Session.m4a";
    EXPECT_EQ(recorder->currentFilePath(), file);
    EXPECT_FALSE(FragmentedM4a::isFragmented(file));
    const AudioFileProbe probe = AudioFileProbe::read(file);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_EQ(probe.codec, "aac");
    EXPECT_EQ(probe.channels, 1);
    EXPECT_EQ(probe.sampleRate, static_cast<int>(device->sampleRate()));
    EXPECT_NEAR(probe.durationSeconds, fedFrames / device->sampleRate(), 0.05);

    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    const Session& session = stored.front();
    EXPECT_EQ(session.name, "Session");
    EXPECT_EQ(session.filename(), std::optional<QString>("Session.m4a"));
    EXPECT_EQ(session.type, "m4a");
    EXPECT_EQ(session.path, "");
    // The sound the file keeps (to the encoder's last frame), not the clock's 2 s.
    EXPECT_NEAR(session.duration, fedFrames / device->sampleRate(), 0.025);
    EXPECT_EQ(session.fileSize, std::optional<qint64>(QFileInfo(file).size()));
    ASSERT_TRUE(session.data.has_value());
    ASSERT_EQ(session.data->noteHistory.size(), 1u); // the open event was filed at the stop
    EXPECT_EQ(session.data->noteHistory[0].note, 69);
    EXPECT_EQ(session.data->noteHistory[0].playCount, 1);
    EXPECT_NEAR(session.data->percentInTune, 75, 1e-4);

    EXPECT_EQ(completions, std::vector<QString> { session.id });
    ASSERT_EQ(environment->posted.size(), 1u);
    EXPECT_EQ(environment->posted[0].id, session.id);
    ASSERT_EQ(environment->analytics->events.size(), 1u);
    const auto& event = environment->analytics->events[0];
    EXPECT_EQ(event.name, "session_created");
    EXPECT_EQ(event.parameters.value("name").toString(), "Session");
    EXPECT_FLOAT_EQ(event.parameters.value("duration").toFloat(), static_cast<float>(session.duration));
    EXPECT_EQ(event.parameters.value("fileSize").toLongLong(), QFileInfo(file).size());
    EXPECT_EQ(event.parameters.value("notes").toInt(), 1);
    EXPECT_EQ(event.parameters.value("percentInTune").toInt(), 75);
    EXPECT_EQ(environment->analytics->lastUserProperty("session_count"), std::optional<QString>("1"));
    EXPECT_TRUE(environment->alerts.alerts.empty());
}

// The device skipped a second of sound halfway (a machine too busy for it): the file holds
// all that arrived, the session is as long as that, and the musician is told how much was
// lost. Sound that arrived is never what goes missing.
TEST_F(RecordServiceTest, SoundTheDeviceSkippedIsToldAndTheSessionIsAsLongAsWhatWasKept)
{
    ASSERT_TRUE(recorder->toggleRecording());
    long long frames = feed(1.0);
    waitForListening();
    skipSound(1.0);
    frames += feed(1.0);
    clock.at(3.0);
    ASSERT_TRUE(stopTake(*recorder));

    const double arrived = frames / device->sampleRate();
    const AudioFileProbe probe = AudioFileProbe::read(Paths::sessions() + "/Session.m4a");
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, arrived, 0.05);
    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored[0].duration, arrived, 0.05) << "not the 3 s the clock gave";
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].title, "Some Sound Was Lost");
    EXPECT_EQ(environment->alerts.alerts[0].message,
        "The computer could not keep up with the sound while it recorded: about 1.0 seconds of this take were "
        "lost, so the recording holds "
            + QString::number(stored[0].duration, 'f', 1)
            + " seconds. Close other busy programs before you record again.");
    EXPECT_EQ(completions.size(), 1u);

    // The next take, on time throughout, says nothing.
    recordWithReadings(0.5);
    EXPECT_EQ(environment->alerts.alerts.size(), 1u);
}

// The sound server delivered nothing for a second halfway (it stalled): the device hands
// silence for that time, so the take keeps its length and what came after stays in place;
// the musician is told it was the server's doing, not the computer's.
TEST_F(RecordServiceTest, ASecondTheServerLetPassWithoutSoundIsSilenceInTheTakeAndToldAsTheServers)
{
    ASSERT_TRUE(recorder->toggleRecording());
    feed(1.0);
    waitForListening();
    serverLosesSound(1.0);
    feed(1.0);
    clock.at(3.0);
    ASSERT_TRUE(stopTake(*recorder));

    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored[0].duration, 3.0, 0.05) << "the second without sound is in the take";
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].title, "Some Sound Was Lost");
    EXPECT_EQ(environment->alerts.alerts[0].message,
        "The sound server stopped handing over the microphone's sound for about 1.0 seconds while it recorded (it "
        "was busy or restarting). Silence stands for that time in the take, so what you played after it stays "
        "where you played it.");
}

// A take is written down as in progress from before its file is made until it is whole,
// so that after a crash the next start finishes it without looking at any other file.
TEST_F(RecordServiceTest, ATakeIsWrittenDownAsInProgressUntilItIsWhole)
{
    ASSERT_TRUE(TakeJournal::write({}));
    ASSERT_TRUE(recorder->toggleRecording());
    const QString take = recorder->currentFilePath();
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList { take }));
    feed(0.5);
    waitForListening();
    clock.at(1.0);
    ASSERT_TRUE(stopTake(*recorder));
    EXPECT_FALSE(FragmentedM4a::isFragmented(take));
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));
}

// A take that cannot be written down (the data folder cannot be written) records all the
// same, and the app shell is told each time, so that it can say crash safety is off.
TEST_F(RecordServiceTest, ATakeThatCannotBeWrittenDownRecordsAndIsTold)
{
    QStringList told;
    TakeJournal::setUnprotectedTakeHandler(
        [&](const QString& journal, const QString& reason) { told << journal + ": " + reason; });
    const auto forget = qScopeGuard([] { TakeJournal::setUnprotectedTakeHandler({}); });
    // A file where the data folder belongs: nothing can be made in it.
    QDir(Paths::applicationSupport()).removeRecursively();
    {
        QFile blocker(Paths::applicationSupport());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    recordWithReadings(0.6);
    EXPECT_EQ(environment->storedRecordings().size(), 1u);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(TakeJournal::path() + ": ")) << told[0].toStdString();
    EXPECT_GT(told[0].size(), (TakeJournal::path() + ": ").size()) << "with a reason";
}

TEST_F(RecordServiceTest, TheNextRecordingGetsARunningNumber)
{
    recordWithReadings(0.6);
    recordWithReadings(0.8);
    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 2u);
    std::set<QString> names;
    for (const Session& session : stored)
        names.insert(*session.filename());
    EXPECT_EQ(names, (std::set<QString> { "Session.m4a", "Session (1).m4a" }));
    const AudioFileProbe second = AudioFileProbe::read(Paths::sessions() + "/Session (1).m4a");
    ASSERT_TRUE(second.readable);
    EXPECT_NEAR(second.durationSeconds, 0.8, 0.05);
    // The score of 3 in tune out of 10 readings, not the mean of the notes' 75 and 0.
    for (const Session& session : stored) {
        ASSERT_TRUE(session.data.has_value());
        EXPECT_NEAR(session.data->percentInTune, 30, 1e-4);
        EXPECT_EQ(session.data->noteHistory.size(), 2u);
    }
    EXPECT_EQ(environment->analytics->lastUserProperty("session_count"), std::optional<QString>("2"));
}

// An import converting "Session.wav" into the folder a take records into holds the name
// "Session.m4a" before its file is there: the take records under a name of its own,
// gives back only that one, and its session is stored.
TEST_F(RecordServiceTest, ATakeNeverSharesANameAnotherWriterHolds)
{
    const QString held = Paths::sessions() + "/Session.m4a";
    ASSERT_TRUE(FilesInProgress::add(held));
    const auto release = qScopeGuard([&] { FilesInProgress::remove(held); });
    recordWithReadings(0.5);
    EXPECT_TRUE(FilesInProgress::contains(held)) << "the take gave back a name it did not hold";
    EXPECT_FALSE(QFileInfo::exists(held));
    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].filename(), std::optional<QString>("Session (1).m4a"));
    EXPECT_FALSE(FilesInProgress::contains(Paths::sessions() + "/Session (1).m4a"));
    EXPECT_TRUE(environment->alerts.alerts.empty());
}

TEST_F(RecordServiceTest, RecordsIntoTheShownFolder)
{
    QDir(Paths::sessions()).mkpath("A/B");
    {
        QFile taken(Paths::sessions() + "/A/B/Session.m4a");
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        QFile alsoTaken(Paths::sessions() + "/A/B/Session (1).m4a");
        ASSERT_TRUE(alsoTaken.open(QIODevice::WriteOnly));
    }
    Session folder;
    folder.name = "B";
    folder.path = "A";
    folder.setFilename(QString("B"));
    recorder->setCurrentSession(folder);
    recordWithReadings(0.5);
    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].path, "A/B");
    EXPECT_EQ(stored[0].filename(), std::optional<QString>("Session (2).m4a"));
    EXPECT_TRUE(AudioFileProbe::read(Paths::sessions() + "/A/B/Session (2).m4a").readable);
}

TEST_F(RecordServiceTest, WithoutPracticeScoresTheSessionHasNoData)
{
    Settings::shared().bCreatePracticeScore = false;
    recordWithReadings(0.5);
    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0].data.has_value());
    ASSERT_EQ(environment->analytics->events.size(), 1u);
    EXPECT_EQ(environment->analytics->events[0].parameters.value("notes").toInt(), 0);
    EXPECT_EQ(environment->analytics->events[0].parameters.value("percentInTune").toInt(), 0);
}

// A take stopped within 0.2 s of its start, before listening began: with sound it is a
// session of its own (never with the previous take's readings), from its start to the
// stop; without any, its file goes and the musician is told it was stopped too soon.
TEST_F(RecordServiceTest, ATakeStoppedAtOnceIsStoredOrRemovedWithAWord)
{
    recordWithReadings(0.5);
    ASSERT_EQ(environment->storedRecordings().size(), 1u);
    EXPECT_FALSE(recorder->currentSessionHistory().has_value());

    clock.at(10.0);
    ASSERT_TRUE(recorder->toggleRecording());
    const long long frames = feed(0.05);
    clock.at(10.15);
    ASSERT_TRUE(stopTake(*recorder)); // within 0.2 s of the start
    EXPECT_EQ(PdDispatcher::shared().listenerCount(patch::tuner::tuningData), 0);
    EXPECT_FALSE(recorder->currentSessionHistory().has_value());
    auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 2u);
    const auto shortTake = std::find_if(stored.begin(), stored.end(),
        [](const Session& session) { return session.filename() == std::optional<QString>("Session (1).m4a"); });
    ASSERT_NE(shortTake, stored.end());
    EXPECT_FALSE(shortTake->data.has_value()) << "no readings of its own, and none of the take before";
    EXPECT_EQ(completions.size(), 2u);
    EXPECT_EQ(completions.back(), shortTake->id);
    EXPECT_TRUE(environment->alerts.alerts.empty());
    const AudioFileProbe probe = AudioFileProbe::read(Paths::sessions() + "/Session (1).m4a");
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, frames / device->sampleRate(), 0.05);
    EXPECT_NEAR(shortTake->duration, frames / device->sampleRate(), 0.025) << "the sound's length";

    // Stopped before the device brought anything.
    clock.at(20.0);
    ASSERT_TRUE(recorder->toggleRecording());
    clock.at(20.02);
    ASSERT_TRUE(stopTake(*recorder));
    EXPECT_EQ(environment->storedRecordings().size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(Paths::sessions() + "/Session (2).m4a"));
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].title, "Nothing Was Recorded");
    EXPECT_EQ(environment->alerts.alerts[0].message,
        "The recording was stopped before any sound reached it, so no session was saved.");
    // Listening never starts after such a stop.
    QTest::qWait(RecordService::listeningDelayMs + 60);
    EXPECT_EQ(PdDispatcher::shared().listenerCount(patch::tuner::tuningData), 0);
    EXPECT_FALSE(recorder->currentSessionHistory().has_value());
}

// A device that delivers no input (no microphone, a capture side that failed while
// the output runs): the take is reported, leaves no file and no session, and the
// next take with sound is stored as usual.
TEST_F(RecordServiceTest, ATakeWithoutAudioIsReportedAndStoresNothing)
{
    ASSERT_TRUE(recorder->toggleRecording());
    waitForListening();
    recorder->receiveList(tuningList(69), patch::tuner::tuningData);
    clock.at(1.0);
    ASSERT_TRUE(stopTake(*recorder));
    EXPECT_EQ(recorder->state(), RecordState::off);
    EXPECT_FALSE(recorder->currentSessionHistory().has_value());
    EXPECT_EQ(PdDispatcher::shared().listenerCount(patch::tuner::tuningData), 0);
    EXPECT_FALSE(QFileInfo::exists(Paths::sessions() + "/Session.m4a"));
    EXPECT_TRUE(environment->storedRecordings().empty());
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(environment->posted.empty());
    EXPECT_TRUE(environment->analytics->events.empty());
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].title, "Nothing Was Recorded");
    EXPECT_FALSE(environment->alerts.alerts[0].message.isEmpty());

    recordWithReadings(0.5);
    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].filename(), std::optional<QString>("Session.m4a"));
    EXPECT_EQ(completions, std::vector<QString> { stored[0].id });
    EXPECT_EQ(environment->alerts.alerts.size(), 1u);
}

// A few milliseconds of sound are a take like any other.
TEST_F(RecordServiceTest, AVeryShortTakeIsStored)
{
    ASSERT_TRUE(recorder->toggleRecording());
    const long long frames = feed(0.01);
    waitForListening();
    clock.at(0.5);
    ASSERT_TRUE(stopTake(*recorder));
    ASSERT_EQ(environment->storedRecordings().size(), 1u);
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_TRUE(environment->alerts.alerts.empty());
    const AudioFileProbe probe = AudioFileProbe::read(Paths::sessions() + "/Session.m4a");
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, frames / device->sampleRate(), 0.05); // priming and padding
}

TEST_F(RecordServiceTest, AFailedSaveIsReportedAndAnnouncesNothing)
{
    recorder->setSessionStore([](const Session&) { return false; });
    recordWithReadings(0.5);
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(environment->posted.empty());
    EXPECT_TRUE(environment->analytics->events.empty());
    EXPECT_EQ(environment->analytics->userPropertyCount("session_count"), 0);
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].title, "The session could not be saved");
    EXPECT_TRUE(AudioFileProbe::read(Paths::sessions() + "/Session.m4a").readable);
    // What the musician is told is what happens: the take is kept, and the next scan that
    // can store a row lists it, without its score.
    EXPECT_TRUE(environment->alerts.alerts[0].message.startsWith("The recording “Session.m4a” was kept"))
        << environment->alerts.alerts[0].message.toStdString();
    EXPECT_TRUE(environment->alerts.alerts[0].message.contains("without its score"))
        << environment->alerts.alerts[0].message.toStdString();
    MigrationService::migrate({});
    const auto listed = environment->storedRecordings();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].filename(), "Session.m4a");
    EXPECT_FALSE(listed[0].data.has_value());
}

TEST_F(RecordServiceTest, AStartThatCannotWriteTellsTheUser)
{
    Session folder;
    folder.path = "";
    folder.setFilename(QString("blocked"));
    {
        QFile blocker(Paths::sessions() + "/blocked"); // a file where the folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    recorder->setCurrentSession(folder);
    EXPECT_FALSE(recorder->toggleRecording());
    EXPECT_EQ(recorder->state(), RecordState::off);
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_FALSE(environment->alerts.alerts[0].title.isEmpty());
    ASSERT_EQ(environment->alerts.alerts[0].actions.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].actions[0].title, "Ok");
    QTest::qWait(RecordService::listeningDelayMs + 60);
    EXPECT_EQ(PdDispatcher::shared().listenerCount(patch::tuner::tuningData), 0);
    EXPECT_TRUE(environment->storedRecordings().empty());
}

// The writer lags far behind at the stop (a slow disk): the stop returns while it is still
// held and the main loop goes on; the session follows once the file is whole, as long as
// the sound the file keeps however long the writer took, dated when it was stopped. No
// take starts meanwhile, and once the file is whole the next one does.
TEST_F(RecordServiceTest, AStopDoesNotWaitForALaggingWriter)
{
    WriterGate gate;
    const auto released = holdWriter(gate);
    QSignalSpy finishing(recorder.get(), &RecordService::finishingChanged);
    ASSERT_TRUE(recorder->toggleRecording());
    long long fedFrames = feed(0.1);
    waitForListening();
    fedFrames += feed(1.4);
    readEveryTenth(0.1, 1.0, 69, 1);
    clock.at(3.0);
    ASSERT_TRUE(recorder->toggleRecording());

    EXPECT_FALSE(gate.waitedOut()) << "the stop waited for the writer";
    EXPECT_EQ(recorder->state(), RecordState::off);
    EXPECT_TRUE(recorder->isFinishing());
    bool turned = false;
    QTimer::singleShot(0, recorder.get(), [&turned] { turned = true; });
    EXPECT_TRUE(QTest::qWaitFor([&turned] { return turned; }, 60000)) << "the main loop goes on";
    EXPECT_TRUE(recorder->isFinishing());
    EXPECT_TRUE(environment->storedRecordings().empty());
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(environment->posted.empty());

    EXPECT_FALSE(recorder->toggleRecording()) << "no take starts while the last one finishes";
    EXPECT_EQ(recorder->state(), RecordState::off);
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].title, "The Last Recording Is Still Being Saved");

    clock.at(27.0); // the writer catches up long after the stop
    gate.release();
    ASSERT_TRUE(waitUntilWhole(*recorder));
    const QString file = Paths::sessions() + "/Session.m4a";
    EXPECT_FALSE(FragmentedM4a::isFragmented(file));
    const AudioFileProbe probe = AudioFileProbe::read(file);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, fedFrames / device->sampleRate(), 0.05);
    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored[0].duration, fedFrames / device->sampleRate(), 0.025) << "not the clock's 27 s";
    EXPECT_EQ(stored[0].date, origin.addSecs(3));
    ASSERT_TRUE(stored[0].data.has_value());
    EXPECT_EQ(stored[0].data->noteHistory.size(), 1u);
    EXPECT_EQ(completions, std::vector<QString> { stored[0].id });
    EXPECT_EQ(environment->posted.size(), 1u);
    ASSERT_EQ(finishing.size(), 2);
    EXPECT_TRUE(finishing[0][0].toBool());
    EXPECT_FALSE(finishing[1][0].toBool());

    recordWithReadings(0.5);
    EXPECT_EQ(environment->storedRecordings().size(), 2u);
}

// The take's file is removed from outside while it is being saved (the writer still
// catching up): the musician is told it left its folder and no session was saved, nothing
// is made in its place, and no session stands for it, however many notes were scored. The
// take leaves the list of takes in progress, and the next one records as usual.
TEST_F(RecordServiceTest, ATakeWhoseFileIsRemovedWhileItSavesLeavesNoFileAndNoSession)
{
    ASSERT_TRUE(TakeJournal::write({}));
    WriterGate gate;
    const auto released = holdWriter(gate);
    const QString take = recordFor(2.0);
    ASSERT_FALSE(take.isEmpty());
    readEveryTenth(0.1, 1.8, 69, 1);
    clock.at(2.0);
    ASSERT_TRUE(recorder->toggleRecording());
    ASSERT_TRUE(recorder->isFinishing());
    ASSERT_TRUE(QFile::remove(take));
    gate.release();
    ASSERT_TRUE(waitUntilWhole(*recorder));

    EXPECT_FALSE(QFileInfo::exists(take)) << "a file that is gone stays gone";
    EXPECT_TRUE(QDir(Paths::sessions()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(environment->storedRecordings().empty());
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(environment->posted.empty());
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].title, "Recording Moved or Deleted");
    EXPECT_TRUE(environment->alerts.alerts[0].message.startsWith(
        "The recording “Session.m4a” was taken out of its folder while it was being made"))
        << environment->alerts.alerts[0].message.toStdString();
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));

    recorder->setBeforeEachWrite({});
    clock.at(0);
    recordWithReadings(0.5);
    EXPECT_EQ(environment->storedRecordings().size(), 1u);
}

// Another program renames a file onto the take's hidden name a moment after the finished
// copy took the take's name: the take is saved with its session and nothing is said of a
// move or a delete; the other file stays where it was put.
TEST_F(RecordServiceTest, AFileRenamedOntoTheHiddenNameAsTheTakeIsSavedLosesNothing)
{
    ASSERT_TRUE(TakeJournal::write({}));
    const QString strangers = Paths::sessions() + "/stranger.tmp";
    const QString hidden = Paths::sessions() + "/.Session.m4a.finishing";
    ASSERT_TRUE(QDir().mkpath(Paths::sessions()));
    {
        QFile stranger(strangers);
        ASSERT_TRUE(stranger.open(QIODevice::WriteOnly) && stranger.write("9 bytes!!") == 9);
    }
    std::atomic_bool renamed { false };
    FragmentedM4a::setAfterExchangeForTesting([&] {
        renamed = ::rename(QFile::encodeName(strangers).constData(), QFile::encodeName(hidden).constData()) == 0;
    });
    const auto unhook = qScopeGuard([] { FragmentedM4a::setAfterExchangeForTesting({}); });
    recordWithReadings(1.0);
    FragmentedM4a::setAfterExchangeForTesting({});

    ASSERT_TRUE(renamed);
    const QString take = Paths::sessions() + "/Session.m4a";
    EXPECT_FALSE(FragmentedM4a::isFragmented(take));
    EXPECT_TRUE(AudioFileProbe::read(take).readable);
    EXPECT_EQ(environment->storedRecordings().size(), 1u);
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_TRUE(environment->alerts.alerts.empty()) << environment->alerts.alerts[0].title.toStdString();
    EXPECT_EQ(bytesOf(hidden), "9 bytes!!");
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));
}

// Other programs rename files onto the take's hidden name while the saved take's fragments
// are removed from there, at each moment after the removal has looked at what it found:
// no file of theirs is removed, none is replaced, and the take is saved.
struct StrangerAtRemovalCase {
    const char* name;
    std::vector<int> looks; // after which looks (from 1) a stranger's file is renamed there
    QByteArray atTheHiddenName;
};

void PrintTo(const StrangerAtRemovalCase& c, std::ostream* os) { *os << c.name; }

class RecordServiceStrangerAtRemovalTest : public RecordServiceTest,
                                           public ::testing::WithParamInterface<StrangerAtRemovalCase> { };

TEST_P(RecordServiceStrangerAtRemovalTest, NoFileOfTheirsIsRemovedOrReplaced)
{
    const StrangerAtRemovalCase& c = GetParam();
    ASSERT_TRUE(TakeJournal::write({}));
    const QString hidden = Paths::sessions() + "/.Session.m4a.finishing";
    const QStringList contents { "first", "second" };
    QStringList strangers;
    ASSERT_TRUE(QDir().mkpath(Paths::sessions()));
    for (const QString& content : contents) {
        strangers << Paths::sessions() + '/' + content + ".tmp";
        QFile file(strangers.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content.toUtf8()) > 0);
    }
    int looks = 0;
    qsizetype renamed = 0;
    FragmentedM4a::setAfterLookBeforeRemovalForTesting([&] {
        ++looks;
        if (std::find(c.looks.begin(), c.looks.end(), looks) != c.looks.end()
            && ::rename(QFile::encodeName(strangers[renamed]).constData(), QFile::encodeName(hidden).constData()) == 0)
            ++renamed;
    });
    const auto unhook = qScopeGuard([] { FragmentedM4a::setAfterLookBeforeRemovalForTesting({}); });
    LogCapture log;
    recordWithReadings(1.0);
    FragmentedM4a::setAfterLookBeforeRemovalForTesting({});

    ASSERT_EQ(renamed, qsizetype(c.looks.size()));
    const QString take = Paths::sessions() + "/Session.m4a";
    EXPECT_FALSE(FragmentedM4a::isFragmented(take));
    EXPECT_TRUE(AudioFileProbe::read(take).readable);
    EXPECT_EQ(environment->storedRecordings().size(), 1u);
    EXPECT_TRUE(environment->alerts.alerts.empty()) << environment->alerts.alerts[0].title.toStdString();
    EXPECT_EQ(bytesOf(hidden), c.atTheHiddenName);
    // Both other files are in the folder still, whole, and nothing of the take's beside it.
    QStringList kept;
    for (const QString& name : QDir(Paths::sessions()).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name != "Session.m4a")
            kept << QString::fromUtf8(bytesOf(Paths::sessions() + '/' + name));
    }
    kept.sort();
    EXPECT_EQ(kept, contents);
    if (renamed == 2) {
        EXPECT_TRUE(log.containsText("the file that came first is now at")) << log.lines().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, RecordServiceStrangerAtRemovalTest,
    ::testing::Values(StrangerAtRemovalCase { "before the fragments are moved aside", { 1 }, "first" },
        StrangerAtRemovalCase { "once they are moved aside", { 2 }, "first" },
        StrangerAtRemovalCase { "before, and another before the first is given its name back", { 1, 2 }, "second" }));

// A quit while a stopped take still finishes waits for the writer: the file is whole and
// its session stored before the quit returns.
TEST_F(RecordServiceTest, AQuitWhileATakeFinishesLeavesItWhole)
{
    ASSERT_TRUE(TakeJournal::write({}));
    WriterGate gate;
    recorder->setBeforeEachWrite(gate.hook());
    ASSERT_TRUE(recorder->toggleRecording());
    const QString take = recorder->currentFilePath();
    const long long fedFrames = feed(0.8);
    waitForListening();
    clock.at(1.0);
    ASSERT_TRUE(recorder->toggleRecording());
    ASSERT_TRUE(recorder->isFinishing());
    // Let go from elsewhere, as the writer would catch up by itself.
    std::thread writerCatchesUp([&gate] { gate.release(); });
    recorder->applicationWillTerminate();
    writerCatchesUp.join();

    EXPECT_FALSE(recorder->isFinishing());
    EXPECT_FALSE(FragmentedM4a::isFragmented(take));
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));
    const AudioFileProbe probe = AudioFileProbe::read(take);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, fedFrames / device->sampleRate(), 0.05);
    ASSERT_EQ(environment->storedRecordings().size(), 1u);
    EXPECT_EQ(environment->posted.size(), 1u);
    EXPECT_TRUE(environment->alerts.alerts.empty()) << "nothing is told at a quit";
    recorder->setBeforeEachWrite({});
}

TEST_F(RecordServiceTest, TerminationSavesARunningRecording)
{
    ASSERT_TRUE(recorder->toggleRecording());
    const long long fedFrames = feed(0.7);
    waitForListening();
    clock.at(1.0);
    recorder->applicationWillTerminate();
    EXPECT_EQ(recorder->state(), RecordState::off);
    ASSERT_EQ(environment->storedRecordings().size(), 1u);
    EXPECT_EQ(environment->posted.size(), 1u);
    const AudioFileProbe probe = AudioFileProbe::read(Paths::sessions() + "/Session.m4a");
    ASSERT_TRUE(probe.readable);
    EXPECT_NEAR(probe.durationSeconds, fedFrames / device->sampleRate(), 0.05);
    // Not recording: nothing happens.
    recorder->applicationWillTerminate();
    EXPECT_EQ(environment->storedRecordings().size(), 1u);
}

// A take that ends on its own keeps what arrived: the device stopped after 1.5 s of
// sound, but the stop was only seen at 4 s and readings came in until then.
TEST_F(RecordServiceTest, ADeviceThatStopsEndsTheTakeWithWhatArrived)
{
    QSignalSpy states(recorder.get(), &RecordService::stateChanged);
    ASSERT_TRUE(recorder->toggleRecording());
    long long fedFrames = feed(0.1);
    waitForListening();
    fedFrames += feed(1.4);
    const double soundSeconds = fedFrames / device->sampleRate();
    // Heard while the sound lasted: A4, in tune.
    readEveryTenth(0.1, 1.0, 69, 1);
    // Dated after the last sound arrived: they belong to no kept second.
    readEveryTenth(2.0, 3.0, 71, 20);
    clock.at(4.0);
    device->setGone("unplugged");
    device->interruptStream();
    settleAudio();
    ASSERT_TRUE(waitUntilWhole(*recorder));

    EXPECT_EQ(recorder->state(), RecordState::off);
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[1][0].value<RecordState>(), RecordState::off);
    EXPECT_EQ(PdDispatcher::shared().listenerCount(patch::tuner::tuningData), 0);
    const QString file = Paths::sessions() + "/Session.m4a";
    EXPECT_FALSE(FragmentedM4a::isFragmented(file));
    const AudioFileProbe probe = AudioFileProbe::read(file);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, soundSeconds, 0.05);

    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored[0].duration, soundSeconds, 0.05) << "the sound's length, not the clock's";
    ASSERT_TRUE(stored[0].data.has_value());
    ASSERT_EQ(stored[0].data->noteHistory.size(), 1u) << "only the readings of the kept sound";
    EXPECT_EQ(stored[0].data->noteHistory[0].note, 69);
    EXPECT_NEAR(stored[0].data->percentInTune, 100, 1e-4);
    EXPECT_EQ(completions, std::vector<QString> { stored[0].id });
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].title, "Recording Stopped");
    EXPECT_TRUE(environment->alerts.alerts[0].message.startsWith("The audio device stopped"))
        << environment->alerts.alerts[0].message.toStdString();
    EXPECT_TRUE(environment->alerts.alerts[0].message.contains(formatDuration(stored[0].duration)))
        << "the length told is the session's";
    EXPECT_TRUE(recorder->takeDeviceLossAnnouncement());
    EXPECT_FALSE(recorder->takeDeviceLossAnnouncement()) << "told once";

    // Nothing recording: a later loss leaves the recorder alone.
    device->setGone({});
    service.startAudio();
    settleAudio();
    device->interruptStream();
    settleAudio();
    EXPECT_EQ(environment->storedRecordings().size(), 1u);
    EXPECT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_FALSE(recorder->takeDeviceLossAnnouncement());
}

// A disk that fills during a take: the take ends at the first failed write, the file
// keeps its whole fragments and plays, and the session is scored on what was kept.
// The disk is a small tmpfs, mounted in a mount namespace of the test's own.
TEST_F(RecordServiceTest, AFullDiskEndsTheTakeAndKeepsWhatWasWritten)
{
    if (!childtest::isTestChild()) {
        QStringList prefix { "unshare", "--mount", "--propagation", "private" };
        if (::geteuid() != 0)
            prefix.insert(1, "--map-root-user");
        const childtest::Outcome child = childtest::runCurrentTest(prefix, 120000);
        if (!child.ran)
            GTEST_SKIP() << "no mount namespace for a small tmpfs here: " << child.output.toStdString();
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    childtest::announceStart();
    const QString documents = environment->root.filePath("documents");
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(documents).constData(), "tmpfs", 0, "size=64k,mode=0700"), 0)
        << std::strerror(errno);
    ASSERT_TRUE(QDir().mkpath(Paths::sessions()));
    QSignalSpy states(recorder.get(), &RecordService::stateChanged);

    ASSERT_TRUE(recorder->toggleRecording());
    waitForListening();
    readEveryTenth(0.1, 1.0, 69, 1);
    // Far later than 64 KiB can hold at 96 kbit/s.
    readEveryTenth(40.0, 41.0, 71, 20);
    clock.at(60.0);
    // Sound until the disk is full, a second at a time so that the writer keeps up.
    for (int second = 0; second < 30 && recorder->state() != RecordState::off; ++second) {
        feed(1.0);
        QTest::qWait(30);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->state() == RecordState::off; }, 60000))
        << "the take should end at the first failed write";
    ASSERT_TRUE(waitUntilWhole(*recorder));
    ASSERT_EQ(states.size(), 2);

    const QString file = Paths::sessions() + "/Session.m4a";
    const auto decoded = MonoAudioFileDecoder::decode(file, 60 * 44100);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    const double keptSeconds = decoded.samples.size() / double(decoded.sampleRate);
    EXPECT_GT(keptSeconds, 1.0);
    EXPECT_LT(keptSeconds, 8.0);

    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored[0].duration, keptSeconds, 0.1) << "the kept sound's length, not the clock's 60 s";
    ASSERT_TRUE(stored[0].data.has_value());
    ASSERT_EQ(stored[0].data->noteHistory.size(), 1u);
    EXPECT_EQ(stored[0].data->noteHistory[0].note, 69);
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].title, "Recording Stopped");
    EXPECT_TRUE(environment->alerts.alerts[0].message.startsWith("The disk is full"))
        << environment->alerts.alerts[0].message.toStdString();
    EXPECT_TRUE(environment->alerts.alerts[0].message.contains(formatDuration(stored[0].duration)));

    // Once there is room again, the next take records as usual.
    QFile::remove(file);
    clock.at(0);
    recordWithReadings(0.5);
    EXPECT_EQ(environment->storedRecordings().size(), 2u);
    recorder.reset();
    ::umount2(QFile::encodeName(documents).constData(), MNT_DETACH);
}

// Fills the disk that holds `folder` until about `room` bytes are left free.
void fillDiskLeaving(const QString& folder, qint64 room);

// A disk with no room left at Start Recording: the musician is told under a title, with
// the take's own file named (never the descriptor it is written through) and the system's
// reason, and nothing is left at its name.
TEST_F(RecordServiceTest, AStartOnAFullDiskNamesTheTakesFileUnderATitle)
{
    if (!childtest::isTestChild()) {
        childtest::runCurrentTestInMountNamespace(120000);
        return;
    }
    childtest::announceStart();
    const QString documents = environment->root.filePath("documents");
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(documents).constData(), "tmpfs", 0, "size=64k,mode=0700"), 0)
        << std::strerror(errno);
    const auto unmount = qScopeGuard([&] {
        recorder.reset();
        ::umount2(QFile::encodeName(documents).constData(), MNT_DETACH);
    });
    ASSERT_TRUE(QDir().mkpath(Paths::sessions()));
    ASSERT_NO_FATAL_FAILURE(fillDiskLeaving(Paths::sessions(), 0));

    EXPECT_FALSE(recorder->toggleRecording());
    EXPECT_EQ(recorder->state(), RecordState::off);
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    const Alert& told = environment->alerts.alerts[0];
    EXPECT_EQ(told.title, "Cannot Record");
    EXPECT_EQ(told.message,
        "Cannot record to " + Paths::sessions()
            + "/Session.m4a: No space left on device. Free some space before you record again.");
    EXPECT_FALSE(QFileInfo::exists(Paths::sessions() + "/Session.m4a"));
}

// A documents folder in which Veltoro's own folder cannot be made: a read-only file
// system (a tmpfs mounted read-only, in a mount namespace of the test's own), or a folder
// the user may not write (the system's answer given through the file layer's seam, since
// root writes anywhere). The start's lock of the recordings could not be taken. Nothing
// is recovered there, and Start Recording says why with the system's own reason. Once the
// folder can be made, another instance that makes and holds it first keeps it: a take
// here is refused and writes nothing there. Once that one is gone, the next take holds
// the folder, says where this instance is, and records.
struct UnmadeFolderCase {
    const char* name;
    bool readOnlyFileSystem;
    const char* reason;
};

void PrintTo(const UnmadeFolderCase& c, std::ostream* os) { *os << c.name; }

class RecordServiceUnmadeFolderTest : public RecordServiceTest,
                                      public ::testing::WithParamInterface<UnmadeFolderCase> { };

TEST_P(RecordServiceUnmadeFolderTest, ATakeSaysWhyAndNothingIsWrittenThereUntilTheFolderIsHeld)
{
    const UnmadeFolderCase& c = GetParam();
    if (c.readOnlyFileSystem && !childtest::isTestChild()) {
        childtest::runCurrentTestInMountNamespace(120000);
        return;
    }
    if (c.readOnlyFileSystem)
        childtest::announceStart();
    const QString parent = environment->root.filePath("Documents");
    const QString documents = parent + "/Veltoro";
    ASSERT_TRUE(QDir().mkpath(parent));
    if (c.readOnlyFileSystem) {
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(parent).constData(), "tmpfs", MS_RDONLY, "size=64k,mode=0755"), 0)
            << std::strerror(errno);
    } else {
        FileSystem::failForTesting(FileSystem::Operation::createDirectory, EACCES, documents);
    }
    const auto restore = qScopeGuard([&] {
        RecordingsAccess::setLock(nullptr);
        FileSystem::clearFailuresForTesting();
        recorder.reset();
        ::umount2(QFile::encodeName(parent).constData(), MNT_DETACH);
    });
    Paths::setRootsForTesting(documents, environment->root.filePath("library"));
    const QString take = documents + "/Sessions/Session.m4a";
    ASSERT_TRUE(TakeJournal::write({ take }));

    LibraryLock recordings(documents, LibraryLock::Kind::recordings);
    QString error;
    ASSERT_EQ(recordings.take(&error), LibraryLock::Outcome::cannotMake) << error.toStdString();
    EXPECT_EQ(recordings.cause(), c.reason);
    RecordingsAccess::setLock(&recordings);
    EXPECT_FALSE(recordings.announce("/run/user/1/veltoro.socket", {}));

    EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList());
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList { take })) << "left for a later start";
    EXPECT_FALSE(recorder->toggleRecording());
    EXPECT_EQ(recorder->state(), RecordState::off);
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].title, "Cannot Record");
    EXPECT_TRUE(environment->alerts.alerts[0].message.startsWith(
        QStringLiteral("Veltoro cannot make its recordings folder %1: %2.").arg(documents, c.reason)))
        << environment->alerts.alerts[0].message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(documents));

    // The folder can be made now; another instance makes it and holds it first.
    if (c.readOnlyFileSystem) {
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(parent).constData(), nullptr, MS_REMOUNT, "mode=0755"), 0)
            << std::strerror(errno);
    }
    FileSystem::clearFailuresForTesting();
    {
        LibraryLock another(documents, LibraryLock::Kind::recordings);
        ASSERT_EQ(another.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
        EXPECT_FALSE(recorder->toggleRecording());
        ASSERT_EQ(environment->alerts.alerts.size(), 2u);
        EXPECT_EQ(environment->alerts.alerts[1].title, "Cannot Record");
        EXPECT_TRUE(environment->alerts.alerts[1].message.startsWith("Another Veltoro"))
            << environment->alerts.alerts[1].message.toStdString();
        EXPECT_EQ(QDir(documents).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << "written into a folder another instance holds";
    }

    clock.at(0);
    recordWithReadings(0.5);
    EXPECT_TRUE(recordings.isHeld());
    EXPECT_TRUE(QFileInfo(recordings.notePath()).isFile()) << "later starts learn where this instance is";
    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(QFileInfo(documents + "/Sessions/" + stored[0].filename().value_or("")).isFile());
}

INSTANTIATE_TEST_SUITE_P(Folders, RecordServiceUnmadeFolderTest,
    ::testing::Values(UnmadeFolderCase { "ReadOnlyFileSystem", true, "Read-only file system" },
        UnmadeFolderCase { "PermissionDenied", false, "Permission denied" }),
    [](const ::testing::TestParamInfo<UnmadeFolderCase>& info) { return std::string(info.param.name); });

// A take renamed or moved in a file manager while it records: all of it is kept where it
// was put. Within the recordings it is finished there and its session stands for it under
// its new name; elsewhere it is left as written, and no session stands for it. The
// musician is told which, and the take leaves the list of takes in progress.
struct MovedTakeCase {
    const char* name;
    const char* to; // below the test's root
    const char* sessionFolder; // nullptr: no session
    const char* title;
    const char* told;
};

void PrintTo(const MovedTakeCase& c, std::ostream* os) { *os << c.name; }

class RecordServiceMovedTakeTest : public RecordServiceTest, public ::testing::WithParamInterface<MovedTakeCase> { };

TEST_P(RecordServiceMovedTakeTest, IsKeptWhereItWasPutAndToldSo)
{
    const MovedTakeCase& c = GetParam();
    ASSERT_TRUE(TakeJournal::write({}));
    const QString to = environment->root.filePath(c.to);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(to).path()));
    ASSERT_TRUE(recorder->toggleRecording());
    const QString take = recorder->currentFilePath();
    feed(0.1);
    waitForListening();
    feed(1.0);
    readEveryTenth(0.1, 1.0, 69, 1);
    ASSERT_TRUE(QFile::rename(take, to));
    feed(1.0);
    clock.at(2.1);
    ASSERT_TRUE(stopTake(*recorder));

    EXPECT_FALSE(QFileInfo::exists(take));
    const auto decoded = MonoAudioFileDecoder::decode(to, 60 * 44100);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_NEAR(decoded.samples.size() / double(decoded.sampleRate), 2.1, 0.05) << "all of it is kept";
    const auto stored = environment->storedRecordings();
    if (c.sessionFolder) {
        EXPECT_FALSE(FragmentedM4a::isFragmented(to)) << "finished where it was put";
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].filename(), std::optional<QString>("Scales.m4a"));
        EXPECT_EQ(stored[0].path, c.sessionFolder);
        ASSERT_TRUE(stored[0].data.has_value());
        EXPECT_EQ(completions, std::vector<QString> { stored[0].id });
    } else {
        EXPECT_TRUE(stored.empty());
        EXPECT_TRUE(completions.empty());
    }
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    EXPECT_EQ(environment->alerts.alerts[0].title, c.title);
    EXPECT_TRUE(environment->alerts.alerts[0].message.contains(QString(c.told).arg(to)))
        << environment->alerts.alerts[0].message.toStdString();
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));

    // The next take records as usual.
    clock.at(0);
    recordWithReadings(0.5);
    EXPECT_EQ(environment->storedRecordings().size(), stored.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Places, RecordServiceMovedTakeTest,
    ::testing::Values(
        MovedTakeCase { "RenamedInItsFolder", "documents/Sessions/Scales.m4a", "", "Recording Renamed",
            "renamed “Scales.m4a” while it was being made. It is saved under that name, with its session" },
        MovedTakeCase { "MovedIntoAFolderOfTheRecordings", "documents/Sessions/Etudes/Scales.m4a", "Etudes",
            "Recording Renamed", "renamed “Etudes/Scales.m4a”" },
        MovedTakeCase { "MovedOutOfTheRecordings", "Desktop/Scales.m4a", nullptr, "Recording Moved",
            "moved to “%1” while it was being made. It is kept there whole (00:02), but no session was saved" }),
    [](const ::testing::TestParamInfo<MovedTakeCase>& info) { return std::string(info.param.name); });

// A take moved to another disk in a file manager while it records: the file manager
// copies what the file holds so far and deletes it here. The copy is left as it is, no
// session stands for the take, and the musician is told what happened in their words:
// not that none of its sound was kept, since the copy holds it until the move.
TEST_F(RecordServiceTest, ATakeMovedToAnotherDiskWhileItRecordsIsToldWhatHappened)
{
    ASSERT_TRUE(TakeJournal::write({}));
    const QString copy = environment->root.filePath("Other disk/Session.m4a");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(recorder->toggleRecording());
    const QString take = recorder->currentFilePath();
    feed(0.1);
    waitForListening();
    feed(2.0);
    readEveryTenth(0.1, 2.0, 69, 1);
    // The writer has put its first fragments on the disk.
    const auto onDisk = [&] {
        const FileDescriptor file(::open(QFile::encodeName(take).constData(), O_RDONLY | O_CLOEXEC));
        return file.isOpen() ? FragmentedM4a::audioSeconds(file.get()).value_or(0.0) : 0.0;
    };
    ASSERT_EVENTUALLY(onDisk() >= 1.0, 60000);
    ASSERT_TRUE(QFile::copy(take, copy));
    ASSERT_TRUE(QFile::remove(take));
    const QByteArray copied = [&] {
        QFile file(copy);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    feed(1.0);
    clock.at(3.1);
    ASSERT_TRUE(stopTake(*recorder));

    EXPECT_FALSE(QFileInfo::exists(take)) << "a name given up is not made again";
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), copied) << "the copy is left as it is";
    EXPECT_TRUE(environment->storedRecordings().empty());
    EXPECT_TRUE(completions.empty());
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    const Alert& told = environment->alerts.alerts[0];
    EXPECT_EQ(told.title, "Recording Moved or Deleted");
    EXPECT_EQ(told.message,
        "The recording “Session.m4a” was taken out of its folder while it was being made: moved to another disk, or "
        "deleted. No session was saved for it. If it was moved, the copy holds what was recorded until the move.");
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));
}

void fillDiskLeaving(const QString& folder, qint64 room)
{
    struct statvfs disk { };
    ASSERT_EQ(::statvfs(QFile::encodeName(folder).constData(), &disk), 0) << std::strerror(errno);
    qint64 left = static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize) - room;
    QFile filler(folder + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly)) << filler.errorString().toStdString();
    const QByteArray block(4096, '\0');
    for (; left > 0; left -= block.size())
        ASSERT_EQ(filler.write(block), block.size()) << filler.errorString().toStdString();
}

QString RecordServiceTest::stopAsTheDiskFillsBehindTheWriter(const std::function<void()>& readings)
{
    if (!QDir().mkpath(Paths::sessions()) || !TakeJournal::write({})) {
        ADD_FAILURE() << "no recordings folder or take journal on the small disk";
        return {};
    }
    WriterGate gate;
    const auto released = holdWriter(gate);
    const QString take = recordFor(6.0);
    if (take.isEmpty())
        return {};
    readings();
    clock.at(6.0);
    EXPECT_TRUE(recorder->toggleRecording());
    EXPECT_TRUE(recorder->isFinishing());
    fillDiskLeaving(Paths::sessions(), 24 * 1024);
    gate.release();
    EXPECT_TRUE(waitUntilWhole(*recorder));
    return take;
}

// A take whose file was left unfinished is still written down, and the next start's
// recovery finishes it with the sound it kept.
void expectFinishedByTheNextStart(const QString& take, double keptSeconds)
{
    EXPECT_TRUE(FragmentedM4a::isFragmented(take));
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList { take }));
    EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList { take });
    EXPECT_FALSE(FragmentedM4a::isFragmented(take));
    const AudioFileProbe probe = AudioFileProbe::read(take);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, keptSeconds, 0.05);
}

// The disk fills while a lagging writer catches up after the stop: the musician is told
// with the length kept and the cause, the session is as long as the kept sound (dated and
// scored on it alone), and the file stays written down until the next start finishes it.
TEST_F(RecordServiceTest, ADiskThatFillsAfterTheStopIsToldWithTheLengthKept)
{
    if (!childtest::isTestChild()) {
        childtest::runCurrentTestInMountNamespace(120000);
        return;
    }
    childtest::announceStart();
    const QString documents = environment->root.filePath("documents");
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(documents).constData(), "tmpfs", 0, "size=1m,mode=0700"), 0)
        << std::strerror(errno);
    const auto unmount = qScopeGuard([&] {
        recorder.reset();
        ::umount2(QFile::encodeName(documents).constData(), MNT_DETACH);
    });
    const QString take = stopAsTheDiskFillsBehindTheWriter([this] {
        readEveryTenth(0.1, 1.0, 69, 1);
        // Near the end of the take: sound the disk has no room for by then.
        readEveryTenth(5.0, 5.8, 71, 20);
    });
    ASSERT_FALSE(take.isEmpty());
    ASSERT_FALSE(HasFailure());

    const auto decoded = MonoAudioFileDecoder::decode(take, 60 * 44100);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    const double keptSeconds = decoded.samples.size() / double(decoded.sampleRate);
    EXPECT_GT(keptSeconds, 0.5);
    EXPECT_LT(keptSeconds, 4.0);
    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored[0].duration, keptSeconds, 0.1) << "the kept sound's length, not the take's 6 s";
    EXPECT_LT(stored[0].date, origin.addSecs(4)) << "it ends where the kept sound does";
    ASSERT_TRUE(stored[0].data.has_value());
    ASSERT_EQ(stored[0].data->noteHistory.size(), 1u) << "only the readings of the kept sound are scored";
    EXPECT_EQ(stored[0].data->noteHistory[0].note, 69);

    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    const Alert& told = environment->alerts.alerts[0];
    EXPECT_EQ(told.title, "Recording Stopped");
    EXPECT_TRUE(told.message.startsWith("The disk filled up while the recording was being saved"))
        << told.message.toStdString();
    EXPECT_TRUE(told.message.contains("only the first " + formatDuration(stored[0].duration)))
        << told.message.toStdString();
    EXPECT_TRUE(told.message.contains("it ran " + formatDuration(6.0))) << told.message.toStdString();
    EXPECT_TRUE(told.message.contains("What was kept is saved and scored.")) << told.message.toStdString();
    EXPECT_TRUE(told.message.contains("Free some space")) << told.message.toStdString();

    ASSERT_TRUE(QFile::remove(Paths::sessions() + "/filler"));
    expectFinishedByTheNextStart(take, stored[0].duration);
}

// The same, with every note heard after what the disk had room for: the session keeps
// the sound without a score, and the musician is not told it was scored.
TEST_F(RecordServiceTest, ADiskThatFillsAfterTheStopSaysScoredOnlyWhenTheSessionIs)
{
    if (!childtest::isTestChild()) {
        childtest::runCurrentTestInMountNamespace(120000);
        return;
    }
    childtest::announceStart();
    const QString documents = environment->root.filePath("documents");
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(documents).constData(), "tmpfs", 0, "size=1m,mode=0700"), 0)
        << std::strerror(errno);
    const auto unmount = qScopeGuard([&] {
        recorder.reset();
        ::umount2(QFile::encodeName(documents).constData(), MNT_DETACH);
    });
    const QString take = stopAsTheDiskFillsBehindTheWriter([this] { readEveryTenth(5.0, 5.8, 71, 20); });
    ASSERT_FALSE(take.isEmpty());
    ASSERT_FALSE(HasFailure());

    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_LT(stored[0].duration, 4.0);
    EXPECT_FALSE(stored[0].data.has_value()) << "no note was heard in what was kept";
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    const QString told = environment->alerts.alerts[0].message;
    EXPECT_TRUE(told.contains("What was kept is saved.")) << told.toStdString();
    EXPECT_FALSE(told.contains("scored")) << told.toStdString();
    ASSERT_TRUE(QFile::remove(Paths::sessions() + "/filler"));
}

// Every piece reached the file but making it an ordinary file failed after the take ended
// (here: other files lie at every name the finished copy may have), whether the musician or the
// device ended it. The musician is told so with the length kept, the session keeps its
// whole length and score, and the next start finishes the file.
struct LateFinishCase {
    const char* name;
    bool deviceStops;
    const char* toldFirst; // how the alert begins
};

void PrintTo(const LateFinishCase& c, std::ostream* os) { *os << c.name; }

class RecordServiceLateFinishTest : public RecordServiceTest, public ::testing::WithParamInterface<LateFinishCase> { };

TEST_P(RecordServiceLateFinishTest, IsToldAndLeftForTheNextStart)
{
    const LateFinishCase& c = GetParam();
    ASSERT_TRUE(TakeJournal::write({}));
    // Folders at every hidden name the finished copy may have: nothing a finishing replaces.
    QStringList blockers { Paths::sessions() + "/.Session.m4a.finishing" };
    for (int number = 2; number <= 64; ++number)
        blockers << Paths::sessions() + "/.Session.m4a.finishing-" + QString::number(number);
    for (const QString& blocker : blockers)
        ASSERT_TRUE(QDir().mkpath(blocker));
    ASSERT_TRUE(recorder->toggleRecording());
    const QString take = recorder->currentFilePath();
    long long fedFrames = feed(0.1);
    waitForListening();
    fedFrames += feed(1.9);
    readEveryTenth(0.1, 1.8, 69, 1);
    clock.at(2.0);
    if (c.deviceStops) {
        device->setGone("unplugged");
        device->interruptStream();
        settleAudio();
        ASSERT_TRUE(waitUntilWhole(*recorder));
    } else {
        ASSERT_TRUE(stopTake(*recorder));
    }

    const double soundSeconds = fedFrames / device->sampleRate();
    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored[0].duration, soundSeconds, 0.05);
    ASSERT_TRUE(stored[0].data.has_value());
    EXPECT_EQ(stored[0].data->noteHistory.size(), 1u);
    EXPECT_EQ(completions, std::vector<QString> { stored[0].id });
    ASSERT_EQ(environment->alerts.alerts.size(), 1u);
    const Alert& told = environment->alerts.alerts[0];
    EXPECT_EQ(told.title, "Recording Stopped");
    EXPECT_TRUE(told.message.startsWith(c.toldFirst)) << told.message.toStdString();
    EXPECT_TRUE(told.message.contains(formatDuration(stored[0].duration))) << told.message.toStdString();
    EXPECT_TRUE(told.message.contains("“.Session.m4a.finishing” and 63 more, are all taken by other files"))
        << told.message.toStdString();
    EXPECT_TRUE(told.message.contains("finished the next time Veltoro starts")) << told.message.toStdString();

    for (const QString& blocker : blockers)
        ASSERT_TRUE(QDir(blocker).removeRecursively());
    expectFinishedByTheNextStart(take, soundSeconds);
    if (c.deviceStops) {
        EXPECT_TRUE(recorder->takeDeviceLossAnnouncement());
        device->setGone({});
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, RecordServiceLateFinishTest,
    ::testing::Values(LateFinishCase { "StoppedByTheMusician", false, "Saving the recording failed (" },
        LateFinishCase { "EndedByTheDevice", true, "The audio device stopped" }),
    [](const ::testing::TestParamInfo<LateFinishCase>& info) { return std::string(info.param.name); });

struct ReverbCase {
    float amount;
    bool withReverb;
    double mix;
    double decay;
};

void PrintTo(const ReverbCase& c, std::ostream* os)
{
    *os << "amount " << c.amount << (c.withReverb ? ", on" : ", off");
}

class RecordServiceReverbTest : public RecordServiceTest, public ::testing::WithParamInterface<ReverbCase> { };

TEST_P(RecordServiceReverbTest, FilterFollowsTheSettings)
{
    const ReverbCase c = GetParam();
    Settings::shared().recordingReverb = c.amount;
    Settings::shared().bRecordWithReverb = c.withReverb;
    ASSERT_TRUE(recorder->toggleRecording());
    ASSERT_NE(recorder->reverb(), nullptr);
    EXPECT_DOUBLE_EQ(recorder->reverb()->dryWetMix(), c.mix);
    EXPECT_DOUBLE_EQ(recorder->reverb()->decayTimeAtNyquist(), c.decay);
    EXPECT_EQ(recorder->reverb()->isBypassed(), !c.withReverb);
    ASSERT_TRUE(stopTake(*recorder));
    EXPECT_EQ(recorder->reverb(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Amounts, RecordServiceReverbTest,
    ::testing::Values(ReverbCase { 0.0f, true, 20, 3 }, ReverbCase { 1.0f, true, 100, 20 },
        ReverbCase { 0.5f, true, 60, 11.5 }, ReverbCase { 0.5f, false, 60, 11.5 }));

TEST_F(RecordServiceTest, SettingsReachTheSharedRecordersFilterWhileItRecords)
{
    RecordService& shared = RecordService::shared();
    ASSERT_TRUE(shared.toggleRecording());
    ASSERT_NE(shared.reverb(), nullptr);
    EXPECT_TRUE(shared.reverb()->isBypassed());
    Settings::shared().bRecordWithReverb = true;
    EXPECT_FALSE(shared.reverb()->isBypassed());
    Settings::shared().recordingReverb = 1.0f;
    EXPECT_DOUBLE_EQ(shared.reverb()->dryWetMix(), 100);
    EXPECT_DOUBLE_EQ(shared.reverb()->decayTimeAtNyquist(), 20);
    shared.stopRecording();
    EXPECT_TRUE(waitUntilWhole(shared));
}

} // namespace
