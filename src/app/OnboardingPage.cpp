#include "app/OnboardingPage.h"

#include "app/OnboardingNavigator.h"

#include <QPalette>

OnboardingPage::OnboardingPage(std::shared_ptr<OnboardingNavigator> navigator, QWidget* parent)
    : ViewController(parent)
    , navigator(std::move(navigator))
{
    // Opaque, so the page underneath does not show through during a slide.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
}
