#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>

class ActivityIndicatorView;
class QLabel;
class QPushButton;

// The presenter's processing note: a spinning activity indicator beside a text.
class ProcessingNoteView : public QWidget {
    Q_OBJECT
public:
    ProcessingNoteView(const QString& text, const QFont& font, const QColor& textColor,
        const QColor& indicatorColor = Qt::gray, QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    // A flat "Cancel"-like button at the end of the row; `action` runs on its click.
    void addCancelButton(const QString& title, std::function<void()> action);
    QPushButton* cancelButton() const { return cancelButton_; }
    ActivityIndicatorView* indicator() const { return indicator_; }

private:
    ActivityIndicatorView* indicator_;
    QLabel* label_;
    QPushButton* cancelButton_ = nullptr;
};
