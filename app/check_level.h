// The level checker behind `hexfuse --check-level FILE...`: reads level files from disk with
// the game's own level reader and prints one verdict line per file.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

// Prints "FILE: ok rows=R cols=C stars=S1,S2,S3 random=MIN..MAX", "FILE: Invalid level
// file!!! line L: REASON", "FILE: missing" or "FILE: not a regular file" for each file, in
// order (a FIFO or a folder is never opened for reading). Returns 0 when every file is ok,
// 1 otherwise (also when no file is given).
int RunCheckLevel(const std::vector<std::string>& files, std::ostream& out);
