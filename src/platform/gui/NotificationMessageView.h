#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QWidget>
#include <optional>

class QLabel;

// The presenter's notification message: an optional image at the leading side, then a
// title over a description.
class NotificationMessageView : public QWidget {
    Q_OBJECT
public:
    struct LabelContent {
        QString text;
        QFont font;
        QColor color;
        Qt::Alignment alignment = Qt::AlignCenter;
    };
    struct ImageContent {
        QImage image;
        QSize size;
    };

    NotificationMessageView(const LabelContent& title, const LabelContent& description,
        const std::optional<ImageContent>& image, const QMargins& insets = QMargins(16, 16, 16, 16), int spacing = 5,
        QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }
    // None when the message has no image.
    QLabel* imageLabel() const { return image_; }

private:
    QLabel* title_;
    QLabel* description_;
    QLabel* image_ = nullptr;
};
