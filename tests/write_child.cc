// A writer that stops in the middle of a write, for the tests that end it with
// a real signal: it sets the signals up as the programs do, writes a first
// block to an AtomicFileWriter, says "writing" on standard output and then
// waits in the file-system seam until the signal comes.
//
//   write_child <target> [named] [console]
//
// named: the temporary file gets a name from the start, as on a file system
// without unnamed files. console: a compile view is listening for Ctrl+C, as
// during a compile of kvconfigc, which does not look at it while it writes; the
// child says "interrupted" once the first one has come.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/console_compile_view.h"
#include "environment/atomic_file.h"
#include "environment/process_signals.h"

namespace {

void Say(const char* line) {
    (void)::write(STDOUT_FILENO, line, std::strlen(line));
}

class StoppingOps : public kv::FileSystemOps {
  public:
    StoppingOps(bool named, kv::ConsoleCompileView* view) : named_(named), view_(view) {}
    int CreateTemporary(std::string& path_template) override {
        if (named_)
            return ::mkostemp(path_template.data(), O_CLOEXEC);
        return FileSystemOps::CreateTemporary(path_template);
    }
    long Write(int fd, const char* data, std::size_t size) override {
        const long n = FileSystemOps::Write(fd, data, size);
        Say("writing\n");
        bool told = false;
        while (true) {
            if (view_ != nullptr && view_->InterruptWaiting() && !told) {
                Say("interrupted\n");
                told = true;
            }
            ::usleep(10000);
        }
        return n;
    }

  private:
    bool named_;
    kv::ConsoleCompileView* view_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    kv::PrepareProcessSignals();
    bool named = false, console = false;
    for (int i = 2; i < argc; ++i) {
        named = named || std::strcmp(argv[i], "named") == 0;
        console = console || std::strcmp(argv[i], "console") == 0;
    }
    std::FILE* quiet = std::fopen("/dev/null", "w");
    kv::ConsoleCompileView* view = console ? new kv::ConsoleCompileView(quiet) : nullptr;
    StoppingOps ops(named, view);
    kv::AtomicFileWriter writer;
    std::string error;
    if (!writer.Open(argv[1], &error, ops) || !writer.Write(std::string(100000, 'n'))) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return writer.Commit() ? 0 : 1;
}
