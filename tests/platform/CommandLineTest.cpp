// The command line: the options every Linux program answers, and files after
// "--" whatever their names. The real program answers --help and --version
// without a display, a lock or a hand-off.

#include "TestSupport.h"
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

using testing_support::buildFolder;
using testing_support::runProcess;

namespace {

TEST(CommandLine, OptionsAndFiles) {
  using Action = CommandLine::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{}, Action::Play, {}},
      {{"a.mp3", "b.mp3"}, Action::Play, {"a.mp3", "b.mp3"}},
      {{"--help"}, Action::Help, {}},
      {{"-h", "a.mp3"}, Action::Help, {"a.mp3"}},
      {{"--version"}, Action::Version, {}},
      {{"--bogus", "a.mp3"}, Action::Refuse, {}},
      {{"-x"}, Action::Refuse, {}},
      {{"--", "--x", "-h"}, Action::Play, {"--x", "-h"}},
      {{"-", "a.mp3"}, Action::Play, {"-", "a.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::Refuse) {
      EXPECT_NE(line.error.find(c.arguments[0]), std::string::npos) << line.error;
    } else {
      EXPECT_EQ(line.files, c.files);
    }
  }
}

// No DISPLAY: a program that tried to open one would fail instead.
TEST(CommandLine, TheProgramAnswersWithoutADisplay) {
  const std::string program = buildFolder() + "/tarnwick";
  const std::vector<std::string> noDisplay = {"DISPLAY="};
  const testing_support::ProcessResult help = runProcess({program, "--help"}, noDisplay, 20);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.output.rfind("Usage: tarnwick", 0), 0u) << help.output;
  const testing_support::ProcessResult version = runProcess({program, "--version"}, noDisplay, 20);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output.rfind("tarnwick ", 0), 0u) << version.output;
  const testing_support::ProcessResult bogus = runProcess({program, "--bogus"}, noDisplay, 20);
  EXPECT_EQ(bogus.exitCode, 2);
  EXPECT_NE(bogus.output.find("unknown option '--bogus'"), std::string::npos) << bogus.output;
  EXPECT_EQ(bogus.output.find('\n'), bogus.output.size() - 1) << "one line";
}

}  // namespace
