/*
 * Draws a QLabel's plain text cut at the right with an ellipsis to fit the present width, giving
 * the full text as tooltip only while it is cut. Its size hints ask for zero width, so a long text
 * never widens the layout.
 */
#include "ui/qt/elided_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace kv {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidedLabel::ShownText() const {
    // Margins are removed on both sides; elidedText returns the text unchanged when it fits.
    const int room = contentsRect().width() - 2 * margin();
    return fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize ElidedLabel::sizeHint() const {
    return QSize(0, QLabel::sizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    const QString shown = ShownText();
    const QString tip = shown == text() ? QString() : text();
    // Changed only when needed, so repeated paints leave an unchanged tooltip alone.
    if (toolTip() != tip)
        setToolTip(tip);
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // visualAlignment mirrors left and right alignment in right-to-left layouts.
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

}  // namespace kv
