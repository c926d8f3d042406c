#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <optional>

// How the banner presenter shows one entry: place, size, duration, touches, look and
// animations. Sizes are in device-independent pixels, times in milliseconds.
struct BannerAttributes {
    enum class Width { screenLessMargins, fitContent };
    enum class TapAction { dismiss, absorb };
    enum class Entrance { scaleAndFade, slide };

    // An entry with a name can be dismissed by it.
    QString name;
    // None: the entry stays until it is dismissed or replaced.
    std::optional<int> displayDuration = 2000;

    // Centred on the screen, moved down by this much.
    qreal verticalOffset = 10;
    Width width = Width::screenLessMargins;
    qreal sideMargin = 20;
    qreal maximumWidth = 280;
    // None: fitted to the content.
    std::optional<qreal> height;
    std::optional<qreal> maximumHeight;

    qreal cornerRadius = 10;
    QColor background = Qt::white;
    QColor shadowColor = Qt::black;
    qreal shadowOpacity = 0.3;
    qreal shadowRadius = 10;
    QPointF shadowOffset;

    TapAction tapAction = TapAction::dismiss;
    bool swipeToDismiss = true;

    Entrance entrance = Entrance::slide;
    // Scale-and-fade entrance: scale from entranceScale to 1 over entranceScaleDuration on a
    // critically damped spring, fade in over entranceFadeDuration.
    qreal entranceScale = 0.9;
    int entranceScaleDuration = 400;
    int entranceFadeDuration = 300;
    // Slide entrance: from above the screen's top edge.
    int entranceSlideDuration = 300;
    int exitFadeDuration = 200;

    // The centred floating preset both banners start from.
    static BannerAttributes centerFloat() { return BannerAttributes(); }
};
