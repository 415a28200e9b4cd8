#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace kv {

class CompileWindow;

// Runs the long steps of the windows (reading a workbook file) on a thread of
// their own while the window thread goes on painting. In a running compile
// window the wait shows the read and ends early on Cancel or the close box;
// elsewhere the pointer is a wait cursor and input is dropped until the step is
// done, so that no command starts in the middle of another.
//
// The step must own what it touches: after a cancel it finishes unseen and its
// thread is joined when the runner goes.
class LongStepRunner {
  public:
    LongStepRunner() = default;
    LongStepRunner(const LongStepRunner&) = delete;
    LongStepRunner& operator=(const LongStepRunner&) = delete;
    ~LongStepRunner();

    // True when the step finished, false when the user gave up waiting.
    bool Run(std::function<void()> step);

    // The compile window while one is open (null otherwise).
    std::function<CompileWindow*()> compile_window;
    // Called with true before and false after a wait outside a compile window.
    std::function<void(bool)> show_busy;

  private:
    std::vector<std::thread> abandoned_;
};

}  // namespace kv
