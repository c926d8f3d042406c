/*
 * Test fixtures for the recorder's rows and screens. SessionsThemedTest loads the "OriginalLight"
 * theme and looks up its colours. SessionsLibraryTest builds on it with a temporary root holding
 * documents and support folders. Paths and DatabaseService are pointed at that root, and a
 * SessionStore is opened over the database's realm. Tests use store_ between SetUp and TearDown.
 */
#pragma once

#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "model/SessionStore.h"
#include "platform/gui/ThemeManager.h"
#include "platform/gui/ViewLayerProperties.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Tests of the recorder's rows and screens: a known theme.
class SessionsThemedTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight")); }
    // A missing key gives an invalid QColor, so a comparison fails instead of crashing.
    static QColor themeColor(const char* keyPath) { return ThemeManager::shared().color(keyPath).value_or(QColor()); }
};

// A recordings folder and a database file of the test's own, and a store over them.
class SessionsLibraryTest : public SessionsThemedTest {
protected:
    // The order matters: the folders exist before Paths and the database are pointed at them, and
    // the store is opened only after the database settings are in place.
    void SetUp() override
    {
        SessionsThemedTest::SetUp();
        ASSERT_TRUE(root_.isValid());
        QDir().mkpath(support());
        QDir().mkpath(documents());
        Paths::setRootsForTesting(documents(), support());
        DatabaseService::shared().setLocations({ { support(), documents() } });
        DatabaseService::shared().setOlderDatabaseKeyProvider([] { return QString(); });
        DatabaseService::shared().setFileMover({});
        QDir().mkpath(Paths::sessions());
        store_ = std::make_unique<SessionStore>(DatabaseService::shared().realm());
    }
    void TearDown() override
    {
        store_.reset();
        // The store is released first. The database is then pointed at paths under the root that
        // are never created, so it stops using the test's folders before QTemporaryDir deletes
        // them.
        DatabaseService::shared().setLocations({ { root_.path() + "/gone", root_.path() + "/gone" } });
    }
    QString support() const { return root_.path() + QStringLiteral("/support"); }
    QString documents() const { return root_.path() + QStringLiteral("/documents"); }

    QTemporaryDir root_;
    std::unique_ptr<SessionStore> store_;
};
