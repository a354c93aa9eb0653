#pragma once
// Ctrl-C (SIGINT) and SIGTERM, taken as a request to stop: the compaction in
// progress ends at its next checkpoint, removes its partial copy and leaves
// the database as it was; the program then exits with 128 + the signal.
namespace mdbcompact {

// Installs the handlers (once, for the life of the process).
void CatchStopSignals();

// The first stop signal received, 0 while none was.
int StopSignal() noexcept;

}  // namespace mdbcompact
