#pragma once

#include <QString>
#include <QToolButton>

// A button showing one of our drawings ("NAME.svg" among the resources) as a
// template: only its shape counts, filled with the button's tint (the palette's highlight
// colour, which a theme binding of the tint sets). A missing drawing shows the text.
class TemplateImageButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName)
public:
    explicit TemplateImageButton(QWidget* parent = nullptr);

    QString imageName() const { return imageName_; }
    void setImageName(const QString& name);
    // Whether the drawing was found.
    bool hasImage() const { return !image_.isEmpty(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString imageName_;
    QByteArray image_;
};
