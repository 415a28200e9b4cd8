#pragma once

// Helpers for tests only: a temporary folder removed at the end and environment
// variables set for one test.

#include <stdlib.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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
                path_ = p.string();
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
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::string MakeDir(std::string_view name) const {
        std::string p = *this / name;
        std::filesystem::create_directories(p);
        return p;
    }
    // Names of the entries in the folder (or a sub-folder), sorted.
    std::vector<std::string> List(std::string_view sub = "") const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e :
             std::filesystem::directory_iterator(sub.empty() ? path_ : *this / sub, ec)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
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

}  // namespace kv::testing
