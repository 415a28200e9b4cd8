#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "environment/shell.h"

namespace kv {

// Starts `program` with `arguments` without waiting for it, and watches how it
// ends: `ended` runs later on the window thread with a shell result, 42 when the
// program exited with 0, else the result that stands for the failure (2 when
// the opener says the file is missing, else 31: it could not start, crashed or
// exited with another code). Returns 42 once it is started.
int StartWatched(const std::string& program, const QStringList& arguments,
                 std::function<void(int shell_result)> ended);

// The shell for the windows: the document or address is handed to the opener
// (xdg-open) and the window goes on at once; it never waits for the opener, but
// hears of its failure through `on_failure`. A file that does not exist gives
// the shell's "file not found" (2) or "path not found" (3); a verb other than
// open, edit or explore "no association" (31). On Windows the request goes to
// ShellExecuteW (ShellExecuteLauncher) and its result is returned as it is.
class QtShellLauncher : public ShellLauncher {
  public:
    explicit QtShellLauncher(std::string opener = "xdg-open");
    ~QtShellLauncher() override;
    int Execute(const ShellRequest& request) override;

    // Called when the opener of a started request fails (not after the
    // launcher has gone).
    void SetFailureHandler(std::function<void(const ShellRequest& request)> handler);
    // Openers started and not yet ended.
    int Running() const { return state_->running; }

  private:
    struct State {
        std::function<void(const ShellRequest&)> on_failure;
        int running = 0;
    };
    std::string opener_;
    std::shared_ptr<State> state_;
};

// The workbook editor's launch in the windows: `program` with the file as its
// one argument, watched; `ended` as for StartWatched. 2 at once when the file is
// missing.
int StartEditor(const std::string& program, const std::string& native_path,
                std::function<void(int shell_result)> ended);

}  // namespace kv
