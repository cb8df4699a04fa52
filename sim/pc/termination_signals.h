// The signals that end or stop a run, as the simulated PC's process takes
// them. While a machine exists, SIGINT, SIGTERM, SIGHUP and SIGQUIT (unless
// the process started with them ignored) are caught and only noted: the
// machine ends the run at its next platform call, writing back what the
// parts hold at that moment, and then dies by the same signal. During the
// program's hold (hw/platform.h) they, and SIGTSTP, are kept for the
// program instead.
#pragma once
#include <csignal>

namespace sim {

// Caught from the first call until the matching release; nested calls count.
void catchTerminationSignals();
void releaseTerminationSignals();

// The signal that ends the run now: 0 while none came or the program holds it.
inline volatile std::sig_atomic_t theEndingSignal = 0;
inline int endingSignal() { return theEndingSignal; }

// The signal as another process would send it to this one, acted on at
// once: its handler runs here and now when the run catches it (the moment
// is exact, also under valgrind, which may deliver a raised signal late);
// otherwise it is raised, and its own action (ignore, stop, end) follows.
void sendSignalToSelf(int signal);

// The program's hold.
void holdTerminationSignals(void (*arrived)(int signal));
int releaseHeldSignals();

}  // namespace sim
