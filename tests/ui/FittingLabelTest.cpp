// Labels that shrink their font to fit their width.
#include "ui/FittingLabel.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

TEST(FittingLabel, FittedTextIsNeverWiderThanTheLabel)
{
    // Widths near the text's natural width are where rounding and hinting bite.
    const struct {
        const char* text;
        int width;
        qreal pointSize;
    } cases[] = {
        { "Andante Moderato", 270, 40 },
        { "Andante Moderato", 120, 40 },
        { "Larghissimo", 200, 36 },
        { "Super fast!", 151, 28 },
        { "Prestissimo", 97, 60 },
        { "A", 3, 40 },
    };
    for (const auto& c : cases) {
        FittingLabel label;
        label.adjustsFontSizeToFitWidth = true;
        // With a floor of 0.1 the smallest allowed size is a tenth of the starting size; "A" at 3
        // px may still not fit at 4 pt, which the atFloor check accepts.
        label.minimumScaleFactor = 0.1;
        QFont font = label.font();
        font.setPointSizeF(c.pointSize);
        label.setFont(font);
        label.setText(QString::fromUtf8(c.text));
        // Only the width matters here; the 200 height leaves room for any font size tried.
        label.resize(c.width, 200);
        const QFont fitted = label.fittedFont();
        const qreal drawn = QFontMetricsF(fitted).horizontalAdvance(label.text());
        // The 1e-6 absorbs floating-point error when the fitted size lands exactly on the floor.
        const bool atFloor = fitted.pointSizeF() <= c.pointSize * 0.1 + 1e-6;
        EXPECT_TRUE(drawn <= label.contentsRect().width() || atFloor)
            << c.text << " at " << c.width << ": " << drawn << " px at " << fitted.pointSizeF() << " pt";
        // Every case starts too wide for its label, including "Andante Moderato" at 40 pt in 270
        // px, so each one must shrink.
        EXPECT_LT(fitted.pointSizeF(), c.pointSize) << c.text;
    }
}

TEST(FittingLabel, TextThatFitsKeepsItsFont)
{
    FittingLabel label;
    label.adjustsFontSizeToFitWidth = true;
    label.setText(QStringLiteral("Lento"));
    label.resize(400, 100);
    // With the default font and 400 px, "Lento" fits, so the fitted font keeps the label's own
    // size.
    EXPECT_EQ(label.fittedFont().pointSizeF(), label.font().pointSizeF());
}

// The settings headers set their fonts in pixels, which have no point size.
TEST(FittingLabel, FontsSetInPixelsShrinkByPixels)
{
    FittingLabel label;
    label.adjustsFontSizeToFitWidth = true;
    // A floor of 0.5 on 22 px gives the 11 px that the 40 px case below expects.
    label.minimumScaleFactor = 0.5;
    QFont font = label.font();
    font.setPixelSize(22);
    font.setBold(true);
    label.setFont(font);
    label.setText(QStringLiteral("Cents Offset (from Equal Temperament)"));
    const qreal natural = QFontMetricsF(font).horizontalAdvance(label.text());
    // The label is 80% of the text's natural width, so a proportional shrink gives about 17.6 px;
    // 15 leaves room for rounding and hinting.
    label.resize(int(natural * 0.8), 40);
    const QFont fitted = label.fittedFont();
    EXPECT_GE(fitted.pixelSize(), 15) << "shrunk by about a fifth, not to nothing";
    EXPECT_LT(fitted.pixelSize(), 22);
    EXPECT_LE(QFontMetricsF(fitted).horizontalAdvance(label.text()), label.contentsRect().width());

    // 40 px is far too narrow for this text, so fitting stops at the floor.
    label.resize(40, 40);
    EXPECT_EQ(label.fittedFont().pixelSize(), 11) << "never below the minimum scale";
}
