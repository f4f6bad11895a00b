/*
 * Checks the documents generated from a CLI11 option table: the list of option descriptions, a
 * roff manual page and a bash completion script. The tests share one small sample table, built
 * afresh in each, except the escaping test, which makes its own app. The descriptions are compared
 * field by field, while the page and the script are searched for fragments, so text between the
 * fragments can change freely. Nothing is parsed here; the options only have to be declared.
 */
#include "app/docs.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An option table with one of each kind the program uses.
struct Table {
  CLI::App app{"hexfuse: a test table"};
  std::string scene, dir, font, mode, hidden;
  int level = 0;
  bool flag = false;
  std::vector<std::string> files;
  // CLI11 adds -h and --help to an app by itself, which is why the tests can look for them
  // although this constructor doesn't declare them.
  Table() {
    app.set_version_flag("--version", "v");
    app.add_flag("--headless", flag, "No window");
    app.add_option("--level", level, "Open this level")->check(CLI::Range(1, 99));
    // This option and the next two are plain strings without a check, yet the tests expect TEXT,
    // DIR and FILE. Only the name or the help text can tell them apart, so rewording either may
    // change the result.
    app.add_option("--scene", scene, "Start in this scene");
    app.add_option("--data-dir", dir, "Folder of the saved progress");
    app.add_option("--font", font, "Font file for all text");
    app.add_option("--autoplay", mode, "How the built-in player plays")
        ->check(CLI::IsMember({"smart", "greedy"}));
    // One value or more, with no upper limit. This is what the tests expect as `many` and as the
    // "..." on the manual page.
    app.add_option("--check-level", files, "Check level files")->expected(1, -1);
    // The hidden option. The tests look for its name or its help text in all three documents and
    // must not find it.
    app.add_option("--write-doc", hidden, "Not for people")->group("");
  }
};

// Returns a pointer into `docs`, valid only while that vector lives unchanged, or null when no
// option has the name.
const OptionDoc* Find(const std::vector<OptionDoc>& docs, const std::string& name) {
  for (const OptionDoc& d : docs)
    for (const std::string& n : d.names)
      if (n == name) return &d;
  return nullptr;
}

}  // namespace

TEST(DocsTest, DescribesEachVisibleOptionByKind) {
  Table t;
  std::vector<OptionDoc> docs = DescribeOptions(t.app);
  using C = OptionDoc::Completes;
  struct Case {
    const char* name;
    const char* type;
    C completes;
    bool many;
  } cases[] = {
      {"--help", "", C::Nothing, false},          {"--headless", "", C::Nothing, false},
      {"--level", "INT", C::Nothing, false},      {"--scene", "TEXT", C::Nothing, false},
      {"--data-dir", "DIR", C::Directory, false}, {"--font", "FILE", C::File, false},
      {"--autoplay", "TEXT", C::Word, false},     {"--check-level", "FILE", C::File, true},
  };
  for (const Case& c : cases) {
    const OptionDoc* d = Find(docs, c.name);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->type, c.type) << c.name;
    EXPECT_EQ(d->completes, c.completes) << c.name;
    EXPECT_EQ(d->many, c.many) << c.name;
  }
  EXPECT_EQ(Find(docs, "--write-doc"), nullptr);  // hidden from --help, so from the documents
  EXPECT_EQ(Find(docs, "--autoplay")->choices, (std::vector<std::string>{"smart", "greedy"}));
  EXPECT_EQ(Find(docs, "--level")->limits, (std::vector<std::string>{"INT in [1 - 99]"}));
  // Compares pointers: both names must belong to one entry, not to two equal ones. Two nulls would
  // match too, but the loop above has already found --help.
  EXPECT_EQ(Find(docs, "-h"), Find(docs, "--help"));
}

TEST(DocsTest, ManualPageListsOptionsInRoff) {
  Table t;
  std::string man = ManPage(t.app, "1.2.3", "2026-01-02");
  EXPECT_EQ(man.rfind(".\\\"", 0), 0u);  // a comment first
  EXPECT_NE(man.find(".TH HEXFUSE 6 \"2026-01-02\" \"hexfuse 1.2.3\""), std::string::npos);
  EXPECT_NE(man.find("hexfuse \\- a test table"), std::string::npos);
  // The page itself holds single backslashes: \- prints a plain minus sign that can be copied into
  // a shell, \fI starts italics and \fR goes back to roman.
  for (const char* o :
       {"\\-\\-headless", "\\-\\-level\\fR \\fIINT", "\\-\\-data\\-dir\\fR \\fIDIR",
        "\\-\\-check\\-level\\fR \\fIFILE\\fR...", "Allowed values: {smart,greedy}"})
    EXPECT_NE(man.find(o), std::string::npos) << o;
  EXPECT_EQ(man.find("Not for people"), std::string::npos);
  // No text line may start with a control character unless it is one of ours.
  std::istringstream lines(man);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
    EXPECT_TRUE(line.rfind(".TH", 0) == 0 || line.rfind(".SH", 0) == 0 ||
                line.rfind(".TP", 0) == 0 || line.rfind(".PP", 0) == 0 ||
                line.rfind(".B ", 0) == 0 || line.rfind(".I ", 0) == 0 ||
                line.rfind(".\\\"", 0) == 0)
        << line;
  }
}

TEST(DocsTest, DescriptionsAreEscapedForRoff) {
  CLI::App app{"x"};
  std::string s;
  app.add_option("--odd", s, ".starts with a dot and has a back\\slash");
  std::string man = ManPage(app, "1", "2026-01-01");
  // The \& prints nothing but stops roff from reading the leading dot as a request, and \e prints
  // a backslash. The final full stop isn't in the help text; the page adds it.
  EXPECT_NE(man.find("\n\\&.starts with a dot and has a back\\eslash."), std::string::npos) << man;
}

TEST(DocsTest, BashCompletionCompletesEachKind) {
  Table t;
  std::string sh = BashCompletion(t.app, "hexfuse");
  for (const char* part : {"complete -F _hexfuse hexfuse", "--data-dir)\n            _filedir -d\n",
                           "--font)\n            _filedir\n", "compgen -W 'smart greedy'",
                           "--check-level) opt=${words[i]} ;;", "--level)\n            return\n"})
    EXPECT_NE(sh.find(part), std::string::npos) << part << "\n" << sh;
  size_t options = sh.find("local options='");
  ASSERT_NE(options, std::string::npos);
  // Cuts out just the line with the offered options, so that the two checks below can't be met by
  // text elsewhere in the script. Without the assert above, a missing list would make substr
  // throw.
  std::string offered = sh.substr(options, sh.find('\n', options) - options);
  EXPECT_NE(offered.find("--check-level"), std::string::npos);
  EXPECT_EQ(offered.find("--write-doc"), std::string::npos);
  EXPECT_EQ(sh.find("--headless)"), std::string::npos);  // a flag takes no value
}

TEST(DocsTest, WriteDocChoosesTheDocument) {
  Table t;
  std::ostringstream man, sh, none;
  EXPECT_EQ(WriteDoc(t.app, "man", "1", "2026-01-01", man), 0);
  EXPECT_EQ(WriteDoc(t.app, "bash-completion", "1", "2026-01-01", sh), 0);
  // An unknown kind gives 2 and leaves the stream untouched.
  EXPECT_EQ(WriteDoc(t.app, "zsh", "1", "2026-01-01", none), 2);
  EXPECT_NE(man.str().find(".TH"), std::string::npos);
  EXPECT_NE(sh.str().find("_init_completion"), std::string::npos);
  EXPECT_EQ(none.str(), "");
}
