/*
 * Turns the options of a CLI::App into a manual page or a bash completion script. DescribeOptions
 * boils each visible option down to an OptionDoc, and ManPage and BashCompletion both write from
 * that list, so a new option shows up in both without further work here. An empty type marks a
 * flag, and both writers rely on that. Option names and texts go through Roff or ShellWord on
 * their way out, while the fixed markup around them is written directly.
 */
#include "app/docs.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <sstream>

namespace {

// Only the text is lowered, so the word must be given in lower case.
bool Contains(const std::string& text, const char* word) {
  std::string lower;
  // The cast matters because tolower is undefined for negative char values, which non-ASCII bytes
  // can be.
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(word) != std::string::npos;
}

// "{smart,greedy}" -> smart, greedy; anything else -> nothing.
std::vector<std::string> ChoiceWords(const std::string& limit) {
  // Spaces are dropped and empty pieces skipped: "{a, b,}" gives a and b.
  std::vector<std::string> words;
  if (limit.size() < 2 || limit.front() != '{' || limit.back() != '}') return words;
  std::string word;
  for (char c : limit.substr(1, limit.size() - 2)) {
    if (c == ',') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else if (c != ' ') {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Roff text: backslashes and hyphens escaped, a leading dot or quote kept literal.
std::string Roff(const std::string& text) {
  // Escaping comes first, because the \& added further down is markup whose backslash must not be
  // escaped in turn. "-x" becomes "\-x", and a line ".5" becomes "\&.5".
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  std::string lines, line;
  std::istringstream in(out);
  while (std::getline(in, line)) {
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) lines += "\\&";
    lines += line + '\n';
  }
  // Takes off the line break added after the last line, so the caller decides what follows the
  // text.
  if (!lines.empty()) lines.pop_back();
  return lines;
}

// A word safe inside single quotes in the completion script.
std::string ShellWord(const std::string& word) {
  // Other characters are dropped, not escaped, so a quote cannot end the quoted list: "it's" comes
  // out as "its".
  std::string out;
  for (char c : word) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
        c == '+' || c == '=' || c == ':' || c == '/' || c == ',')
      out += c;
  }
  return out;
}

}  // namespace

std::vector<OptionDoc> DescribeOptions(const CLI::App& app) {
  std::vector<OptionDoc> docs;
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->get_group().empty() || opt->get_positional()) continue;  // hidden
    OptionDoc d;
    for (const std::string& s : opt->get_snames()) d.names.push_back("-" + s);
    for (const std::string& l : opt->get_lnames()) d.names.push_back("--" + l);
    if (d.names.empty()) continue;
    d.description = opt->get_description();
    // Flags skip this block, which leaves their type empty.
    if (opt->get_type_size() != 0 && opt->get_expected_max() != 0) {
      std::string full =
          opt->get_option_text().empty() ? opt->get_type_name() : opt->get_option_text();
      // "INT:INT in [1 - 100000]": the value's type, then one text per validator.
      size_t colon = full.find(':');
      // Without a colon this takes the whole text and the loop does not run. The example above
      // gives the type INT and the single limit "INT in [1 - 100000]".
      d.type = full.substr(0, colon);
      while (colon != std::string::npos) {
        size_t next = full.find(':', colon + 1);
        // The last validator has no colon after it, and a count of npos then runs to the end of
        // the text.
        std::string limit =
            full.substr(colon + 1, next == std::string::npos ? next : next - colon - 1);
        if (!limit.empty()) d.limits.push_back(limit);
        colon = next;
      }
      d.many = opt->get_expected_max() >= CLI::detail::expected_max_vector_size;
      for (const std::string& limit : d.limits) {
        std::vector<std::string> words = ChoiceWords(limit);
        d.choices.insert(d.choices.end(), words.begin(), words.end());
      }
      // A word list is preferred, then folders, then files: an option described as "folder for the
      // log file" completes folders.
      auto hints = [&](const char* word) {
        if (Contains(d.type, word)) return true;
        for (const std::string& limit : d.limits)
          if (Contains(limit, word)) return true;
        return false;
      };
      if (!d.choices.empty())
        d.completes = OptionDoc::Completes::Word;
      else if (hints("dir") || Contains(d.description, "folder") ||
               Contains(d.description, "directory"))
        d.completes = OptionDoc::Completes::Directory;
      else if (hints("file") || hints("path") || Contains(d.description, "file"))
        d.completes = OptionDoc::Completes::File;
      // A file or folder typed as plain text reads better under its own name.
      if (d.type == "TEXT" && d.completes == OptionDoc::Completes::File) d.type = "FILE";
      if (d.type == "TEXT" && d.completes == OptionDoc::Completes::Directory) d.type = "DIR";
    }
    docs.push_back(std::move(d));
  }
  return docs;
}

// The version and the date come from the caller, not from the clock, so a page can be written
// again unchanged.
std::string ManPage(const CLI::App& app, const std::string& version, const std::string& date) {
  std::string summary = app.get_description();
  // The NAME line writes the program's name itself, so the prefix would repeat it; 9 is the
  // prefix's length.
  if (summary.rfind("hexfuse: ", 0) == 0) summary = summary.substr(9);
  std::ostringstream m;
  m << ".\\\" The manual page of hexfuse, written by `hexfuse --write-doc man`.\n"
    << ".TH HEXFUSE 6 \"" << date << "\" \"hexfuse " << version << "\" \"Games\"\n"
    << ".SH NAME\nhexfuse \\- " << Roff(summary) << "\n"
    << ".SH SYNOPSIS\n.B hexfuse\n[\\fIOPTION\\fR]...\n"
    << ".SH DESCRIPTION\n"
    << Roff(
           "Drag the numbered block onto the board of hexagons. Same-numbered neighbours fly "
           "in and merge, the number goes up by one, merges chain and score, and a block that "
           "reaches 12 blasts its neighbours. Each level has its own board shape, locked "
           "cells, pre-placed blocks and three star scores; a star opens the next level. Pass "
           "turns let you swap the waiting block.")
    << "\n.PP\n"
    << Roff(
           "With no options the game opens its window. The options choose a scene or a "
           "level, let the built-in player play, run without a display (fixed 1/60 s frames "
           "rendered in software, for tests and screenshots), or check level files.")
    << "\n.SH OPTIONS\n";
  for (const OptionDoc& d : DescribeOptions(app)) {
    m << ".TP\n";
    for (size_t i = 0; i < d.names.size(); ++i) {
      if (i) m << ", ";
      // The font codes stay outside Roff, which would escape their backslashes.
      m << "\\fB" << Roff(d.names[i]) << "\\fR";
    }
    if (!d.type.empty()) m << " \\fI" << Roff(d.type) << "\\fR" << (d.many ? "..." : "");
    m << "\n" << Roff(d.description);
    // Closes the sentence when the description does not, so that an "Allowed values" text can
    // follow it.
    if (!d.description.empty() && d.description.back() != '.') m << ".";
    for (const std::string& limit : d.limits) m << "\nAllowed values: " << Roff(limit) << ".";
    m << "\n";
  }
  m << ".SH FILES\n"
    << ".TP\n.I $XDG_DATA_HOME/zorvek/hexfuse/prefs.json\n"
    << Roff(
           "The saved progress (levels, stars, best scores, pass turns, settings); "
           "XDG_DATA_HOME defaults to ~/.local/share. Change the folder with --data-dir.")
    << "\n.TP\n.I ../share/hexfuse/Levels/\n"
    << Roff(
           "The levels, one text file a level, found relative to the program "
           "(an assets folder beside it is tried first). Change the folder with --assets.")
    << "\n.SH ENVIRONMENT\n.TP\n.B XDG_DATA_HOME\n"
    << Roff("Where the saved progress is kept, as above.") << "\n"
    << ".SH EXIT STATUS\n"
    << Roff(
           "0 on success; 1 when the game or a tool failed (a level file that does not read, "
           "a damaged save file for --print-prefs); 2 for a bad command line; 3 when the run "
           "went well but progress was not saved (the data folder can't be written, or another "
           "instance is using it); 4 when there is no display.")
    << "\n.SH EXAMPLES\n"
    << ".TP\n.B hexfuse \\-\\-level 3\nOpen level 3 in the window.\n"
    << ".TP\n.B hexfuse \\-\\-headless \\-\\-level 1 \\-\\-autoplay\n"
    << Roff("Let the built-in player play level 1 without a display and print its result.") << "\n";
  return m.str();
}

std::string BashCompletion(const CLI::App& app, const std::string& program) {
  std::vector<OptionDoc> docs = DescribeOptions(app);
  std::string fn = "_" + ShellWord(program);
  // Keeps the function name to plain identifier characters here: a program called hex-fuse gets
  // _hex_fuse.
  for (char& c : fn)
    if (c == '-' || c == '.') c = '_';
  // Joins with a space for compgen word lists and with | for case patterns. Each name is filtered
  // on its own, since ShellWord would drop both separators from a joined text.
  auto joined = [](const std::vector<std::string>& names, const char* sep) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : sep) + ShellWord(n);
    return out;
  };
  std::vector<std::string> all, many;
  for (const OptionDoc& d : docs) {
    all.insert(all.end(), d.names.begin(), d.names.end());
    if (d.many) many.insert(many.end(), d.names.begin(), d.names.end());
  }
  std::ostringstream s;
  // In the script, -s makes _init_completion take --option=value apart: split becomes true, prev
  // holds the option and cur the value.
  s << "# bash completion for " << program << ", written by `" << program
    << " --write-doc bash-completion`.\n"
    << fn << "()\n{\n"
    << "    local cur prev words cword split\n"
    << "    _init_completion -s || return\n"
    << "    local options='" << joined(all, " ") << "'\n\n"
    << "    if [[ $cur == -* ]] && ! $split; then\n"
    << "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
    << "        return\n"
    << "    fi\n\n"
    << "    # The option whose value is being typed: the previous word, or further back for\n"
    << "    # an option that takes any number of values.\n"
    << "    local opt=$prev i\n";
  // In "--opt a b" the word before b is a, not the option. The script walks back to the nearest
  // word with a leading hyphen and takes it only when it is one of these options. The block is
  // left out when there are none, because a case with an empty pattern does not parse.
  if (!many.empty()) {
    s << "    if ! $split; then\n"
      << "        for ((i = cword - 1; i > 0; i--)); do\n"
      << "            if [[ ${words[i]} == -* ]]; then\n"
      << "                case ${words[i]} in\n"
      << "                    " << joined(many, "|") << ") opt=${words[i]} ;;\n"
      << "                esac\n"
      << "                break\n"
      << "            fi\n"
      << "        done\n"
      << "    fi\n";
  }
  s << "\n    case $opt in\n";
  for (const OptionDoc& d : docs) {
    // Without a case of its own, a flag falls through to the option list at the end of the script.
    if (d.type.empty()) continue;  // a flag takes no value
    s << "        " << joined(d.names, "|") << ")\n";
    switch (d.completes) {
      case OptionDoc::Completes::Word:
        s << "            COMPREPLY=($(compgen -W '" << joined(d.choices, " ")
          << "' -- \"$cur\"))\n";
        break;
      case OptionDoc::Completes::Directory: s << "            _filedir -d\n"; break;
      case OptionDoc::Completes::File: s << "            _filedir\n"; break;
      case OptionDoc::Completes::Nothing: break;
    }
    // Each option with a value returns here, even when nothing is completed, so option names are
    // not offered where a number is due.
    s << "            return\n            ;;\n";
  }
  // After --name=value with no case for the name, the script stops instead of offering option
  // names as the value.
  s << "    esac\n"
    << "    $split && return\n\n"
    << "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
    << "} &&\n"
    << "    complete -F " << fn << " " << ShellWord(program) << "\n";
  return s.str();
}

int WriteDoc(const CLI::App& app, const std::string& what, const std::string& version,
             const std::string& date, std::ostream& out) {
  if (what == "man") {
    out << ManPage(app, version, date);
  } else if (what == "bash-completion") {
    out << BashCompletion(app, "hexfuse");
  } else {
    // Reached before anything is written; the manual page gives the same status for a bad command
    // line.
    return 2;
  }
  // Flushed before the test, so that a failure of buffered output, such as a full disk, is seen
  // and gives 1.
  out.flush();
  return out ? 0 : 1;
}
