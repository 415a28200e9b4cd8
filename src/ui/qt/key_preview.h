#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <functional>

namespace kv {

// Lets a window see keys before its controls do (a line edit would otherwise take
// Ctrl+K or Ctrl+C for itself). The handler returns true when the key is the
// window's; it acts on it only when `act` is set.
class KeyPreview : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<bool(int key, Qt::KeyboardModifiers modifiers, bool act)>;
    KeyPreview(QWidget* window, Handler handler);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    Handler handler_;
};

}  // namespace kv
