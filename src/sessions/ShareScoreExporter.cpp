/*
 * Turns a background file, an audio file and a score into a square 1080-pixel movie with the
 * recording's sound. compose checks both files, limits the clip to at most 30 seconds and starts
 * the WaveformView loading; its load report sets the zoom to the clip's samples, and its first
 * render after that passes the image to exportVideo. makeRenderer paints the unchanging layers
 * once on the main thread, then a detached worker thread drives MovieWriter frame by frame and
 * posts the outcome back. Every end goes through complete on the main thread, which releases
 * keepAlive_ and runs the completion; completed_ turns later reports into no-ops.
 */
#include "sessions/ShareScoreExporter.h"

#include "audio/MovieWriter.h"
#include "model/Paths.h"
#include "platform/MediaTracks.h"
#include "platform/Resources.h"
#include "platform/gui/ShapeLayer.h"
#include "platform/gui/VideoFrameRenderer.h"
#include "platform/gui/WaveformView.h"
#include "sessions/PraiseMessage.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QUuid>
#include <cmath>
#include <thread>

namespace {

// The movie is square; W and H are the drawing units across and up, each equal to the side in
// pixels, so one unit is one pixel.
constexpr int side = 1080;
constexpr qreal W = side;
constexpr qreal H = side;
// Seconds; a longer recording contributes only its start, e.g. 90 s of audio gives actualDuration
// 30 and percentOfVideo 1/3, while 12 s gives 12 and 1.
constexpr double longestClip = 30.0;

// The movie's type, loaded by file so that every machine draws the same frames.
const char* const fontFolder = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/";

// Builds a font of the given weight and pixel size from the files in fontFolder, with hinting off
// so glyph outlines do not change with the screen's hinting.
QFont movieFont(QFont::Weight weight, int pixelSize)
{
    // The files are registered once, on the first call; a weight whose file fails to load is
    // absent from the table and falls back to the family named "Roboto".
    static const QHash<int, QString> families = [] {
        QHash<int, QString> loaded;
        const std::pair<QFont::Weight, const char*> files[] = {
            { QFont::Black, "Roboto-Black.ttf" },
            { QFont::Bold, "Roboto-Bold.ttf" },
            { QFont::Medium, "Roboto-Medium.ttf" },
            { QFont::Normal, "Roboto-Regular.ttf" },
        };
        for (const auto& [fileWeight, file] : files) {
            // addApplicationFont returns -1 for a file it cannot read, and then no family is
            // recorded for that weight.
            const int id = QFontDatabase::addApplicationFont(QString(fontFolder) + file);
            const QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (!names.isEmpty())
                loaded.insert(fileWeight, names.first());
        }
        return loaded;
    }();
    QFont font(families.value(weight, QStringLiteral("Roboto")));
    font.setWeight(weight);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The platform colours the picture names.
const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QColor lightGray(170, 170, 170);
const QColor systemRed(255, 59, 48);
const QColor systemOrange(255, 149, 0);
const QColor systemYellow(255, 204, 0);
const QColor systemGreen(52, 199, 89);
const QColor systemBlue(0, 122, 255);
const QColor systemPink(255, 45, 85);
const QColor systemPurple(175, 82, 222);

// The colour is taken by value, so only the returned copy gets the new alpha (0 to 1).
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Only the image's coverage counts, filled with white.
QImage tintedWhite(const QImage& image)
{
    // SourceIn keeps each pixel's existing alpha and replaces its colour with the source, so every
    // covered pixel turns white at its original coverage and empty pixels stay empty.
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), Qt::white);
    return tinted;
}

// Three box blurs of the alpha channel come close to a Gaussian of the given radius.
void blurAlpha(QImage& image, int radius)
{
    const int width = image.width(), height = image.height();
    // One buffer sized for the longer side serves both the row passes and the column passes.
    std::vector<int> line(size_t(std::max(width, height)));
    // The box's half-width is half the radius, at least 1: radius 50 gives 25, a window of 51
    // pixels, applied three times in each direction.
    const int box = std::max(1, radius / 2);
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? height : width;
        const int inner = horizontal ? width : height;
        // Each row or column is copied into `line` first, so the running sum reads the unblurred
        // values while the same pixels are being overwritten.
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> QRgb& {
                return reinterpret_cast<QRgb*>(image.scanLine(horizontal ? o : i))[horizontal ? i : o];
            };
            for (int i = 0; i < inner; ++i)
                line[size_t(i)] = qAlpha(at(i));
            int sum = 0;
            // Indices outside the line are clamped, repeating the edge pixel: with box 2 the first
            // window counts line[0] three times, then line[1] and line[2].
            for (int i = -box; i <= box; ++i)
                sum += line[size_t(std::clamp(i, 0, inner - 1))];
            for (int i = 0; i < inner; ++i) {
                const int alpha = sum / (2 * box + 1);
                // Colour channels are written as zero, so the result is a black mask whose only
                // content is the blurred alpha.
                at(i) = qRgba(0, 0, 0, alpha);
                // Slides the window one step: adds the pixel entering on the right (clamped at the
                // end) and removes the one leaving on the left, keeping the window [i-box, i+box].
                sum += line[size_t(std::min(i + box + 1, inner - 1))] - line[size_t(std::max(i - box, 0))];
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The upper half circle from its left end, over the top, covering `share` of it. Drawn in
// units (y up): Qt counts angles in its own y-down reading, so the top is at 270°.
QPainterPath upperArc(const QPointF& centre, qreal radius, qreal share)
{
    QPainterPath path;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcMoveTo(box, 180);
    // share is clamped to 0..1, so the sweep is 180 times it: share 0.75 (a score of 75) sweeps
    // 135° from the left end, and anything above 1 stops at the right end.
    path.arcTo(box, 180, 180 * std::clamp(share, 0.0, 1.0));
    return path;
}

}

// The constructor is private so that every exporter lives in a shared_ptr, which shared_from_this
// in compose, fail and exportVideo requires.
std::shared_ptr<ShareScoreExporter> ShareScoreExporter::create()
{
    return std::shared_ptr<ShareScoreExporter>(new ShareScoreExporter());
}

// Each exporter starts with its own random seed, so two exports draw different confetti unless the
// seed is set before makeRenderer runs.
ShareScoreExporter::ShareScoreExporter()
    : confettiSeed(QRandomGenerator::global()->generate())
    , waveform_(std::make_unique<WaveformView>())
{
}

ShareScoreExporter::~ShareScoreExporter() = default;

// Removes the weekday field and any commas or spaces after it from the locale's long format, so
// "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy"; a format without "dddd" is used as it is, trimmed.
QString ShareScoreExporter::dateText(const QDate& date)
{
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    const qsizetype weekday = format.indexOf(QLatin1String("dddd"));
    if (weekday >= 0) {
        qsizetype end = weekday + 4;
        while (end < format.size() && (format[end] == ',' || format[end].isSpace()))
            ++end;
        format.remove(weekday, end - weekday);
    }
    return locale.toString(date, format.trimmed());
}

void ShareScoreExporter::compose(const QString& background, const QString& audio, const std::optional<QString>& name,
    int score, const QDate& date, Completion completion)
{
    videoURL = background;
    audioURL = audio;
    this->name = name;
    onComplete = std::move(completion);
    this->score = score;
    this->date = date;
    // From here the exporter holds a reference to itself until complete runs, so it survives even
    // if the caller drops its pointer right after compose.
    keepAlive_ = shared_from_this();

    // Any check that fails goes through fail, which posts the completion rather than calling it,
    // so the completion never runs inside compose.
    const MediaTracks backgroundTracks = MediaTracks::read(background);
    if (!backgroundTracks.hasVideo) {
        fail(QStringLiteral("Something is wrong with the asset."));
        return;
    }
    hasVideoTrack_ = true;
    const MediaTracks audioTracks = MediaTracks::read(audio);
    const double audioSeconds = audioTracks.audioSeconds;
    if (!std::isfinite(audioSeconds) || audioSeconds <= 0) {
        // A missing or unreadable file, no audio track, or no length: nothing to show.
        fail(QStringLiteral("The audio has no length: ") + audio);
        return;
    }
    videoSize = QSize(side, side);
    actualDuration = std::min(longestClip, audioSeconds);
    // The clip's share of the audio, later turned into a sample count: 45 s of audio gives
    // actualDuration 30 and percentOfVideo 2/3.
    percentOfVideo = actualDuration / audioSeconds;

    WaveformView* view = waveform_.get();
    // The view's signals are the only way forward from here; connecting them with `this` as
    // context ties them to the exporter's lifetime.
    connect(view, &WaveformView::audioLoaded, this, [this] { waveformViewDidLoad(waveform_.get()); });
    connect(view, &WaveformView::waveformRendered, this, [this] { waveformViewDidRender(waveform_.get()); });
    connect(view, &WaveformView::loadingFailed, this, [this](const QString& error) { fail(error); });
    // 44 units tall, as the waveform frame in makeRenderer; scrubbing, stretching and scrolling
    // are off because the view is only rendered, never touched.
    view->setGeometry(0, 0, side, 44);
    view->doesAllowScrubbing = false;
    view->doesAllowStretch = false;
    view->doesAllowScroll = false;
    view->setBackgroundColor(Qt::transparent);
    view->setAudioURL(audioURL);
}

void ShareScoreExporter::waveformViewDidLoad(WaveformView* view)
{
    if (completed_)
        return;
    // The clip's number of samples: with percentOfVideo 1/3 and 3,000,000 samples the zoom covers
    // samples 0 to 1,000,000; a NaN or negative count ends the export instead.
    const double samples = percentOfVideo * double(view->totalSamples());
    if (!std::isfinite(samples) || samples < 0) {
        fail(QStringLiteral("The audio has no length: ") + audioURL);
        return;
    }
    // Set before the zoom call, so a render the view reports while applying the zoom is already
    // accepted by waveformViewDidRender.
    zoomSet_ = true;
    view->setZoomSamples(0, int64_t(std::floor(samples)));
}

void ShareScoreExporter::waveformViewDidRender(WaveformView* view)
{
    // Renders before the zoom is set, and any after the first, start nothing.
    if (!zoomSet_ || exportStarted_ || completed_)
        return;
    // Set before the image check, so a render that yields no image ends the export instead of
    // waiting for another render.
    exportStarted_ = true;
    const QImage image = view->renderedImage();
    if (image.isNull()) {
        fail(QStringLiteral("The waveform gave no image."));
        return;
    }
    exportVideo(image);
}

std::unique_ptr<VideoFrameRenderer> ShareScoreExporter::makeRenderer(const QImage& waveformImage) const
{
    // 30 frames per second, matching settings.framesPerSecond in exportVideo.
    auto renderer = std::make_unique<VideoFrameRenderer>(QSize(side, side), 30);
    renderer->duration = actualDuration;

    // Below the confetti: the opaque overlay and the backdrop gradient.
    QImage background(QSize(side, side), QImage::Format_ARGB32_Premultiplied);
    // Black under a gradient of 0.3 to 0.7 alpha makes the backdrop opaque: dark gray where the
    // gradient starts, lighter gray where it ends.
    background.fill(Qt::black);
    {
        QPainter painter(&background);
        // flip maps the y-up units used throughout onto the image's y-down pixels, so every y
        // below is measured upward from the bottom edge.
        painter.setTransform(renderer->flip());
        QLinearGradient backdrop(QPointF(W * 0.5, 0), QPointF(W * 0.5, H));
        backdrop.setColorAt(0, QColor(41, 41, 41, qRound(0.3 * 255)));
        backdrop.setColorAt(1, QColor(72, 72, 72, qRound(0.7 * 255)));
        painter.fillRect(QRectF(0, 0, W, H), backdrop);
    }
    renderer->background = background;

    QImage foreground = renderer->newLayer();
    QPainter painter(&foreground);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setTransform(renderer->flip());

    if (name)
        renderer->drawText(painter, QRectF(0, 370, W, 75), *name, movieFont(QFont::Black, 64), Qt::white);
    renderer->drawText(
        painter, QRectF(0, 300, W, 50), dateText(date), movieFont(QFont::Normal, 42), withAlpha(Qt::white, 0.6));

    // The waveform group: the backing, the dim waveform; the bright one and the playhead move.
    const int waveformWidth = int(W - 100);
    const QRectF waveformFrame(50, 212, waveformWidth, 44);
    ShapeLayer backing;
    backing.path = roundedRect(waveformFrame, 10);
    backing.fillColor = withAlpha(Qt::black, 0.6);
    backing.paint(painter);
    // The dim copy is placed in pixels with the transform reset, so the y-up transform does not
    // turn the image upside down.
    const QRect waveformPixels = renderer->toPixels(waveformFrame).toRect();
    const QImage tinted
        = tintedWhite(waveformImage).scaled(waveformPixels.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.save();
    painter.resetTransform();
    painter.setOpacity(0.2);
    painter.drawImage(waveformPixels.topLeft(), tinted);
    painter.restore();
    // The full-brightness image and the 4-unit bar are what the renderer animates each frame; the
    // bar starts at the waveform's left edge and can travel its whole width.
    renderer->sweptImage = tinted;
    renderer->sweptFrame = waveformFrame;
    renderer->barFrame = QRectF(50, 212, 4, 44);
    renderer->barTravel = waveformWidth;

    // The logo.
    const QImage logo(Resources::path(QStringLiteral("share_logo.png")));
    painter.save();
    painter.resetTransform();
    painter.setOpacity(0.25);
    painter.drawImage(renderer->toPixels(QRectF(W * 0.5 - 150, 50, 300, 70.0507614213198)), logo);
    painter.restore();

    // The score card with its shadow; what it holds is placed in its own units.
    const QPointF card(W * 0.5 - 234, H - 468 - 100);
    const QPainterPath cardPath = roundedRect(QRectF(0, 0, 468, 468), 40);
    {
        // A 150-unit margin holds the blur: three passes of a 25-pixel box spread the shape by at
        // most 75 pixels per side.
        const int margin = 150;
        QImage shadow(QSize(468 + 2 * margin, 468 + 2 * margin), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        QPainter shadowPainter(&shadow);
        shadowPainter.setRenderHint(QPainter::Antialiasing);
        shadowPainter.fillPath(cardPath.translated(margin, margin), Qt::black);
        shadowPainter.end();
        blurAlpha(shadow, 50);
        painter.save();
        painter.resetTransform();
        painter.setOpacity(0.6);
        const QRectF cardPixels = renderer->toPixels(QRectF(card, QSizeF(468, 468)));
        // Shifted back by the margin so the card's shape inside the shadow image lines up with the
        // card itself.
        painter.drawImage(cardPixels.topLeft() - QPointF(margin, margin), shadow);
        painter.restore();
    }
    painter.translate(card);
    ShapeLayer cardLayer;
    cardLayer.path = cardPath;
    cardLayer.fillColor = Qt::black;
    cardLayer.paint(painter);

    // Each text is laid out in a 468-unit square centred on a point given in card units, so the
    // point's y alone picks its line.
    auto cardText = [&](QPointF centre, const QString& text, const QFont& font, const QColor& color) {
        const QRectF frame(centre.x() - 234, centre.y() - 234, 468, 468);
        renderer->drawText(painter, frame.translated(card), text, font, color);
    };
    cardText(QPointF(234, 120), QString::number(score), movieFont(QFont::Medium, 120), Qt::white);
    cardText(
        QPointF(234, -40), QStringLiteral("PRACTICE SCORE"), movieFont(QFont::Normal, 35), withAlpha(Qt::white, 0.5));
    cardText(QPointF(234, -110), praiseMessage(score), movieFont(QFont::Bold, 50), Qt::white);

    // The gray track is the whole half circle of radius 188; the coloured arc over it covers score
    // / 100 of it.
    const QPointF arcCentre(234, 224);
    ShapeLayer track;
    track.path = upperArc(arcCentre, 188, 1.0);
    track.fillColor = Qt::transparent;
    track.strokeColor = withAlpha(lightGray, 0.2);
    track.lineWidth = 6;
    track.paint(painter);

    // Six stops at 0, 0.2, … 1 across the card's width: the arc starts red on the left, so only a
    // high score reaches the green end.
    QLinearGradient colours(QPointF(0, 234), QPointF(468, 234));
    const QColor stops[] = { red, systemRed, systemOrange, systemYellow, green, systemGreen };
    for (int i = 0; i < 6; ++i)
        colours.setColorAt(i / 5.0, stops[i]);
    // A score of 0 or less draws no coloured arc, leaving only the gray track.
    if (score > 0) {
        painter.setPen(QPen(QBrush(colours), 6, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(upperArc(arcCentre, 188, score / 100.0));
    }
    // Painting ends before the layer is stored, so the stored image holds every stroke.
    painter.end();
    renderer->foreground = foreground;

    // Only scores above 80 get confetti; a score of exactly 80 gets none.
    if (score > 80) {
        // Every random choice comes from one generator seeded by confettiSeed and drawn in a fixed
        // order, so the same seed yields the same cells and emitter seed.
        QRandomGenerator random(confettiSeed);
        QList<QImage> images;
        for (int i = 0; i < 6; ++i)
            images.append(QImage(Resources::path(QStringLiteral("confetti%1.png").arg(i))));
        const QColor colors[]
            = { systemGreen, systemRed, systemBlue, systemPink, systemOrange, systemPurple, systemYellow };
        QList<EmitterCell> cells;
        // 17 cells, each with one of six images and one of seven colours, a speed of 100 to 200
        // and a scale of 0.2 to 0.8.
        for (int i = 0; i < 17; ++i) {
            EmitterCell cell;
            cell.contents = images[random.bounded(6)];
            cell.birthRate = 3;
            cell.lifetime = 12;
            cell.velocity = 100 + random.generateDouble() * 100;
            cell.emissionLongitude = M_PI; // straight down into the picture
            cell.emissionRange = 0.8;
            cell.spin = 4;
            cell.color = colors[random.bounded(7)];
            cell.scale = 0.2 + random.generateDouble() * 0.6;
            cells.append(cell);
        }
        auto emitter = std::make_unique<EmitterLayer>();
        emitter->emitterShape = EmitterLayer::Shape::line;
        // A line as wide as the picture, 5 units above its top edge, mapped through flip into
        // pixels.
        emitter->emitterPosition = renderer->flip().map(QPointF(W * 0.5, H + 5));
        emitter->emitterSize = QSizeF(W, 2);
        emitter->setEmitterCells(cells);
        emitter->seed(random.generate());
        renderer->particles = std::move(emitter);

        // Transparent up to 0.4 of the height from the bottom, opaque at the top.
        QImage mask(QSize(side, side), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < side; ++y) {
            // up is the row's height as a share of the picture: the top row (up 1) is opaque, y =
            // 540 (up 0.5) gets qRound(0.1 / 0.6 × 255) = 43, and from y = 648 (up 0.4) down it is
            // transparent.
            const qreal up = (H - y) / H;
            const int alpha = qRound(std::clamp((up - 0.4) / 0.6, 0.0, 1.0) * 255);
            auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
            std::fill(row, row + side, qRgba(0, 0, 0, alpha));
        }
        renderer->particleMask = mask;
    }
    return renderer;
}

void ShareScoreExporter::exportVideo(const QImage& image)
{
    if (completed_)
        return;
    if (!hasVideoTrack_) {
        fail();
        return;
    }
    // Shared so that the worker thread's lambda can hold its own copy of the renderer.
    std::shared_ptr<VideoFrameRenderer> renderer = makeRenderer(image);
    // A fresh upper-case UUID names each movie, so two exports never write the same file in the
    // temporary folder.
    const QString output = Paths::temporary() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".mov");
    MovieWriter::Settings settings;
    settings.width = side;
    settings.height = side;
    settings.framesPerSecond = 30;
    settings.seconds = actualDuration;
    settings.preset = videoPreset.toStdString();
    settings.audioSource = audioURL;
    settings.failAtFrame = failAtFrameForTesting;

    // The worker touches only its own copies of the renderer, settings and output path; the
    // exporter's fields are written later in the posted call on the main thread.
    std::thread([self = shared_from_this(), renderer, output, settings]() mutable {
        MovieWriter writer;
        const MovieWriter::Result result
            = writer.write(output, settings, [&renderer, &settings](int index, uint8_t* pixels, int stride) {
                  QImage frame(pixels, settings.width, settings.height, stride, QImage::Format_ARGB32_Premultiplied);
                  // The writer's picture holds the frame before.
                  return renderer->renderFrame(index, frame, true);
              });
        const QString error = writer.error();
        const double drawing = writer.drawingSeconds();
        const double converting = writer.convertingSeconds();
        const double encoding = writer.encodingSeconds();
        // The renderer and its layers are freed on the worker before the result is posted.
        renderer.reset();
        // The exporter travels to the main thread with the result and is let go there.
        ShareScoreExporter* target = self.get();
        // The call is queued to the exporter's thread; self is moved into it, so the worker's
        // reference ends on the main thread rather than here.
        QMetaObject::invokeMethod(
            target,
            [self = std::move(self), result, error, output, drawing, converting, encoding] {
                self->drawingSeconds = drawing;
                self->convertingSeconds = converting;
                self->encodingSeconds = encoding;
                // Each outcome calls complete once: the path on success, no path after a failure,
                // with the writer's message logged.
                switch (result) {
                case MovieWriter::Result::written:
                    self->complete(output);
                    break;
                case MovieWriter::Result::cannotCreate:
                    qWarning().noquote() << "Cannot create export session.";
                    qWarning().noquote() << error;
                    self->complete(std::nullopt);
                    break;
                case MovieWriter::Result::failed:
                    qWarning().noquote() << "Something went wrong during export.";
                    qWarning().noquote() << (error.isEmpty() ? QStringLiteral("unknown error") : error);
                    self->complete(std::nullopt);
                    break;
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

// Posts the completion instead of calling it, and sets completed_ at once, so renders or loads
// that arrive before the posted call do nothing.
void ShareScoreExporter::fail(const QString& message)
{
    if (completed_)
        return;
    if (!message.isEmpty())
        qWarning().noquote() << message;
    // Reported from the main queue, as every other end is.
    QMetaObject::invokeMethod(
        this, [self = shared_from_this()] { self->complete(std::nullopt); }, Qt::QueuedConnection);
    completed_ = true;
}

void ShareScoreExporter::complete(const std::optional<QString>& movie)
{
    completed_ = true;
    // The completion and keepAlive_ are moved out first, so a completion that releases the last
    // owner or calls back in finds nothing left to run; the exporter may be destroyed when `keep`
    // goes out of scope.
    Completion completion = std::move(onComplete);
    onComplete = nullptr;
    std::shared_ptr<ShareScoreExporter> keep = std::move(keepAlive_);
    if (completion)
        completion(movie);
}
