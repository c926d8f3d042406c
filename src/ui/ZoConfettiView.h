#pragma once

#include "platform/gui/EmitterLayer.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

// Confetti raining from the top edge: one particle kind per colour, between start() and
// stop(). Every start adds an emitter; earlier ones stay until the view goes away.
class ZoConfettiView : public QWidget {
    Q_OBJECT
public:
    // The particle picture: the owner's image, or one of the pictures of our resources.
    struct ConfettiType {
        enum class Kind { image, confetti, triangle, star, diamond };
        static ConfettiType withImage(const QImage& picture) { return { Kind::image, picture }; }
        Kind kind = Kind::confetti;
        QImage picture; // the image case only
    };

    explicit ZoConfettiView(QWidget* parent = nullptr);

    EmitterLayer* emitter = nullptr; // of the last start
    QList<QColor> colors;
    float intensity = 0;
    ConfettiType type;
    bool active = false;

    virtual void setup();
    virtual void start();
    virtual void stop();
    virtual EmitterCell confettiWithColor(const QColor& color);
    virtual bool isActive() const;

    // The picture of a type; none (and a reported error) when its file cannot be read.
    static std::optional<QImage> image(const ConfettiType& type);
    // The file name of a plain type's picture inside the resource bundle.
    static QString pictureName(ConfettiType::Kind kind);

    // Every emitter started so far, oldest first.
    QList<EmitterLayer*> emitterLayers() const;
    // Moves every emitter on by seconds and repaints; the view's timer calls it.
    void advance(qreal seconds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    std::vector<std::unique_ptr<EmitterLayer>> layers_;
    QTimer timer_;
    QElapsedTimer clock_;
};
