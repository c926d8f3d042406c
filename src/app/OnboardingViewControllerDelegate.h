#pragma once

// How the onboarding navigator tells the scene that onboarding has ended.
class OnboardingViewControllerDelegate {
public:
    virtual ~OnboardingViewControllerDelegate() = default;
    virtual void onboardingDidComplete() = 0;
};
