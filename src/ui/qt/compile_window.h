#pragma once

#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "compiler/compile_view.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kv {

// `Compiling`: the window in which a compile runs and reports. The run itself
// is handed in as `run` and starts when the window is first shown; it reports
// its events to the window (on the window's thread), whose presenter turns them
// into the screen operations below.
//
// Painting is coalesced: log lines, labels and the progress bar are kept here and
// put on screen at most every kPaintInterval milliseconds (and at once when the
// run ends or waits for the user), so a long workbook is not slowed by painting.
class CompileWindow : public QDialog, public CompilePresenter {
    Q_OBJECT
  public:
    static constexpr int kPaintInterval = 40;  // ms between two repaints during a run
    static constexpr int kEventInterval = 5;   // ms between two looks at pending events

    CompileWindow(bool batch, std::function<void(CompileView&)> run, QWidget* parent = nullptr);
    ~CompileWindow() override;

    // --- the screen
    void StartLog(std::string_view text) override;
    void AppendLog(std::string_view text) override;
    void SetLabel(CompileLabel label, std::string_view caption, Colour colour) override;
    void SetProgressRange(double min, double max) override;
    void SetProgressValue(double value) override;
    void SetButtonCaption(std::string_view caption) override;
    void SetButtonEnabled(bool enabled) override;
    void FocusButton() override;
    void SetBusy(bool busy) override;
    // A repaint request: honoured at most every kPaintInterval.
    void Repaint() override;
    void ProcessPendingEvents() override;
    void CloseWindow() override { closed_by_run_ = true; }
    bool CancelRequested() const override { return cancel_requested_; }
    void ClearCancelRequest() override { cancel_requested_ = false; }

    // Puts every kept change on screen now.
    void Flush();
    // Lines of the log that stand out: warnings, and fatal reports (the line
    // after "***** FATAL ERROR *****" up to an empty line counts as one).
    enum class LogLineKind { Plain, Warning, Error };
    static LogLineKind KindOfLogLine(const QString& text, bool in_fatal_report);
    static QColor WarningColour() { return QColor(170, 85, 0); }
    static QColor ErrorColour() { return QColor(200, 0, 0); }
    // F8 / Shift+F8: selects the next / previous such line, around the end.
    void GoToMarkedLine(bool forward);

    // While the workbook is read: the progress label says so and the bar is busy.
    void ShowReading(bool reading);
    static QString ReadingText() { return QStringLiteral("Reading the configuration file..."); }
    const std::string& LogText() const { return log_; }
    std::string ButtonCaption() const;

    bool Running() const { return running_; }
    bool ClosedByRun() const { return closed_by_run_; }
    // Called after the window has been closed by the user (not by the run), so
    // that the main window comes forward.
    std::function<void()> on_closed_by_user;

    // Escape or the window's close box.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void StartRun();
    void ButtonClicked();
    void CloseCompileWindow();
    void PaintIfDue();
    void ScrollLogToEnd();

    std::function<void(CompileView&)> run_;
    bool batch_;
    bool started_ = false;
    bool running_ = false;
    bool cancel_requested_ = false;
    bool closed_by_run_ = false;
    bool close_after_run_ = false;
    bool busy_ = false;
    bool reading_ = false;

    QPlainTextEdit* log_view_;
    QLabel* sheet_label_;
    QLabel* progress_label_;
    QProgressBar* bar_;
    QPushButton* button_;

    std::string log_;          // the whole log, as the run wrote it
    std::size_t painted_ = 0;  // bytes of log_ already in the view
    bool log_reset_ = false;   // the view must be rebuilt from log_
    QString sheet_text_, progress_text_;
    Colour sheet_colour_ = Colour::Black, progress_colour_ = Colour::Black;
    double min_ = 0, max_ = 100, value_ = 0;
    bool dirty_ = false;
    QElapsedTimer since_paint_;
    QElapsedTimer since_events_;
};

}  // namespace kv
