/*
 * Lays out a form row with an optional image on the left and an optional accessory (chevron or
 * checkmark) on the right. The title, a right-aligned detail value and an optional control share
 * the space between. layoutContent() runs on every resize and after each setter, placing pieces
 * from both edges inwards. The title's width comes from a set percentage of the cell, its natural
 * width, or all the space. When title and value collide, the title wraps down to its longest word
 * and the value may wrap too. Two small painted views sit alongside: a solid colour swatch bound
 * to a theme key, and the accessory glyph.
 */
#include "platform/gui/FormCell.h"

#include "platform/gui/ThemeManager.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
// Inset from the cell's left and right edges.
constexpr int margin = 16;
// Gap between neighbouring pieces.
constexpr int spacing = 8;
// Side of the square image.
constexpr int imageSize = 24;
} // namespace

FormColorView::FormColorView(const QString& keyPath, QWidget* parent)
    : QWidget(parent)
{
    // With an empty key path the colour stays at its default until setColor is called.
    if (!keyPath.isEmpty())
        bindColor(keyPath);
}

void FormColorView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void FormColorView::bindColor(const QString& keyPath)
{
    // The callback repaints through setColor each time the theme gives the key a new colour.
    ThemeManager::shared().bindColor(
        this, QStringLiteral("color"), keyPath, [this](const QColor& color) { setColor(color); });
}

void FormColorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color_);
}

FormAccessoryView::FormAccessoryView(QWidget* parent)
    : QWidget(parent)
{
    // The accessory never takes clicks; they fall through to the cell.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FormAccessoryView::setType(Type type)
{
    type_ = type;
    update();
}

void FormAccessoryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    QPainterPath path;
    // A chevron 6 wide and 12 high in the text colour, or a checkmark in the highlight colour,
    // both centred.
    if (type_ == Type::disclosureIndicator) {
        path.moveTo(c.x() - 3, c.y() - 6);
        path.lineTo(c.x() + 3, c.y());
        path.lineTo(c.x() - 3, c.y() + 6);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else if (type_ == Type::checkmark) {
        path.moveTo(c.x() - 6, c.y());
        path.lineTo(c.x() - 2, c.y() + 5);
        path.lineTo(c.x() + 6, c.y() - 6);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    // Any other type leaves the path empty, so nothing is drawn.
    painter.drawPath(path);
}

FormCell::FormCell(QWidget* parent)
    : TableViewCell(parent)
{
    setKeptByOwner(true);
    textLabel();
    // The detail value uses the cell's own font.
    detailTextLabel()->setFont(font());
    detailTextLabel()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

FormCell::AccessoryType FormCell::accessoryType() const
{
    return accessory_ ? accessory_->type() : AccessoryType::none;
}

void FormCell::setAccessoryType(AccessoryType type)
{
    if (type == AccessoryType::none) {
        // Deleting the accessory and laying out again gives its width back to the title and the
        // value.
        delete accessory_;
        accessory_ = nullptr;
    } else {
        if (!accessory_) {
            accessory_ = new FormAccessoryView(this);
            accessory_->show();
        }
        accessory_->setType(type);
    }
    layoutContent();
}

FormAccessoryView* FormCell::accessoryView() const { return accessory_; }

void FormCell::setBackgroundView(QWidget* view)
{
    delete backgroundView_;
    backgroundView_ = view;
    // A null view just clears the background.
    if (!view)
        return;
    view->setParent(this);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setAutoFillBackground(true);
    view->setGeometry(rect());
    // Lowered beneath the cell's other children so it stays behind the text.
    view->lower();
    view->show();
}

QLabel* FormCell::imageView()
{
    if (!imageView_) {
        imageView_ = new QLabel(this);
        imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
        imageView_->setAlignment(Qt::AlignCenter);
        imageView_->show();
        // Laying out at once reserves 24 + 8 on the left for the new image.
        layoutContent();
    }
    return imageView_;
}

void FormCell::setControl(QWidget* control, bool stretches)
{
    // A different previous control is deleted; passing the same one keeps it and only updates how
    // it stretches.
    if (control_ && control_ != control)
        delete control_;
    control_ = control;
    controlStretches_ = stretches;
    if (control) {
        control->setParent(this);
        control->show();
    }
    layoutContent();
}

void FormCell::setTitlePercentage(std::optional<qreal> percentage)
{
    titlePercentage_ = percentage;
    layoutContent();
}

void FormCell::resizeEvent(QResizeEvent* event)
{
    TableViewCell::resizeEvent(event);
    layoutContent();
}

int FormCell::naturalWidth(const QLabel* label)
{
    // A label that does not wrap reports its natural width through its size hint.
    if (!label->wordWrap())
        return label->sizeHint().width();
    // A wrapping label hints at a narrower width than its text on one line needs.
    const QMargins margins = label->contentsMargins();
    return label->fontMetrics().horizontalAdvance(label->text()) + margins.left() + margins.right()
        + 2 * label->margin();
}

// The widest space-separated word plus the label's margins and one pixel: the narrowest the title
// gets when squeezed.
int FormCell::longestWordWidth(const QLabel* label)
{
    int widest = 0;
    for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(word));
    const QMargins margins = label->contentsMargins();
    return widest + margins.left() + margins.right() + 2 * label->margin() + 1;
}

// wrappedHere records that this layout turned wrapping on, so only that wrap is undone.
void FormCell::wrapForFit(QLabel* label, bool wraps, bool& wrappedHere)
{
    // Only a wrap this layout turned on is turned off again; a row may wrap its labels itself.
    if (wraps && !label->wordWrap()) {
        label->setWordWrap(true);
        wrappedHere = true;
    } else if (!wraps && wrappedHere) {
        label->setWordWrap(false);
        wrappedHere = false;
    }
}

int FormCell::wrappedTitleHeight(int width)
{
    QLabel* title = textLabel();
    // Zero unless the title has a set percentage, wraps and has text.
    if (!titlePercentage_ || !title->wordWrap() || title->text().isEmpty())
        return 0;
    // As layoutContent() places the title.
    const int left = margin + (imageView_ ? imageSize + spacing : 0);
    const int right = width - margin - (accessory_ ? accessory_->sizeHint().width() + spacing : 0);
    // Kept between 1 and the room up to the accessory: a cell 400 wide at 0.4 with no image gives
    // 160 - 16 = 144.
    const int titleWidth = std::clamp(int(width * *titlePercentage_) - left, 1, std::max(1, right - left));
    constexpr int roomAboveAndBelow = 8;
    // Capped at the label's maximum height.
    return std::min(title->heightForWidth(titleWidth), title->maximumHeight()) + roomAboveAndBelow;
}

void FormCell::layoutContent()
{
    if (backgroundView_)
        backgroundView_->setGeometry(rect());
    // The selected look stays right above the background.
    if (selectedBackgroundView() && backgroundView_)
        selectedBackgroundView()->stackUnder(textLabel());
    const int h = height();
    int left = margin;
    int right = width() - margin;
    if (imageView_) {
        imageView_->setGeometry(left, (h - imageSize) / 2, imageSize, imageSize);
        left += imageSize + spacing;
    }
    if (accessory_) {
        const QSize size = accessory_->sizeHint();
        accessory_->setGeometry(right - size.width(), (h - size.height()) / 2, size.width(), size.height());
        right -= size.width() + spacing;
    }
    QLabel* title = textLabel();
    QLabel* detail = detailTextLabel();
    // Keeps the title's horizontal alignment and forces vertical centring.
    title->setAlignment((title->alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignVCenter);
    detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // An empty or hidden value reserves no space.
    const bool hasDetail = !detail->text().isEmpty() && !detail->isHidden();
    const bool hasTitle = !title->text().isEmpty();
    const int available = std::max(0, right - left);

    int titleWidth = 0;
    // The percentage is measured from the cell's left edge, less what the left already uses: 400
    // wide at 0.4 with an image gives 160 - (16 + 32) = 112.
    if (titlePercentage_)
        titleWidth = int(width() * *titlePercentage_) - left;
    else if (hasTitle)
        titleWidth = (control_ || hasDetail) ? naturalWidth(title) : available;
    // A title and a value that do not fit side by side: the title wraps (down to its longest
    // word) to leave the value its width, and a value that still does not fit wraps too,
    // rather than the value losing its beginning ("Temperament" for "Equal Temperament").
    bool squeezed = false;
    if (!titlePercentage_ && hasTitle && hasDetail && !control_) {
        const int detailNatural = naturalWidth(detail);
        // With 300 available, a title of 180 and a value of 150, 338 overflows; a longest word of
        // 90 gives a value of min(150, 202) = 150 and a title of 300 - 150 - 8 = 142, which wraps.
        if (titleWidth + spacing + detailNatural > available) {
            const int titleMinimum = std::min(titleWidth, longestWordWidth(title));
            const int detailWidth = std::min(detailNatural, std::max(0, available - spacing - titleMinimum));
            titleWidth = available - detailWidth - spacing;
            squeezed = true;
        }
    }
    wrapForFit(title, squeezed, titleWrapped_);
    // Keeps a percentage or natural width from running past the room available.
    titleWidth = std::clamp(titleWidth, 0, available);
    title->setGeometry(left, 0, titleWidth, h);
    // The gap after the title counts only when the title has a width.
    left += titleWidth + (titleWidth > 0 ? spacing : 0);

    if (hasDetail) {
        const int detailWidth = std::min(naturalWidth(detail), std::max(0, right - left));
        // The value wraps only when squeezed and narrower than its natural width, for instance 202
        // against 250.
        wrapForFit(detail, squeezed && detailWidth < naturalWidth(detail), detailWrapped_);
        detail->setGeometry(right - detailWidth, 0, detailWidth, h);
        right -= detailWidth + spacing;
    } else {
        // With no value the label shrinks to zero width at the right edge.
        detail->setGeometry(right, 0, 0, h);
    }
    if (control_) {
        const QSize hint = control_->sizeHint();
        // The control's hinted height, capped at the cell's, centred vertically.
        const int controlHeight = std::min(h, std::max(hint.height(), 0));
        const int space = std::max(0, right - left);
        // A stretching control fills the remaining space; any other keeps its hinted width,
        // right-aligned.
        const int controlWidth = controlStretches_ ? space : std::min(hint.width(), space);
        control_->setGeometry(right - controlWidth, (h - controlHeight) / 2, controlWidth, controlHeight);
    }
}
