#include "ui/qt/qt_shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "environment/paths.h"
#include "environment/text.h"
#include "ui/qt/qt_text.h"

namespace kv {

namespace {

constexpr int kSuccess = 42;
constexpr int kFileNotFound = 2;
constexpr int kNoAssociation = 31;
// xdg-open's exit code for a file that does not exist.
constexpr int kOpenerFileMissing = 2;

}  // namespace

int StartWatched(const std::string& program, const QStringList& arguments,
                 std::function<void(int shell_result)> ended) {
    // Not owned by the application: a QProcess kills its program when destroyed,
    // and an editor still open when this program ends must stay open.
    auto* process = new QProcess;
    // The opener's own output is not the user's business.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto end = [process, ended = std::move(ended)](int result) {
        process->deleteLater();
        if (ended)
            ended(result);
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [end](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             end(kNoAssociation);
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [end](int code, QProcess::ExitStatus status) {
                         if (status == QProcess::CrashExit)
                             end(kNoAssociation);
                         else if (code != 0)
                             end(code == kOpenerFileMissing ? kFileNotFound : kNoAssociation);
                         else
                             end(kSuccess);
                     });
    process->start(PathToQ(program), arguments);
    return kSuccess;
}

int StartEditor(const std::string& program, const std::string& native_path,
                std::function<void(int shell_result)> ended) {
    if (!FileExists(native_path))
        return kFileNotFound;
    return StartWatched(program, {PathToQ(native_path)}, std::move(ended));
}

QtShellLauncher::QtShellLauncher(std::string opener)
    : opener_(std::move(opener)), state_(std::make_shared<State>()) {}

QtShellLauncher::~QtShellLauncher() {
    // Openers still running report to nobody.
    state_->on_failure = nullptr;
}

void QtShellLauncher::SetFailureHandler(std::function<void(const ShellRequest&)> handler) {
    state_->on_failure = std::move(handler);
}

int QtShellLauncher::Execute(const ShellRequest& request) {
#if defined(_WIN32)
    // The system's own shell: it makes the same checks and answers at once, so
    // a failure comes back as the result and not through `on_failure`.
    return ShellExecuteLauncher().Execute(request);
#else
    ShellTarget checked;
    if (const int result = CheckShellRequest(request, checked); result != 0)
        return result;
    QString target;
    if (checked.address) {
        target = PathToQ(checked.target);
    } else {
        std::string path = checked.target;
        if (!IsFullPath(path)) {
            const std::string base = CurrentDirectory();
            if (!base.empty())
                path = base + (IsSeparator(base.back()) ? "" : "/") + path;
        }
        target = PathToQ(path);
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    ++state_->running;
    return StartWatched(opener_, {target}, [state = state_, request](int result) {
        --state->running;
        if (result <= 32 && state->on_failure)
            state->on_failure(request);
    });
#else
    const QUrl url = checked.address ? QUrl(target) : QUrl::fromLocalFile(target);
    return url.isValid() && QDesktopServices::openUrl(url) ? kSuccess : kNoAssociation;
#endif
#endif
}

}  // namespace kv
