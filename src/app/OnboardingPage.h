#pragma once

#include "platform/gui/ViewController.h"

#include <memory>

class OnboardingNavigator;

// The base of the onboarding pages: a white screen that holds the navigator, which made
// it, for as long as it lives. Pages are only made by the navigator.
class OnboardingPage : public ViewController {
    Q_OBJECT
public:
    explicit OnboardingPage(std::shared_ptr<OnboardingNavigator> navigator, QWidget* parent = nullptr);

    std::shared_ptr<OnboardingNavigator> navigator;
};
