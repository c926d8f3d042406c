#pragma once

class QLabel;
class QWidget;
class RaisedButton;

// What the onboarding pages share in their looks.
namespace OnboardingPictures {

// Plays the animated picture "group" in the label, over and over.
void playGroupAnimation(QLabel* imageView);
// The theme's tint, read once, as the button's colour (none when the theme has none).
void tintButton(RaisedButton* button);
// Keeps the page's content and its confetti covering the whole page.
void fillPage(QWidget* page, QWidget* content, QWidget* confetti);

} // namespace OnboardingPictures
