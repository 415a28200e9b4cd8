/*
 * POSIX side of the signal setup: termination signals run a handler that removes pending temporary
 * files, then ends the process through the signal's default action.
 */
#include "environment/process_signals.h"

#include <signal.h>
#include <unistd.h>

#include "environment/atomic_file.h"

namespace kv {

namespace {

extern "C" void OnTerminatingSignal(int signal_number) {
    EndProcessBySignal(signal_number);
}

}  // namespace

void EndProcessBySignal(int signal_number) {
    RemovePendingTemporaryFiles();
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    // The default action is restored before raising, so the raise ends the process instead of
    // running this handler again.
    sigaction(signal_number, &plain, nullptr);
    // The signal is held while its handler runs: let it through now.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    raise(signal_number);
    // Raised while blocked, the signal stays pending until this unblock delivers it.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal_number);  // not reached unless the signal is held elsewhere
}

void PrepareProcessSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);

    struct sigaction handler {};
    handler.sa_handler = OnTerminatingSignal;
    sigemptyset(&handler.sa_mask);
    // All four signals are blocked while the handler runs, so a second one cannot interrupt the
    // cleanup.
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        sigaddset(&handler.sa_mask, s);
    handler.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        struct sigaction previous {};
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &handler, nullptr);
    }
}

}  // namespace kv
