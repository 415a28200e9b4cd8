#pragma once

namespace kv {

// Sets the process's signals up for the files it writes, once, at the start of
// a program:
// - SIGTERM, SIGHUP, SIGINT and SIGQUIT first remove the temporary files of the
//   writes under way, then end the process as they would have (a signal that
//   the parent set to be ignored stays ignored);
// - a file-size limit (SIGXFSZ) makes the write fail like a full disk instead
//   of ending the process;
// - a closed standard output or pipe (SIGPIPE) makes the write fail instead of
//   ending the process: the program goes on and drops what it cannot print.
void PrepareProcessSignals();

// Ends the process by `signal_number` with its default action, after removing
// the temporary files of the writes under way. For signal handlers:
// async-signal-safe.
[[noreturn]] void EndProcessBySignal(int signal_number);

}  // namespace kv
