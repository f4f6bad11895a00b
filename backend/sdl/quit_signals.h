// The termination signals (SIGTERM, SIGINT, SIGHUP) as a request to quit: the frame loop
// looks at the flag once a frame and leaves through its normal quit path, which saves.
#pragma once

// Installs the handlers (once; later calls do nothing).
void InstallQuitSignals();
// The signal that asked to quit, or 0.
int QuitSignal();
inline bool QuitSignalled() { return QuitSignal() != 0; }
