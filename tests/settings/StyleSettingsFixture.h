#pragma once

#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "platform/DesktopAppearance.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/AlternateIcons.h"
#include "platform/gui/Form.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SwitchRow.h"
#include "platform/gui/ThemeManager.h"
#include "settings/SettingsStyleViewController.h"
#include "settings/SocialProvidersPickerRow.h"
#include "support/RecordingAnalyticsProvider.h"
#include "ui/VeltoroThemeManager.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

// A desktop whose appearance the test sets; changing it reports the change as the portal does.
class FakeDesktopAppearance : public DesktopAppearance {
public:
    FakeDesktopAppearance()
        : DesktopAppearance(Detached {}, nullptr)
    {
    }
    InterfaceStyle interfaceStyle() const override { return style; }
    void change(InterfaceStyle newStyle)
    {
        style = newStyle;
        emit interfaceStyleChanged(newStyle);
    }
    InterfaceStyle style = InterfaceStyle::unspecified;
};

// The style form at the root of a navigation screen on screen, over a desktop whose
// appearance the test sets, an analytics recorder, the primary icon and no 75 % session.
class StyleSettingsTest : public ::testing::Test {
protected:
    using InterfaceStyle = VeltoroThemeManager::InterfaceStyle;

    void SetUp() override
    {
        Settings& settings = Settings::shared();
        settings.hasScored75Percent = 0;
        setDesktop(InterfaceStyle::unspecified);
        useTheme(true, false);
        AlternateIcons::shared().setAlternateIconName(std::nullopt, {});
    }
    void TearDown() override
    {
        navigation.reset();
        setDesktop(InterfaceStyle::unspecified);
        Settings::shared().hasScored75Percent = 0;
        AlternateIcons::shared().setAlternateIconName(std::nullopt, {});
    }

    // The stored and current choice of theme and of following the desktop.
    static void useTheme(bool light, bool followDesktop)
    {
        Settings& settings = Settings::shared();
        VeltoroThemeManager().setup(light, 844);
        VeltoroThemeManager::switchTheme(light, settings);
        settings.bThemeAuto = followDesktop;
        settings.defaults.setBool(SettingsKey::bThemeAuto, followDesktop);
    }

    void setDesktop(InterfaceStyle style) { desktop.style = style; }

    // A new form on screen, built from the settings as they are now.
    void openForm()
    {
        navigation.reset();
        screen = new SettingsStyleViewController(desktop);
        navigation = std::make_unique<NavigationController>(screen);
        navigation->setTransitionScheduler(clock);
        navigation->resize(390, 844);
        navigation->show();
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        QCoreApplication::processEvents();
        analytics->clear();
    }

    Form& form() const { return *screen->form(); }
    SwitchRow* darkMode() const { return form().rowBy<SwitchRow>("Dark Mode"); }
    SwitchRow* useDevice() const { return form().rowBy<SwitchRow>("Use Device Settings"); }
    SocialProvidersPickerRow* picker() const { return form().rowBy<SocialProvidersPickerRow>("Icons1"); }
    SocialProvidersPickerCell* pickerCell() const { return picker() ? picker()->cell() : nullptr; }

    // Each event as its name and its first telling parameter.
    QStringList events() const
    {
        QStringList names;
        for (const auto& event : analytics->events) {
            QString detail;
            if (event.parameters.contains("button_name"))
                detail = event.parameters.value("button_name").toString() + "@"
                    + event.parameters.value("page_name").toString();
            else if (event.parameters.contains("name"))
                detail = event.parameters.value("name").toString();
            else if (event.parameters.contains("value"))
                detail = event.parameters.value("value").toString();
            else
                detail = event.parameters.value("page_name").toString();
            names << event.name + ":" + detail;
        }
        return names;
    }

    FakeDesktopAppearance desktop;
    VirtualScheduler clock;
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
    std::unique_ptr<NavigationController> navigation;
    SettingsStyleViewController* screen = nullptr;
};
