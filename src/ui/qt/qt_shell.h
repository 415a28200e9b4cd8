#pragma once

#include <functional>
#include <string>

#include "environment/shell.h"

namespace kv {

// The shell for the windows: the document or address is handed to the desktop
// (QDesktopServices) and the window goes on at once; it never waits for the
// opener. A file that does not exist gives the shell's "file not found" (2) or
// "path not found" (3); a verb other than open, edit or explore, or a target the
// desktop cannot take, "no association" (31).
class QtShellLauncher : public ShellLauncher {
  public:
    int Execute(const ShellRequest& request) override;
};

// Starts `program` with the file as its one argument without waiting for it;
// the workbook access layer's editor launch in the windows. Returns a shell result.
int StartDetached(const std::string& program, const std::string& native_path);

}  // namespace kv
