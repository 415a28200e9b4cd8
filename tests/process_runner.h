#pragma once

// Runs the real programs as processes for the end-to-end tests.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "environment/test_support.h"

extern char** environ;

namespace kv::testing {

struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs a program with extra environment variables, standard output and error
// caught in files.
inline ProcessResult RunProgram(const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env,
                                const std::string& scratch) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (env.count(entry.substr(0, entry.find('='))) == 0)
            environment.push_back(entry);
    }
    for (const auto& [name, value] : env)
        environment.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const std::string out_path = scratch + "/stdout.txt", err_path = scratch + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ProcessResult run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    run.out = ReadFile(out_path);
    run.err = ReadFile(err_path);
    return run;
}

// The file without header line 2 (it holds the date and time).
inline std::string WithoutLine2(const std::string& file) {
    std::size_t first = file.find("\r\n");
    std::size_t second = first == std::string::npos ? first : file.find("\r\n", first + 2);
    if (second == std::string::npos)
        return file;
    return file.substr(0, first + 2) + file.substr(second + 2);
}

// Folders that stand in for the machine's: the registry store, the special
// folders and a PG5 2.1 installation whose library root is <root>/pg5libs (with
// App, Std and Usr). Returns the environment that points the programs there.
inline std::map<std::string, std::string> IsolatedMachine(const TempDir& root) {
    const std::string libs = root.MakeDir("pg5libs");
    for (const char* sub :
         {"pg5libs/App", "pg5libs/Std", "pg5libs/Usr", "appdata", "public/Documents"}) {
        root.MakeDir(sub);
    }
    root.Write("public/SAIA-Burgess/PG5_21/LocalDir/PG5Global.ini",
               "[Global]\r\nLibsDir=" + libs + "\r\n");
    return {{"KVCONFIG_REGISTRY", root / "registry.ini"},
            {"KVCONFIG_COMMON_APPDATA", root / "appdata"},
            {"KVCONFIG_COMMON_DOCUMENTS", root / "public/Documents"},
            {"HOME", root.path()},
            {"XDG_CONFIG_HOME", root / "config"},
            {"WINEPREFIX", root / "no-wine"}};
}

}  // namespace kv::testing
