#pragma once

#include <QDialog>
#include <QLabel>
#include <functional>
#include <string>

#include "environment/dialogs.h"
#include "environment/program_values.h"
#include "environment/shell.h"

class QPlainTextEdit;
class QPushButton;

namespace kv {

// What the About window shows and uses.
struct AboutContext {
    const ProgramValues& values;
    const std::string& search_report;  // the catalogue search report (Ctrl+C)
    Dialogs& dialogs;
    ShellLauncher& shell;
};

// The OpenOffice.org project, whose address the About window opens.
inline constexpr const char* kOpenOfficeAddress = "https://www.openoffice.org";

// "Version " + major.minor.revision with at least three revision digits.
std::string AboutVersionText(int major, int minor, int revision);

// A label that acts on a click (the web addresses of the About window).
class ClickLabel : public QLabel {
  public:
    using QLabel::QLabel;
    std::function<void()> on_click;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// frmAbout: program name, version, PG5 version, the maker's data.
class AboutWindow : public QDialog {
    Q_OBJECT
  public:
    explicit AboutWindow(AboutContext ctx, QWidget* parent = nullptr);

  private:
    void OpenAddress(const std::string& address);
    AboutContext ctx_;
};

// frmInfo: the start text of KVConfig.ini; OK leads to the About window.
class InfoWindow : public QDialog {
    Q_OBJECT
  public:
    explicit InfoWindow(AboutContext ctx, QWidget* parent = nullptr);

  private:
    AboutContext ctx_;
};

}  // namespace kv
