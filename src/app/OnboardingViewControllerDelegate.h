#pragma once

// Told when the musician leaves the last onboarding page; the scene delegate adopts it.
class OnboardingViewControllerDelegate {
public:
    virtual ~OnboardingViewControllerDelegate() = default;
    virtual void onboardingDidComplete() = 0;
};
