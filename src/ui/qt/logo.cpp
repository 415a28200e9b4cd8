#include "ui/qt/logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kv {

QPixmap TarvelLogo(int height) {
    const int width = height * 4;
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, QColor(20, 70, 140));
    fill.setColorAt(1, QColor(10, 40, 90));
    QPainterPath frame;
    frame.addRoundedRect(QRectF(1, 1, width - 2, height - 2), height / 5.0, height / 5.0);
    p.fillPath(frame, fill);
    p.setPen(QPen(QColor(240, 200, 40), height / 14.0));
    p.drawLine(QPointF(height * 0.35, height * 0.78),
               QPointF(width - height * 0.35, height * 0.78));
    QFont font;
    font.setBold(true);
    font.setPixelSize(height * 11 / 20);
    font.setLetterSpacing(QFont::PercentageSpacing, 115);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, width, height * 0.78), Qt::AlignCenter, QStringLiteral("TARVEL"));
    return pixmap;
}

}  // namespace kv
