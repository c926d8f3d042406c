#pragma once

#include "model/DatabaseService.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Readable texts in test failures.

// Each test gets its own application-support and documents folders.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString applicationSupport() const { return root_.path() + QStringLiteral("/support"); }
    QString documents() const { return root_.path() + QStringLiteral("/documents"); }
    DatabaseService& service() { return DatabaseService::shared(); }

    QTemporaryDir root_;

private:
    QString savedDocuments_;
    QString savedLibrary_;
};

// The bytes of a file; none when it cannot be read.
QByteArray readAll(const QString& file);

// Runs SQL through the SQLCipher command-line program (out of process), the key
// given on standard input; for making fixtures of the older generation.
bool runSqlCipher(const QString& file, const QString& key, const QByteArray& sql, QString* output = nullptr);
