// The folder the running program was started from, as SDL finds it (on Linux through
// /proc/self/exe, so symbolic links to the program are followed). No SDL types appear here.
#pragma once
#include <string>

// With a trailing separator; empty when SDL cannot tell.
std::string SdlBasePath();
