#pragma once

#include <QLabel>

namespace kv {

// A one-line label whose text, when it does not fit, is shown cut with an
// ellipsis ("…") at its end; the whole text stays its text() and its tooltip.
// It asks for no width of its own, so a long text never widens its window.
class ElidedLabel : public QLabel {
  public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // What is on screen at the present width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kv
