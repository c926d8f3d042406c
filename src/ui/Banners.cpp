/*
 * Presents notification banners and processing notes through the shared banner presenter.
 * Notifications take their background and text colours from the theme and differ in their image
 * and in how long they stay. Processing notes are named by their text, so updateProcessingNote
 * finds a note by that name while the presenter still shows it.
 */
#include "ui/Banners.h"

#include "platform/gui/BannerPresenter.h"
#include "platform/gui/NotificationMessageView.h"
#include "platform/gui/ProcessingNoteView.h"
#include "platform/gui/ThemeManager.h"

#include <QLabel>

namespace {

QFont systemFont(int size, bool bold)
{
    QFont font;
    // Only the pixel size and the weight are set; everything else is the default font.
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

void showNotificationFor(const QString& title, const QString& description, const std::optional<QImage>& image,
    std::optional<int> displayDuration)
{
    const std::optional<QColor> background = ThemeManager::shared().color(QStringLiteral("Global.backgroundColor"));
    // If either theme colour is missing, nothing is shown at all.
    if (!background)
        return;
    const std::optional<QColor> text = ThemeManager::shared().color(QStringLiteral("Global.textColor"));
    if (!text)
        return;

    BannerAttributes attributes = BannerAttributes::centerFloat();
    attributes.background = *background;
    attributes.entrance = BannerAttributes::Entrance::scaleAndFade;
    attributes.maximumWidth = 280;
    attributes.displayDuration = displayDuration;

    // The title is regular 16 px and the description bold 14 px, both centred in the theme's text
    // colour.
    const NotificationMessageView::LabelContent titleContent { title, systemFont(16, false), *text, Qt::AlignCenter };
    const NotificationMessageView::LabelContent descriptionContent { description, systemFont(14, true), *text,
        Qt::AlignCenter };
    std::optional<NotificationMessageView::ImageContent> imageContent;
    if (image)
        imageContent = NotificationMessageView::ImageContent { *image, QSize(35, 35) };
    BannerPresenter::shared().show(
        new NotificationMessageView(titleContent, descriptionContent, imageContent), attributes);
}

} // namespace

void showNotification(const QString& title, const QString& description, const std::optional<QImage>& image)
{
    // Uses the duration a default BannerAttributes has.
    showNotificationFor(title, description, image, BannerAttributes().displayDuration);
}

void showLastingNotification(const QString& title, const QString& description)
{
    showNotificationFor(title, description, std::nullopt, std::nullopt);
}

// No cancel button and an empty widest text, so the label's minimum width is 0 and it sizes to its
// text.
QString showProcessingNote(const QString& text) { return showProcessingNote(text, {}); }

void updateProcessingNote(const QString& name, const QString& text)
{
    BannerPresenter& presenter = BannerPresenter::shared();
    // A different note on screen, or none at all, leaves everything unchanged, so a stale name
    // does nothing.
    if (presenter.currentName() != name || !presenter.currentWindow())
        return;
    // qobject_cast gives null when the current banner is not a processing note.
    if (auto* note = qobject_cast<ProcessingNoteView*>(presenter.currentWindow()->view()))
        note->label()->setText(text);
}

QString showProcessingNote(const QString& text, std::function<void()> cancel, const QString& widestText)
{
    auto* view = new ProcessingNoteView(text, systemFont(18, true), Qt::black, Qt::gray);
    const bool cancellable = bool(cancel);
    if (cancellable)
        view->addCancelButton(QStringLiteral("Cancel"), std::move(cancel));
    // Room for the longest text to come: the note keeps the width it was shown with.
    view->label()->setMinimumWidth(view->label()->fontMetrics().horizontalAdvance(widestText));

    BannerAttributes attributes = BannerAttributes::centerFloat();
    // The name is the text itself, so two notes with the same text share one name.
    attributes.name = text;
    attributes.displayDuration = std::nullopt;
    attributes.width = BannerAttributes::Width::fitContent;
    attributes.height = 88;
    // A Cancel button beside the text needs more than the note alone.
    attributes.maximumWidth = cancellable ? 340 : 280;
    attributes.maximumHeight = 88;
    attributes.tapAction = BannerAttributes::TapAction::absorb;
    attributes.background = Qt::white;
    BannerPresenter::shared().show(view, attributes);
    // The caller keeps this to dismiss or update the note; it stays the text first shown, even
    // after updateProcessingNote changes the label.
    return text;
}
