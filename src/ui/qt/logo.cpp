/*
 * Draws the logo with QPainter calls alone, either into a pixmap sized for a given device pixel
 * ratio or straight into a fixed-size widget. Both paths use DrawLogo, which lays out every shape
 * relative to the height in logical pixels.
 */
#include "ui/qt/logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kv {

namespace {

// The logo in a height x (4 x height) box at the painter's origin.
void DrawLogo(QPainter& p, int height) {
    // Every shape scales with height. With height 48 the box is 192 wide with a corner radius of
    // 9.6, the stripe is 3.43 thick at y 37.44 and runs from x 16.8 to 175.2, and the text is 26
    // pixels high.
    const int width = height * 4;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, QColor(20, 70, 140));
    fill.setColorAt(1, QColor(10, 40, 90));
    QPainterPath frame;
    // Inset by one pixel so that the antialiased edge stays inside the box.
    frame.addRoundedRect(QRectF(1, 1, width - 2, height - 2), height / 5.0, height / 5.0);
    p.fillPath(frame, fill);
    p.setPen(QPen(QColor(240, 200, 40), height / 14.0));
    p.drawLine(QPointF(height * 0.35, height * 0.78),
               QPointF(width - height * 0.35, height * 0.78));
    QFont font;
    font.setBold(true);
    // Integer division truncates: 48 * 11 / 20 gives 26, not 26.4.
    font.setPixelSize(height * 11 / 20);
    font.setLetterSpacing(QFont::PercentageSpacing, 115);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text is centred in the band above the stripe.
    p.drawText(QRectF(0, 0, width, height * 0.78), Qt::AlignCenter, QStringLiteral("TARVEL"));
}

}  // namespace

QPixmap TarvelLogo(int height, qreal ratio) {
    // Written as a negation so that NaN, for which every comparison is false, falls back to 1
    // along with zero and negative ratios.
    if (!(ratio > 0))
        ratio = 1.0;
    // Device pixels are rounded up: height 48 at ratio 1.25 gives 240 x 60. Setting the ratio lets
    // the painter keep working in logical units.
    const QSize pixels(static_cast<int>(std::ceil(height * 4 * ratio)),
                       static_cast<int>(std::ceil(height * ratio)));
    QPixmap pixmap(pixels);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    DrawLogo(p, height);
    return pixmap;
}

LogoView::LogoView(int height, QWidget* parent) : QWidget(parent) {
    setFixedSize(height * 4, height);
}

void LogoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // height() stays at the constructor's value because setFixedSize pins it.
    DrawLogo(p, height());
}

}  // namespace kv
