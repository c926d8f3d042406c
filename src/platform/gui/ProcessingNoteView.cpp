/*
 * Lays the note out as a horizontal row: the indicator, a centred label that takes the spare
 * width, and optionally a flat cancel button appended later to the same layout.
 */
#include "platform/gui/ProcessingNoteView.h"

#include "platform/gui/ActivityIndicatorView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ProcessingNoteView::ProcessingNoteView(
    const QString& text, const QFont& font, const QColor& textColor, const QColor& indicatorColor, QWidget* parent)
    : QWidget(parent)
    , indicator_(new ActivityIndicatorView(indicatorColor, this))
    , label_(new QLabel(text, this))
{
    // Plain text, so any markup in the text is shown literally.
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(font);
    label_->setAlignment(Qt::AlignCenter);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, textColor);
    label_->setPalette(palette);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(12);
    row->addWidget(indicator_, 0, Qt::AlignVCenter);
    // A stretch of 1 gives the label all remaining width.
    row->addWidget(label_, 1, Qt::AlignVCenter);
}

void ProcessingNoteView::addCancelButton(const QString& title, std::function<void()> action)
{
    // Only one button is ever added; a second call is ignored and its action dropped.
    if (cancelButton_)
        return;
    cancelButton_ = new QPushButton(title, this);
    cancelButton_->setFlat(true);
    cancelButton_->setCursor(Qt::PointingHandCursor);
    cancelButton_->setFont(label_->font());
    QPalette palette = cancelButton_->palette();
    palette.setColor(QPalette::ButtonText, QColor(0, 122, 255));
    cancelButton_->setPalette(palette);
    cancelButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; color: rgb(0, 122, 255); }"));
    // The cast relies on the constructor having installed a QHBoxLayout.
    static_cast<QHBoxLayout*>(layout())->addWidget(cancelButton_, 0, Qt::AlignVCenter);
    connect(cancelButton_, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
}
