#pragma once

// Helpers for tests only: a temporary folder removed at the end, environment
// variables set for one test, programs and shell commands run as processes.

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "environment/paths.h"
#include "environment/text.h"
#if defined(_WIN32)
#include "environment/win32.h"
#endif

namespace kv::testing {

class TempDir {
  public:
    TempDir() {
#if defined(_WIN32)
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path p =
                std::filesystem::temp_directory_path() / ("kvtest-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(p, ec))
                path_ = FromSystemPath(p);
        }
#else
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvtest-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr)
            path_ = tmpl;
#endif
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const {
        return path_;
    }
    // path() + "/" + name, with the native separators.
    std::string operator/(std::string_view name) const {
        std::string joined = path_ + "/" + std::string(name);
#if defined(_WIN32)
        std::replace(joined.begin(), joined.end(), '/', '\\');
#endif
        return joined;
    }

    // Writes a file (creating its folders) and returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const {
        std::string p = *this / name;
        std::filesystem::create_directories(ToSystemPath(p).parent_path());
        std::ofstream out(ToSystemPath(p), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::string MakeDir(std::string_view name) const {
        std::string p = *this / name;
        std::filesystem::create_directories(ToSystemPath(p));
        return p;
    }
    // Names of the entries in the folder (or a sub-folder), sorted.
    std::vector<std::string> List(std::string_view sub = "") const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(
                 ToSystemPath(sub.empty() ? path_ : *this / sub), ec)) {
            names.push_back(FromSystemPath(e.path().filename()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(ToSystemPath(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

#if !defined(_WIN32)
// The user that tests act as where a file must not be theirs to write.
inline constexpr uid_t kNobody = 65534;

// Runs `attempt` in a child process as the user nobody and returns its result;
// nullopt where the test cannot change user (not root).
inline std::optional<bool> AsUnprivilegedUser(const std::function<bool()>& attempt) {
    if (::geteuid() != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            ::_exit(3);
        }
        ::_exit(attempt() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1) {
        return std::nullopt;
    }
    return WEXITSTATUS(status) == 0;
}

// What a refused write must leave as it was.
struct FileFacts {
    std::string bytes;
    unsigned mode = 0;
    uid_t owner = 0;
    bool operator==(const FileFacts&) const = default;
};
inline FileFacts FactsOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {ReadFile(path), st.st_mode & 07777u, st.st_uid};
}

#endif

// Sets (or, with nullopt, unsets) an environment variable for the life of the
// object and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = ::getenv(name_.c_str()))
            old_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void Set(const std::optional<std::string>& value) const {
#if defined(_WIN32)
        // An empty value removes the variable there.
        ::_putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
#endif
    }

    std::string name_;
    std::optional<std::string> old_;
};

struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

#if defined(_WIN32)
// One argument as the C runtime of the started program splits it back.
inline std::wstring QuoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L'"';
}
#endif

// Texts a program wrote to a file or pipe, as the Linux program writes them:
// on Windows they are Windows-1252 with CR LF line ends, here UTF-8 with LF.
inline std::string AsLinuxProgramWritesIt(const std::string& text) {
#if defined(_WIN32)
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n')
            lf += text[i];
    }
    return Cp1252ToUtf8(lf);
#else
    return text;
#endif
}

#if !defined(_WIN32)
// What execve takes to run `args` with `env` set over this process's
// environment (a variable named in `env` replaces the inherited one, so the
// child sees the test's value, not the first of two).
struct ExecVectors {
    ExecVectors(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env) {
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (env.count(entry.substr(0, entry.find('='))) == 0)
                environment.push_back(std::move(entry));
        }
        for (const auto& [name, value] : env)
            environment.push_back(name + "=" + value);
        arguments = args;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    ExecVectors(const ExecVectors&) = delete;
    ExecVectors& operator=(const ExecVectors&) = delete;

    std::vector<std::string> arguments, environment;
    std::vector<char*> argv, envp;
};
#endif

// Runs a program (`args[0]`, a path) with `env` added to this process's
// environment (an empty value sets the variable empty), in `directory` when one
// is given, standard input empty, standard output and error caught in files in
// `scratch` (and given back as AsLinuxProgramWritesIt has them). The exit code
// is -1 when the program did not end by itself.
inline ProcessResult RunProgram(const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env,
                                const std::string& scratch, const std::string& directory = "") {
    const std::string out_path = scratch + "/stdout.txt", err_path = scratch + "/stderr.txt";
    ProcessResult run;
#if defined(_WIN32)
    // Names of variables are compared without case there.
    auto overridden = [&](std::wstring_view entry) {
        const std::string name = WideToUtf8(entry.substr(0, entry.find(L'=')));
        return std::any_of(env.begin(), env.end(), [&](const auto& e) {
            return _stricmp(e.first.c_str(), name.c_str()) == 0;
        });
    };
    std::wstring block;
    if (wchar_t* inherited = ::GetEnvironmentStringsW()) {
        for (const wchar_t* e = inherited; *e != L'\0'; e += std::wcslen(e) + 1) {
            // Entries such as "=C:=C:\\..." (a drive's current folder) are kept.
            if (e[0] == L'=' || !overridden(e))
                block.append(e).push_back(L'\0');
        }
        ::FreeEnvironmentStringsW(inherited);
    }
    for (const auto& [name, value] : env)
        block.append(Utf8ToWide(name + "=" + value)).push_back(L'\0');
    block.push_back(L'\0');

    // The program's own path made full here: a Unix-style path of the build tree
    // is taken from the current drive, which `directory` may change.
    std::wstring command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::wstring argument = Utf8ToWide(args[i]);
        if (i == 0)
            argument = std::filesystem::absolute(argument).wstring();
        command += (i == 0 ? L"" : L" ") + QuoteArgument(argument);
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    auto open = [&](const std::wstring& path, DWORD access, DWORD creation) {
        return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE in = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = open(ToSystemPath(out_path).wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = open(ToSystemPath(err_path).wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring folder = directory.empty() ? L"" : ToSystemPath(directory).wstring();
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT, block.data(),
                         folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        DWORD code = 0;
        if (::WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
            ::GetExitCodeProcess(process.hProcess, &code)) {
            run.exit_code = static_cast<int>(code);
        }
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    for (HANDLE h : {in, out, err}) {
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
#else
    const ExecVectors exec(args, env);
    char* const* argv = exec.argv.data();
    char* const* envp = exec.envp.data();

    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || (!directory.empty() && chdir(directory.c_str()) != 0))
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
#endif
    run.out = AsLinuxProgramWritesIt(ReadFile(out_path));
    run.err = AsLinuxProgramWritesIt(ReadFile(err_path));
    return run;
}

// Runs a command line through /bin/sh and returns its standard output; `status`
// gets the exit status, -1 when it could not run. The commands are the
// reference tools of the tests (Python, LibreOffice), Linux programs: on
// Windows none runs, and the tests that need them skip.
inline std::string RunShellCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    int result = -1;
#if !defined(_WIN32)
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        const int rc = ::pclose(pipe);
        result = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
#endif
    if (status != nullptr)
        *status = result;
    return out;
}

}  // namespace kv::testing
