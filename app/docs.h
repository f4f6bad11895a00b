// The manual page and the bash completion script, written from the program's own option
// table so that they list exactly the options --help lists. The build runs
// `hexfuse --write-doc man` and `hexfuse --write-doc bash-completion` to make them.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// One visible option of the command line, as the documents describe it.
struct OptionDoc {
  std::vector<std::string> names;  // "-h", "--help"
  std::string description;
  std::string type;                  // "INT", "TEXT"; empty for a flag
  std::vector<std::string> limits;   // validator texts: "INT in [1 - 100000]", "{smart,greedy}"
  std::vector<std::string> choices;  // the words of a {a,b,c} limit, for completion
  bool many = false;                 // takes any number of values
  enum class Completes { Nothing, Word, File, Directory } completes = Completes::Nothing;
};

// The options --help shows (hidden ones left out), in the same order.
std::vector<OptionDoc> DescribeOptions(const CLI::App& app);

// A roff manual page for section 6. `date` is the release date (YYYY-MM-DD).
std::string ManPage(const CLI::App& app, const std::string& version, const std::string& date);

// A bash completion script for the program named `program`.
std::string BashCompletion(const CLI::App& app, const std::string& program);

// `what` is "man" or "bash-completion"; returns the exit code (2 for an unknown document).
int WriteDoc(const CLI::App& app, const std::string& what, const std::string& version,
             const std::string& date, std::ostream& out);
