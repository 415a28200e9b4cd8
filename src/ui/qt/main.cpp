// kvconfig: the program with windows.
#include <QApplication>
#include <string>
#include <vector>

#include "environment/paths.h"
#include "environment/process_signals.h"
#include "environment/registry.h"
#include "ui/qt/gui_program.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_shell.h"

int main(int argc, char** argv) {
    kv::PrepareProcessSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KVConfig"));
    std::vector<std::string> arguments;
    // Qt has taken its own options (-platform, ...) out of argv.
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i)
        arguments.push_back(args[i].toStdString());

    kv::QtDialogs dialogs;
    // The windows never wait for an opener, but hear when it fails.
    kv::QtShellLauncher shell;
    kv::GuiProgram program(dialogs, shell, kv::Registry::DefaultStorePath());
    shell.SetFailureHandler([&program](const kv::ShellRequest& r) { program.OpenerFailed(r); });
    std::string directory = kv::ProgramDirectory();
    while (directory.size() > 1 && kv::IsSeparator(directory.back()))
        directory.pop_back();
    return program.Run(arguments, directory, kv::CurrentDirectory());
}
