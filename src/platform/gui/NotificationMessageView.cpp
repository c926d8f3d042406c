/*
 * Builds a notification banner: a horizontal row with an optional fixed-size image, followed by a
 * column holding the title above the description. Each label is plain text with its own font,
 * colour and alignment, and wraps words. Break points are added to long words so they can wrap
 * too. The image is scaled to cover its box and cropped evenly.
 */
#include "platform/gui/NotificationMessageView.h"

#include "platform/gui/BreakableText.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

// Narrower than any banner's text: a longer word (a path) may break within it.
constexpr int narrowestLine = 200;

// The font is set before fontMetrics is read, so the break points match the label's own font.
// Plain text keeps markup in the text from being interpreted. The colour goes through the
// palette's WindowText.
QLabel* makeLabel(const NotificationMessageView::LabelContent& content, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(content.font);
    label->setText(withBreakableWords(content.text, label->fontMetrics(), narrowestLine));
    label->setAlignment(content.alignment);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, content.color);
    label->setPalette(palette);
    return label;
}

// Scaled to fill the size: the image covers it, the overflow is cut evenly.
QPixmap scaledToFill(const QImage& image, const QSize& size)
{
    // Example: a 400×200 image for a 100×100 box scales to 200×100. The offset is (50, 0), so the
    // middle 100×100 is kept.
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QPoint offset((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2);
    return QPixmap::fromImage(scaled.copy(QRect(offset, size)));
}

} // namespace

NotificationMessageView::NotificationMessageView(const LabelContent& title, const LabelContent& description,
    const std::optional<ImageContent>& image, const QMargins& insets, int spacing, QWidget* parent)
    : QWidget(parent)
    , title_(makeLabel(title, this))
    , description_(makeLabel(description, this))
{
    // The row spacing equals the left inset, so the gap after the image matches the margin. A null
    // image adds nothing, and the text column takes the remaining width through stretch 1.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(insets);
    row->setSpacing(insets.left());
    if (image && !image->image.isNull()) {
        image_ = new QLabel(this);
        image_->setFixedSize(image->size);
        image_->setPixmap(scaledToFill(image->image, image->size));
        row->addWidget(image_, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(spacing);
    texts->addWidget(title_);
    texts->addWidget(description_);
    row->addLayout(texts, 1);
}
