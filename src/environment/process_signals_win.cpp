#include <windows.h>

#include "environment/atomic_file.h"
#include "environment/process_signals.h"

namespace kv {

namespace {

// Runs on a thread of its own. Ctrl+C, Ctrl+Break, a closed console window, a
// logoff or a shutdown: the temporary files of the writes under way go first;
// then the next handler (the default one ends the process) decides.
BOOL WINAPI OnConsoleEvent(DWORD) {
    RemovePendingTemporaryFiles();
    return FALSE;
}

}  // namespace

void EndProcessBySignal(int) {
    RemovePendingTemporaryFiles();
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

void PrepareProcessSignals() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace kv
