// The termination signals (SIGTERM, SIGINT, SIGHUP) as a request to quit: the frame loop
// looks at the flag once a frame and leaves through its normal quit path, which saves.
#pragma once

// Installs the handlers (once; later calls do nothing).
void InstallQuitSignals();
// The signal that asked to quit, or 0.
int QuitSignal();
inline bool QuitSignalled() { return QuitSignal() != 0; }
// `wake` (thread-safe; may be null) is called, from a thread of its own, as soon as a signal
// asks to quit: a frame loop asleep until its next change is woken by it.
void SetQuitWake(void (*wake)());
