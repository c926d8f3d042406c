#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class ActivityIndicatorView;
class QLabel;

// The presenter's processing note: a spinning activity indicator beside a text.
class ProcessingNoteView : public QWidget {
    Q_OBJECT
public:
    ProcessingNoteView(const QString& text, const QFont& font, const QColor& textColor,
        const QColor& indicatorColor = Qt::gray, QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    ActivityIndicatorView* indicator() const { return indicator_; }

private:
    ActivityIndicatorView* indicator_;
    QLabel* label_;
};
