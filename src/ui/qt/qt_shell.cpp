#include "ui/qt/qt_shell.h"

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
constexpr int kPathNotFound = 3;
constexpr int kNoAssociation = 31;

// "scheme:" at the start: a web address or another URL, not a file.
bool IsAddress(const std::string& target) {
    const std::size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

int QtShellLauncher::Execute(const ShellRequest& request) {
    const std::string verb = ToLower(request.verb);
    if (!verb.empty() && verb != "open" && verb != "edit" && verb != "explore") {
        return kNoAssociation;
    }
    if (request.file.empty())
        return kFileNotFound;
    std::string directory;
    if (!request.directory.empty()) {
        directory = NativePath(TextToPath(request.directory));
        if (!DirectoryExists(directory))
            return kPathNotFound;
    }
    const std::string target = TextToPath(request.file);
    QUrl url;
    if (IsAddress(target)) {
        url = QUrl(PathToQ(target));
    } else {
        std::string path = NativePath(target);
        if (!IsFullPath(path)) {
            const std::string base = directory.empty() ? CurrentDirectory() : directory;
            path = base + (IsSeparator(base.back()) ? "" : "/") + path;
        }
        if (!FileExists(path) && !DirectoryExists(path)) {
            const std::string folder = DirectoryOf(path);
            return (folder.empty() || DirectoryExists(folder)) ? kFileNotFound : kPathNotFound;
        }
        url = QUrl::fromLocalFile(PathToQ(path));
    }
    return url.isValid() && QDesktopServices::openUrl(url) ? kSuccess : kNoAssociation;
}

int StartDetached(const std::string& program, const std::string& native_path) {
    if (!FileExists(native_path))
        return kFileNotFound;
    return QProcess::startDetached(PathToQ(program), {PathToQ(native_path)}) ? kSuccess
                                                                             : kNoAssociation;
}

}  // namespace kv
