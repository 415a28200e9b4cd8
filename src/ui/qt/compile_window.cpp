#include "ui/qt/compile_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "environment/text.h"
#include "ui/qt/elided_label.h"
#include "ui/qt/qt_text.h"

namespace kv {

namespace {

// The platform's colour values are 0x00BBGGRR.
QColor FromColourValue(Colour colour) {
    const auto value = static_cast<std::uint32_t>(colour);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

void Paint(QLabel* label, Colour value) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, FromColourValue(value));
    label->setPalette(palette);
}

int ToBarInt(double v) {
    if (std::isnan(v))
        return 0;
    v = std::round(v);
    if (v < INT_MIN / 2)
        return INT_MIN / 2;
    if (v > INT_MAX / 2)
        return INT_MAX / 2;
    return static_cast<int>(v);
}

// Log text with CR LF (or a lone CR) as the view's line breaks.
QString ToViewText(std::string_view text, bool after_cr) {
    return ToQ(LfLineBreaks(text, after_cr));
}

// States of a log block for the highlighter.
constexpr int kPlainLine = 0;
constexpr int kInFatalReport = 1;  // after "***** FATAL ERROR *****", up to an empty line

// Warnings in one colour, fatal reports in red; the texts stay as they are.
class LogHighlighter : public QSyntaxHighlighter {
  public:
    explicit LogHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        warning_.setForeground(CompileWindow::WarningColour());
        error_.setForeground(CompileWindow::ErrorColour());
    }

  protected:
    void highlightBlock(const QString& text) override {
        const bool in_report = previousBlockState() == kInFatalReport && !text.isEmpty();
        if (text == QLatin1String("***** FATAL ERROR *****")) {
            setFormat(0, static_cast<int>(text.size()), error_);
            setCurrentBlockState(kInFatalReport);
            return;
        }
        setCurrentBlockState(in_report ? kInFatalReport : kPlainLine);
        switch (CompileWindow::KindOfLogLine(text, in_report)) {
            case CompileWindow::LogLineKind::Warning:
                setFormat(0, static_cast<int>(text.size()), warning_);
                break;
            case CompileWindow::LogLineKind::Error:
                setFormat(0, static_cast<int>(text.size()), error_);
                break;
            case CompileWindow::LogLineKind::Plain:
                break;
        }
    }

  private:
    QTextCharFormat warning_, error_;
};

}  // namespace

CompileWindow::LogLineKind CompileWindow::KindOfLogLine(const QString& text, bool in_fatal_report) {
    if (text.startsWith(QLatin1String("*** Warning")))
        return LogLineKind::Warning;
    if (in_fatal_report || text == QLatin1String("***** FATAL ERROR *****") ||
        text.startsWith(QLatin1String("*** Error")) ||
        text == QLatin1String("Compilation aborted !")) {
        return LogLineKind::Error;
    }
    return LogLineKind::Plain;
}

void CompileWindow::GoToMarkedLine(bool forward) {
    QTextDocument* document = log_view_->document();
    const QTextBlock start = log_view_->textCursor().block();
    QTextBlock block = start;
    // Around the log once at most, from the line after (or before) the cursor.
    for (int left = document->blockCount(); left > 0; --left) {
        block = forward ? block.next() : block.previous();
        if (!block.isValid())
            block = forward ? document->firstBlock() : document->lastBlock();
        const bool in_report =
            block.previous().isValid() && block.previous().userState() == kInFatalReport;
        if (!block.text().isEmpty() &&
            KindOfLogLine(block.text(), in_report) != LogLineKind::Plain) {
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            log_view_->setTextCursor(cursor);
            log_view_->ensureCursorVisible();
            return;
        }
    }
}

CompileWindow::CompileWindow(bool batch, std::function<void(CompileView&)> run, QWidget* parent)
    : QDialog(parent), run_(std::move(run)), batch_(batch) {
    setObjectName("Compiling");
    setWindowTitle(QStringLiteral("TARVEL Configurator compiling..."));
    setModal(true);

    log_view_ = new QPlainTextEdit(this);
    log_view_->setObjectName("TextBox");
    log_view_->setReadOnly(true);
    log_view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_view_->setUndoRedoEnabled(false);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    log_view_->setFont(mono);
    new LogHighlighter(log_view_->document());
    // A new size (the first layout included) keeps the last line in view.
    log_view_->viewport()->installEventFilter(this);
    log_view_->installEventFilter(this);

    sheet_label_ = new ElidedLabel(QStringLiteral("Sheet"), this);
    sheet_label_->setObjectName("lblSheet");
    progress_label_ = new ElidedLabel(QStringLiteral("Progress"), this);
    progress_label_->setObjectName("CompLabel");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("CompileBar");
    bar_->setTextVisible(false);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    button_ = new QPushButton(QStringLiteral("Close"), this);
    button_->setObjectName("OKButton");
    // Return presses the button when it has the focus (not from the log).
    button_->setAutoDefault(true);
    connect(button_, &QPushButton::clicked, this, &CompileWindow::ButtonClicked);

    auto* labels = new QVBoxLayout;
    labels->addWidget(sheet_label_);
    labels->addWidget(progress_label_);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(labels, 1);
    bottom->addWidget(button_, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(log_view_, 1);
    layout->addLayout(bottom);
    layout->addWidget(bar_);
    resize(620, 460);

    // The log's ends, whichever control has the focus.
    auto* home = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home), this);
    connect(home, &QShortcut::activated, this, [this] {
        log_view_->verticalScrollBar()->setValue(log_view_->verticalScrollBar()->minimum());
    });
    auto* end = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_End), this);
    connect(end, &QShortcut::activated, this, [this] {
        log_view_->verticalScrollBar()->setValue(log_view_->verticalScrollBar()->maximum());
    });
    // The next and the previous warning or error line.
    auto* next = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(next, &QShortcut::activated, this, [this] { GoToMarkedLine(true); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), this);
    connect(previous, &QShortcut::activated, this, [this] { GoToMarkedLine(false); });

    // Loading: a normal (not minimised) window; the button only for a user.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    button_->setEnabled(!batch_);
    since_paint_.start();
    since_events_.start();
}

CompileWindow::~CompileWindow() {
    SetBusy(false);
}

void CompileWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (started_)
        return;
    started_ = true;
    // The run starts once the window is on screen.
    QTimer::singleShot(0, this, &CompileWindow::StartRun);
}

void CompileWindow::StartRun() {
    running_ = true;
    if (run_)
        run_(*this);
    running_ = false;
    Flush();
    SetBusy(false);
    if (closed_by_run_) {
        done(QDialog::Accepted);
        return;
    }
    if (close_after_run_) {
        CloseCompileWindow();
        return;
    }
    // A run that ended without closing the window waits for the user, who must
    // be able to close it also when a batch run left the button disabled.
    if (!button_->isEnabled())
        button_->setEnabled(true);
}

void CompileWindow::StartLog(std::string_view text) {
    log_.assign(text);
    painted_ = 0;
    log_reset_ = true;
    dirty_ = true;
}

void CompileWindow::AppendLog(std::string_view text) {
    log_.append(text);
    dirty_ = true;
}

void CompileWindow::SetLabel(CompileLabel label, std::string_view caption, Colour colour) {
    QString text = ToQ(std::string(caption));
    if (label == CompileLabel::Sheet) {
        sheet_text_ = text;
        sheet_colour_ = colour;
    } else {
        progress_text_ = text;
        progress_colour_ = colour;
    }
    dirty_ = true;
}

void CompileWindow::SetProgressRange(double min, double max) {
    min_ = min;
    max_ = max;
    dirty_ = true;
}

void CompileWindow::SetProgressValue(double value) {
    value_ = value;
    dirty_ = true;
}

void CompileWindow::SetButtonCaption(std::string_view caption) {
    button_->setText(ToQ(std::string(caption)));
    // A caption other than "Cancel" means the run waits for the user or writes:
    // show where it stands.
    if (caption != "Cancel")
        Flush();
}

std::string CompileWindow::ButtonCaption() const {
    return FromQ(button_->text());
}

void CompileWindow::SetButtonEnabled(bool enabled) {
    button_->setEnabled(enabled);
}

void CompileWindow::FocusButton() {
    Flush();
    button_->setFocus();
}

void CompileWindow::SetBusy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
        Flush();
    }
}

void CompileWindow::Repaint() {
    PaintIfDue();
}

void CompileWindow::PaintIfDue() {
    if (!dirty_ || since_paint_.elapsed() < kPaintInterval)
        return;
    Flush();
    // Let the paint happen without taking user input: that is only taken where
    // the run asks for it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CompileWindow::ProcessPendingEvents() {
    PaintIfDue();
    if (since_events_.elapsed() < kEventInterval)
        return;
    since_events_.restart();
    QCoreApplication::processEvents();
}

void CompileWindow::Flush() {
    since_paint_.restart();
    if (!dirty_)
        return;
    dirty_ = false;
    if (log_reset_ || painted_ > log_.size()) {
        log_view_->setPlainText(ToViewText(log_, false));
        log_reset_ = false;
        painted_ = log_.size();
        ScrollLogToEnd();
    } else if (painted_ < log_.size()) {
        const bool after_cr = painted_ > 0 && log_[painted_ - 1] == '\r';
        QString more = ToViewText(std::string_view(log_).substr(painted_), after_cr);
        painted_ = log_.size();
        if (!more.isEmpty()) {
            QTextCursor cursor(log_view_->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(more);
            ScrollLogToEnd();
        }
    }
    if (sheet_label_->text() != sheet_text_)
        sheet_label_->setText(sheet_text_);
    Paint(sheet_label_, sheet_colour_);
    const QString& progress = reading_ ? ReadingText() : progress_text_;
    if (progress_label_->text() != progress)
        progress_label_->setText(progress);
    Paint(progress_label_, reading_ ? Colour::Black : progress_colour_);
    if (reading_) {
        // A range of 0..0 is the bar's busy form.
        bar_->setRange(0, 0);
        return;
    }
    int lo = ToBarInt(min_), hi = ToBarInt(max_), at = ToBarInt(value_);
    // An empty range would make the bar a busy indicator.
    if (hi <= lo)
        hi = lo + 1;
    bar_->setRange(lo, hi);
    bar_->setValue(std::clamp(at, lo, hi));
}

void CompileWindow::ShowReading(bool reading) {
    reading_ = reading;
    dirty_ = true;
    Flush();
}

void CompileWindow::ScrollLogToEnd() {
    // The view's cursor at the end: the last line stays in view also when the
    // scroll range is settled only by a later layout.
    log_view_->moveCursor(QTextCursor::End);
    log_view_->ensureCursorVisible();
    QScrollBar* scroll = log_view_->verticalScrollBar();
    scroll->setValue(scroll->maximum());
}

bool CompileWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == log_view_ && event->type() == QEvent::KeyPress) {
        // Return in the log is no click on the button.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    if (watched == log_view_->viewport() && event->type() == QEvent::Resize &&
        log_view_->textCursor().atEnd()) {
        QTimer::singleShot(0, this, [this] { ScrollLogToEnd(); });
    }
    return QDialog::eventFilter(watched, event);
}

void CompileWindow::ButtonClicked() {
    SetBusy(false);
    if (ButtonCaption() == "Cancel") {
        cancel_requested_ = true;
        return;
    }
    CloseCompileWindow();
}

void CompileWindow::reject() {
    if (running_) {
        // Escape during a run cancels it like the button would (never in a
        // batch run, whose button is disabled); the window stays for the result.
        if (ButtonCaption() == "Cancel") {
            if (button_->isEnabled())
                cancel_requested_ = true;
        } else {
            close_after_run_ = true;
        }
        return;
    }
    CloseCompileWindow();
}

void CompileWindow::CloseCompileWindow() {
    if (running_) {
        // The run must not go on working on a closed window: close when it ends.
        close_after_run_ = true;
        return;
    }
    done(QDialog::Rejected);
    if (on_closed_by_user)
        on_closed_by_user();
}

}  // namespace kv
