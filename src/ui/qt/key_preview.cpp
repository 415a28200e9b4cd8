/*
 * Filters key events for one window at application level, so the handler sees them before the
 * focused control does. A key the handler wants is asked about twice. On the ShortcutOverride it
 * is asked with act false whether it claims the key. Then on the KeyPress it is asked with act
 * true and performs the action.
 */
#include "ui/qt/key_preview.h"

#include <QApplication>

namespace kv {

KeyPreview::KeyPreview(QWidget* window, Handler handler)
    : QObject(window), window_(window), handler_(std::move(handler)) {
    // Installed on the whole application because keys are delivered to the focused child, not the
    // window. Qt removes the filter when this child object is destroyed along with the window.
    qApp->installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events bound for other windows, and for objects that are not widgets, pass through
    // untouched.
    if (!widget || widget->window() != window_)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Keypad and other modifier bits are masked out, so a handler comparing with
    // Qt::ControlModifier still matches.
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                           Qt::AltModifier | Qt::MetaModifier);
    if (type == QEvent::ShortcutOverride) {
        // Claim the key so that no control's shortcut takes it; the key press
        // that follows is handled below.
        if (handler_ && handler_(key->key(), mods, false)) {
            event->accept();
            return true;
        }
        return false;
    }
    return handler_ && handler_(key->key(), mods, true);
}

}  // namespace kv
