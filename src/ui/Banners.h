#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

// Shows a notification banner over whatever screen is visible: the title over the
// description, with an optional 35 x 35 image, in the current theme's colours; it goes
// away by itself after 2 s or when tapped. Shows nothing when the theme lacks its colours.
void showNotification(const QString& title, const QString& description, const std::optional<QImage>& image = {});
// The same without the image, for a failure told with its reason, which may take a while
// to read: it stays until it is tapped (or replaced by a newer banner).
void showLastingNotification(const QString& title, const QString& description);

// Shows a processing note with a spinning indicator that stays until it is dismissed
// through BannerPresenter::shared().dismiss(name) (or replaced by a newer banner).
// Returns the note's name, which is its text.
QString showProcessingNote(const QString& text);
// The same with a "Cancel" button beside the text, which runs `cancel`. The note is made
// wide enough for `widestText`, the longest text updateProcessingNote will give it.
QString showProcessingNote(const QString& text, std::function<void()> cancel, const QString& widestText = {});
// Changes the text shown by the note of this name while it is on screen (its name stays).
void updateProcessingNote(const QString& name, const QString& text);
