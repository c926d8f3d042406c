#pragma once

#include "support/QtPrinters.h"

#include <QPointingDevice>
#include <QString>
#include <QTest>
#include <ostream>

// Readable QString values in test failures.

// One touch screen for all tests of the program, made once the application exists.
inline QPointingDevice* touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}
