#pragma once

#include "platform/gui/ThemeManager.h"

#include <gtest/gtest.h>

// Tests that need a known theme: loads one of the application's theme files.
class ThemedTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight")); }
    static QColor themeColor(const char* keyPath) { return ThemeManager::shared().color(keyPath).value_or(QColor()); }
};
