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
constexpr int kNoAssociation = 31;

}  // namespace

int QtShellLauncher::Execute(const ShellRequest& request) {
    ShellTarget checked;
    if (const int result = CheckShellRequest(request, checked); result != 0)
        return result;
    QUrl url;
    if (checked.address) {
        url = QUrl(PathToQ(checked.target));
    } else {
        std::string path = checked.target;
        if (!IsFullPath(path)) {
            const std::string base = CurrentDirectory();
            if (!base.empty())
                path = base + (IsSeparator(base.back()) ? "" : "/") + path;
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
