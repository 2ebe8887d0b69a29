// Every input of the kit read with the line ends of other systems: a file
// whose lines end in CR LF, or whose last line has no line end, means what
// the same file with LF line ends means. Each command is run on its inputs
// as the kit wrote them and again on each rewritten copy; the standard
// output, standard error, status and files written must not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit_support.h"
#include "tiny_bookshelf.h"

namespace orvalen::kit {
namespace {

std::string withCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

std::string withoutLastLineEnd(const std::string& text) {
  return text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
}

struct Variant {
  const char* name;
  std::function<std::string(const std::string&)> rewrite;
};

const Variant kVariants[] = {
    {"CR LF", withCrLf},
    {"no line end at the end", withoutLastLineEnd},
    {"CR LF, none at the end",
     [](const std::string& text) { return withoutLastLineEnd(withCrLf(text)); }},
};

// What a command gave: its streams, status and the files it wrote.
struct Outcome {
  int status = 0;
  std::string out, err;
  std::map<std::string, std::string> files;
};

// The inputs of the commands, as the kit writes them (LF line ends), by
// their names in the folder: a design with rows, weights and a placement,
// its import, a run's report, trace and frames, and the tables of a sweep
// in two shards.
class Inputs {
 public:
  Inputs() {
    writeTinyBookshelf(source_);
    source_.write("d.aux", "RowBasedPlacement : d.nodes d.nets d.wts d.pl d.scl\n");
    source_.write("d.wts", "UCLA wts 1.0\nn1 3\nn2 2\n");
    const std::string f = source_.file("");
    std::filesystem::create_directory(f + "fr");
    expectFine(kit({"import-bookshelf", f + "d.aux", "-o", f + "d.net", "--map", f + "d.map"}));
    const Result run = kit({"run", "--seed", "5", "--trace", f + "t.csv", "--frames", f + "fr",
                            "--every", "3", f + "d.net", "100", "4"});
    expectFine(run);
    source_.write("d.report", run.out);
    source_.write("names.map", "1 a\n2 b\n3 c\n");
    for (const char* shard : {"1/2", "2/2"}) {
      const std::string table = std::string("s") + shard[0] + ".csv";
      expectFine(kit({"sweep", f + "d.net", "100", "4", "--seeds", "1-5", "--shard", shard,
                      "--jobs", "1", "--table", f + table}));
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(f)) {
      if (entry.is_regular_file()) {
        texts_[std::filesystem::relative(entry.path(), f).string()] = contentOf(entry.path());
      }
    }
  }
  const std::map<std::string, std::string>& texts() const { return texts_; }

 private:
  static void expectFine(const Result& r) { ASSERT_EQ(r.status, 0) << r.err; }
  Folder source_;
  std::map<std::string, std::string> texts_;
};

// A command on the inputs: "{}" in an argument stands for the folder (with
// its slash), `reads` names the inputs it reads, `writes` its outputs.
struct Command {
  const char* what;
  std::vector<std::string> arguments;
  std::vector<std::string> reads;
  std::vector<std::string> writes;
  int status = 0;
};

// Runs `command` in `folder` on the inputs, each as `rewrite` gives it from
// its name and its text as written.
using Rewrite = std::function<std::string(const std::string&, const std::string&)>;

Outcome runIn(const Folder& folder, const Command& command, const Inputs& inputs,
              const Rewrite& rewrite) {
  std::filesystem::create_directories(folder.file("fr"));
  for (const auto& [name, text] : inputs.texts()) {
    folder.write(name, rewrite(name, text));
  }
  for (const std::string& output : command.writes) {
    std::filesystem::remove(folder.file(output));
  }
  std::vector<std::string> arguments;
  for (std::string argument : command.arguments) {
    if (const auto at = argument.find("{}"); at != std::string::npos) {
      argument.replace(at, 2, folder.file(""));
    }
    arguments.push_back(argument);
  }
  const Result r = kit(arguments);
  Outcome outcome{r.status, r.out, r.err, {}};
  for (const std::string& output : command.writes) {
    outcome.files[output] = contentOf(folder.file(output));
  }
  return outcome;
}

TEST(LineEndings, EveryInputReadsTheSameWithCrLfAndWithoutALastLineEnd) {
  const Inputs inputs;
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> frames;
  for (const auto& [name, text] : inputs.texts()) {
    if (name.starts_with("fr/")) {
      frames.push_back(name);
    }
  }
  ASSERT_GE(frames.size(), 3u);  // the index and two frames at least
  // The page of a run reads the frames beside the other inputs.
  frames.insert(frames.end(), {"d.net", "d.report", "t.csv", "names.map"});
  const std::vector<std::string> design = {"d.aux", "d.nodes", "d.nets", "d.wts", "d.pl", "d.scl"};
  const Command commands[] = {
      {"import-bookshelf of an .aux",
       {"import-bookshelf", "{}d.aux", "-o", "{}x.net", "--map", "{}x.map"},
       design,
       {"x.net", "x.map"}},
      {"import-bookshelf of files named one by one",
       {"import-bookshelf", "--nodes", "{}d.nodes", "--nets", "{}d.nets", "--wts", "{}d.wts",
        "--pl", "{}d.pl", "--scl", "{}d.scl", "-o", "{}x.net", "--map", "{}x.map"},
       design,
       {"x.net", "x.map"}},
      {"export-pl with the map of the design",
       {"export-pl", "{}d.net", "{}d.report", "--map", "{}d.map", "-o", "{}x.pl"},
       {"d.net", "d.report", "d.map"},
       {"x.pl"}},
      {"export-pl with a map of names",
       {"export-pl", "{}d.net", "{}d.report", "--map", "{}names.map", "-o", "{}x.pl"},
       {"d.net", "d.report", "names.map"},
       {"x.pl"}},
      {"evaluate",
       {"evaluate", "{}d.aux", "{}legal.pl", "--require-legal"},
       {"d.aux", "d.nodes", "d.nets", "d.wts", "d.pl", "d.scl", "legal.pl"},
       {}},
      {"evaluate --json", {"evaluate", "{}d.aux", "{}legal.pl", "--json"}, {"legal.pl"}, {}},
      {"draw of a report",
       {"draw", "{}d.net", "{}d.report", "--map", "{}d.map", "-o", "{}x.svg"},
       {"d.net", "d.report", "d.map"},
       {"x.svg"}},
      {"draw of a design",
       {"draw", "{}d.aux", "{}legal.pl", "-o", "{}x.svg"},
       {"legal.pl"},
       {"x.svg"}},
      {"view of a run",
       {"view", "{}d.net", "{}d.report", "--map", "{}names.map", "--trace", "{}t.csv", "--frames",
        "{}fr", "-o", "{}x.html"},
       frames,
       {"x.html"}},
      {"view of a design",
       {"view", "{}d.aux", "{}legal.pl", "-o", "{}x.html"},
       {"legal.pl"},
       {"x.html"}},
      {"animate", {"animate", "{}d.net", "{}fr", "-o", "{}x.svg"}, frames, {"x.svg"}},
      {"run", {"run", "--seed", "5", "{}d.net", "100", "4"}, {"d.net"}, {}},
      {"sweep-merge",
       {"sweep-merge", "{}s1.csv", "{}s2.csv", "--table", "{}x.csv", "--best", "{}x.report"},
       {"s1.csv", "s2.csv"},
       {"x.csv", "x.report"}},
  };
  for (const Command& command : commands) {
    // The outputs name the folder: one folder for every variant, so that
    // they compare.
    Folder folder;
    const Outcome expected = runIn(
        folder, command, inputs, [](const std::string&, const std::string& text) { return text; });
    EXPECT_EQ(expected.status, command.status) << command.what << "\n" << expected.err;
    for (const auto& [name, content] : expected.files) {
      EXPECT_FALSE(content.empty()) << command.what << ": " << name;
    }
    for (const Variant& variant : kVariants) {
      // Only the inputs the command reads change; the others stay as written.
      const Outcome got =
          runIn(folder, command, inputs, [&](const std::string& name, const std::string& text) {
            const bool read =
                std::find(command.reads.begin(), command.reads.end(), name) != command.reads.end();
            return read ? variant.rewrite(text) : text;
          });
      EXPECT_EQ(got.status, expected.status) << command.what << ", " << variant.name << "\n"
                                             << got.err;
      EXPECT_EQ(got.out, expected.out) << command.what << ", " << variant.name;
      EXPECT_EQ(got.err, expected.err) << command.what << ", " << variant.name;
      EXPECT_EQ(got.files, expected.files) << command.what << ", " << variant.name;
    }
  }
}

}  // namespace
}  // namespace orvalen::kit
