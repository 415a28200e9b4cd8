#pragma once

#include <cstdint>
#include <string>

namespace kv {

// What the shell is asked to do. Texts are Windows-1252 (converted to native
// paths here).
struct ShellRequest {
    std::string verb;  // "open" (any case), "edit", "explore" or empty
    std::string file;  // a document path or a web address
    std::string parameters;
    std::string directory;
    int show_mode = 1;
};

// Carries out a shell request and returns the shell result: above 32 on success,
// else one of the classic error results (2 file not found, 3 path not found, 5
// access denied, 8 out of memory, 11 bad executable, 31 no association...).
class ShellLauncher {
  public:
    virtual ~ShellLauncher() = default;
    virtual int Execute(const ShellRequest& request) = 0;
};

// Opens the target with `xdg-open`, started directly (never through a shell) with
// the path or address as its one argument and `directory` as its working folder.
// A path is made native and, when relative, taken from `directory` (else from the
// current folder); a path that does not exist gives 2 (3 when its folder is
// missing). Parameters are not passed on (documents take none). Verbs other than
// open, edit and explore give 31. `program` is the opener's name, found on PATH.
#if !defined(_WIN32)
class XdgOpenLauncher : public ShellLauncher {
  public:
    explicit XdgOpenLauncher(std::string program = "xdg-open") : program_(std::move(program)) {}
    int Execute(const ShellRequest& request) override;

  private:
    std::string program_;
};
#else
// Windows: ShellExecuteW with the request as it is (after the same checks), its
// result passed on.
class ShellExecuteLauncher : public ShellLauncher {
  public:
    int Execute(const ShellRequest& request) override;
};
#endif

// A request that passed the checks every launcher makes.
struct ShellTarget {
    bool address = false;   // a web address or another URL ("scheme:..."), kept as given
    std::string target;     // the address, or the native path (a relative one taken from
                            // `directory` when given)
    std::string directory;  // native; empty when the request names none
};

// The checks every launcher makes before it opens anything: the verb (other than
// open, edit, explore or empty: 31), the file (empty: 2), the working folder
// (missing: 3) and, for a path, that it exists (2, or 3 when its folder is
// missing). 0 when the request passes, with `checked` filled in; else the shell
// result to return.
int CheckShellRequest(const ShellRequest& request, ShellTarget& checked);

// The launcher the program uses (stateless).
ShellLauncher& DefaultShellLauncher();

// Error record that GShell leaves for its caller.
struct ShellError {
    std::int32_t number = 0;
    std::string description;
    std::string source;  // program file name without extension + ".GShell"
};

// The platform's user-error base (0x80040000 as a signed 32-bit number).
inline constexpr std::int32_t kUserErrorBase = static_cast<std::int32_t>(0x80040000u);

// The error record of a shell result from 0 to 32.
ShellError ShellErrorFor(int shell_result);

// True when the shell result is above 32.
bool OpenDocument(const std::string& verb, const std::string& file, const std::string& parameters,
                  const std::string& directory, int show_mode,
                  ShellLauncher& launcher = DefaultShellLauncher());

// Like OpenDocument; with empty parameters and directory the target is always
// shown normally (show mode 1). On failure *error (when given) receives the error
// record; on success it is cleared. Nothing is shown to the user.
bool GShell(const std::string& file, int show_mode, const std::string& parameters,
            const std::string& directory, const std::string& verb, ShellError* error = nullptr,
            ShellLauncher& launcher = DefaultShellLauncher());

}  // namespace kv
