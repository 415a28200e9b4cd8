// Real faults against real processes: signals at a deterministic point of a
// write, a file-size limit, a closed standard output, files the user may not
// write. Nothing may be lost, left behind or reported as a success.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "environment/atomic_file.h"
#include "environment/test_support.h"
#include "process_runner.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;

using testing::FactsOf;
using testing::FileFacts;
using testing::kNobody;

// How a child is started.
struct Launch {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    rlim_t file_size_limit = RLIM_INFINITY;
    bool as_nobody = false;
    bool stdout_closed = false;  // a pipe whose reader is already gone
};

struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output, unless closed
};

Child Start(const Launch& launch, const std::string& err_path) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.emplace_back(*e);
    for (const auto& [name, value] : launch.env)
        environment.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (const auto& a : launch.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return {};
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int in = ::open("/dev/null", O_RDONLY);
        if (err < 0 || in < 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(pipe_fds[1], 1);
        ::dup2(err, 2);
        ::close(pipe_fds[0]);
        // As from a terminal, whatever the test runner ignores.
        for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGXFSZ})
            ::signal(s, SIG_DFL);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        const rlimit size{launch.file_size_limit, launch.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        if (launch.as_nobody &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    child.out = pipe_fds[0];
    if (launch.stdout_closed) {
        ::close(child.out);
        child.out = -1;
    }
    return child;
}

// Reads the child's standard output until `line` has come (or it ends).
bool WaitForLine(const Child& child, const std::string& line) {
    std::string seen;
    char c;
    while (::read(child.out, &c, 1) == 1) {
        if (c != '\n') {
            seen.push_back(c);
            continue;
        }
        if (seen == line)
            return true;
        seen.clear();
    }
    return false;
}

// The wait status of the child once it has ended.
int Reap(Child& child) {
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    if (child.out >= 0)
        ::close(child.out);
    child.out = -1;
    return status;
}

// ------------------------------------------------------------------ signals

struct SignalCase {
    const char* name;
    int signal_number;
    bool named;  // the temporary file has a name from the start
};

class SignalDuringWrite : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringWrite, LeavesTheEarlierFileAndNoTemporaryFile) {
    const SignalCase& c = GetParam();
    TempDir dir;
    const std::string target = dir.Write("plant.src", "old output");
    Launch launch;
    launch.args = {WRITE_CHILD, target};
    if (c.named)
        launch.args.push_back("named");
    Child child =
        Start(launch, dir.path() + "/../" + fs::path(dir.path()).filename().string() + ".err");
    ASSERT_TRUE(WaitForLine(child, "writing"));
    // The write is under way, its first block in the temporary file.
    if (c.named) {
        EXPECT_EQ(dir.List().size(), 2u);
    }
    ::kill(child.pid, c.signal_number);
    const int status = Reap(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    EXPECT_EQ(ReadFile(target), "old output");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"plant.src"});
    ::unlink((dir.path() + ".err").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalDuringWrite,
    ::testing::Values(SignalCase{"Term", SIGTERM, false}, SignalCase{"TermNamed", SIGTERM, true},
                      SignalCase{"Hup", SIGHUP, false}, SignalCase{"HupNamed", SIGHUP, true},
                      SignalCase{"Int", SIGINT, false}, SignalCase{"IntNamed", SIGINT, true},
                      SignalCase{"Quit", SIGQUIT, false}, SignalCase{"QuitNamed", SIGQUIT, true},
                      SignalCase{"Kill", SIGKILL, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignalDuringWrite, ASecondCtrlCDuringACompileWriteLeavesNothing) {
    TempDir dir;
    const std::string target = dir.Write("plant.src", "old output");
    Launch launch;
    launch.args = {WRITE_CHILD, target, "named", "console"};
    Child child = Start(launch, dir.path() + ".err");
    ASSERT_TRUE(WaitForLine(child, "writing"));
    // The first Ctrl+C asks the compile to stop; it cannot while writing.
    ::kill(child.pid, SIGINT);
    ASSERT_TRUE(WaitForLine(child, "interrupted"));
    EXPECT_EQ(dir.List().size(), 2u);
    ::kill(child.pid, SIGINT);
    const int status = Reap(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(ReadFile(target), "old output");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"plant.src"});
    ::unlink((dir.path() + ".err").c_str());
}

// SIGKILL cannot be caught: a named temporary file stays, and the next write of
// the same target removes it, since its writer is gone.
TEST(SignalDuringWrite, TheNextWriteRemovesWhatAKilledWriterLeft) {
    TempDir dir;
    const std::string target = dir.Write("plant.src", "old output");
    Launch launch;
    launch.args = {WRITE_CHILD, target, "named"};
    Child child = Start(launch, dir.path() + ".err");
    ASSERT_TRUE(WaitForLine(child, "writing"));
    ::kill(child.pid, SIGKILL);
    Reap(child);
    ASSERT_EQ(dir.List().size(), 2u);
    EXPECT_EQ(ReadFile(target), "old output");

    ASSERT_TRUE(WriteFileAtomically(target, "new output"));
    EXPECT_EQ(ReadFile(target), "new output");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"plant.src"});
    ::unlink((dir.path() + ".err").c_str());
}

// ------------------------------------------------------------------ kvconfigc

const std::string kExamples = std::string(KV_SOURCE_DIR) + "/examples";

// The example project in a folder of its own, with a copy of kvconfigc that any
// user may run.
class ExampleRun : public ::testing::Test {
  protected:
    void SetUp() override {
        env_ = testing::IsolatedMachine(tmp_);
        for (const char* name : {"plant.ravo", "plant.txt"})
            fs::copy_file(kExamples + "/" + name, tmp_ / ("pg5libs/App/" + std::string(name)));
        project_ = tmp_.MakeDir("project");
        for (const char* name : {"plant.kvcf", "plant.xls"})
            fs::copy_file(kExamples + "/" + name, project_ + "/" + name);
        program_ = tmp_.MakeDir("bin") + "/kvconfigc";
        fs::copy_file(KVCONFIGC, program_);
        output_ = tmp_.Write("project/plant.src", "earlier output\r\n");
    }

    Launch Compile() const {
        Launch launch;
        launch.args = {program_, project_ + "/plant.kvcf", "PG5=21265", "-cmp"};
        launch.env = env_;
        return launch;
    }

    // Runs it; its standard output and error.
    int Run(const Launch& launch, std::string* out = nullptr, std::string* err = nullptr) {
        const std::string err_path = tmp_ / "stderr.txt";
        Child child = Start(launch, err_path);
        std::string text;
        char buffer[4096];
        ssize_t n;
        while (child.out >= 0 && (n = ::read(child.out, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        const int status = Reap(child);
        if (out)
            *out = text;
        if (err)
            *err = ReadFile(err_path);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    TempDir tmp_;
    std::map<std::string, std::string> env_;
    std::string project_, program_, output_;
};

TEST_F(ExampleRun, AFileSizeLimitIsAWritingErrorNotADeath) {
    Launch launch = Compile();
    launch.file_size_limit = 1000;  // the output is larger, the settings file smaller
    std::string out;
    EXPECT_EQ(Run(launch, &out), 10) << out;
    EXPECT_NE(out.find("***** FATAL ERROR *****\nWriting error of the compiled file.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(ReadFile(output_), "earlier output\r\n");
    EXPECT_EQ(tmp_.List("project"),
              (std::vector<std::string>{"plant.kvcf", "plant.src", "plant.xls"}));
}

TEST_F(ExampleRun, AClosedStandardOutputDoesNotEndTheCompile) {
    Launch launch = Compile();
    launch.stdout_closed = true;
    std::string err;
    EXPECT_EQ(Run(launch, nullptr, &err), 0) << err;
    EXPECT_EQ(testing::WithoutLine2(ReadFile(output_)),
              testing::WithoutLine2(ReadFile(kExamples + "/expected/plant.src")));
}

// As the user nobody, in folders nobody owns, with one file that belongs to
// root and may only be read.
TEST_F(ExampleRun, FilesTheUserMayNotWriteStayAsTheyAre) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as the user nobody";
    struct Case {
        const char* file;  // made root's, mode 0444
        bool scramble;     // -cpt instead of the compile
        int exit_code;
        const char* said;  // on standard output or error
    };
    const Case cases[] = {
        {"project/plant.src", false, 10, "Writing error of the compiled file."},
        // A settings file that cannot be saved is left alone; the compile goes on.
        {"project/plant.kvcf", false, 0, "Compilation successful !"},
        {"pg5libs/App/plant.ravo", true, 1, "Cryptage error !"},
    };
    ASSERT_EQ(::chmod(tmp_.path().c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (const auto& entry : fs::recursive_directory_iterator(tmp_.path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
        const std::string locked = tmp_ / c.file;
        ASSERT_EQ(::chown(locked.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
        const FileFacts before = FactsOf(locked);

        Launch launch = Compile();
        if (c.scramble)
            launch.args = {program_, tmp_ / "pg5libs/App/plant.txt", "-cpt"};
        launch.as_nobody = true;
        std::string out, err;
        EXPECT_EQ(Run(launch, &out, &err), c.exit_code) << out << err;
        EXPECT_NE((out + err).find(c.said), std::string::npos) << out << err;
        EXPECT_EQ(FactsOf(locked), before);
        for (const char* folder : {"project", "pg5libs/App"}) {
            for (const std::string& name : tmp_.List(folder))
                EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        }
        ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
    }
}

}  // namespace
}  // namespace kv
