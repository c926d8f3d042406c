/*
 * Gives each sessions test its own database file in a temporary directory and a SessionStore over
 * it, loads the light theme, and fixes the tolerance and transposition settings. SetUp saves the
 * shared settings' values before overwriting them, and TearDown writes them back, so
 * Settings::shared() is left as each test found it. Helpers change those shared settings, add a
 * recording row with given statistics, and read theme colours.
 */
#pragma once

#include "model/Database.h"
#include "model/DatabaseSchema.h"
#include "model/SessionStore.h"
#include "model/Settings.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/ThemeManager.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A database and store of the test's own, the light theme, a virtual clock, and the
// tolerance settings put back afterwards.
class SessionsFixture : public ::testing::Test {
protected:
    // A failed ASSERT returns from SetUp, and gtest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(QStringLiteral("OriginalLight")));
        ASSERT_TRUE(dir_.isValid());
        DatabaseError error;
        database_ = Database::open(dir_.path() + "/sessions.sqlite", DatabaseSchema::currentVersion, {}, &error);
        ASSERT_TRUE(database_);
        store_ = std::make_unique<SessionStore>(*database_);
        Settings& settings = Settings::shared();
        // These are saved before setTolerance and setTransposition overwrite them below.
        savedTuningWidth_ = settings.tuningWidth.value();
        savedVibratoWidth_ = settings.vibratoWidth.value();
        savedTransposition_ = settings.transposition.value();
        // Tests start at a tuning width of 6, no vibrato width and no transposition.
        setTolerance(6, 0);
        setTransposition(0);
    }
    void TearDown() override
    {
        Settings& settings = Settings::shared();
        settings.tuningWidth.setValue(savedTuningWidth_);
        settings.vibratoWidth.setValue(savedVibratoWidth_);
        settings.transposition.setValue(savedTransposition_);
        // The store goes before the database, since it was built on a reference to it.
        store_.reset();
        database_.reset();
    }

    static void setTolerance(int tuningWidth, float vibratoWidth)
    {
        Settings::shared().tuningWidth.setValue(tuningWidth);
        Settings::shared().vibratoWidth.setValue(vibratoWidth);
    }
    static void setTransposition(int semitones)
    {
        // Transposition is stored as a whole Instrument, so it is read, only its transposition
        // field is changed, and it is written back with its other fields kept.
        Instrument instrument = Settings::shared().transposition.value();
        instrument.transposition = semitones;
        Settings::shared().transposition.setValue(instrument);
    }

    // Stores a recording with these statistics and gives its live object.
    SessionRef addSession(const QString& id, double duration, SessionData data)
    {
        Session session;
        session.id = id;
        session.name = QStringLiteral("Session");
        // For example, id "a" gives filename "a.m4a", and its data gets the id "data-a".
        session.setFilename(id + QStringLiteral(".m4a"));
        session.duration = duration;
        data.id = QStringLiteral("data-") + id;
        session.data = data;
        return store_->add(session);
    }

    static QColor themeColor(const char* keyPath)
    {
        // A missing key gives a default, invalid QColor instead of failing.
        return ThemeManager::shared().color(QLatin1String(keyPath)).value_or(QColor());
    }

    QTemporaryDir dir_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<SessionStore> store_;
    VirtualScheduler scheduler_;

private:
    int savedTuningWidth_ = 0;
    float savedVibratoWidth_ = 0;
    Instrument savedTransposition_;
};
