#pragma once

#include <QPixmap>
#include <QWidget>

class QPainter;

namespace kv {

// The maker's logo, drawn so that the program needs no image files: `height`
// in device-independent pixels, made for a screen of `ratio` device pixels to
// one (2 on a doubled screen), so that it is sharp there.
QPixmap TarvelLogo(int height, qreal ratio = 1.0);

// The logo as a control: drawn from its vector form at every paint, sharp at
// any scaling of the screen it is on.
class LogoView : public QWidget {
  public:
    LogoView(int height, QWidget* parent = nullptr);
    QSize sizeHint() const override { return size(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kv
