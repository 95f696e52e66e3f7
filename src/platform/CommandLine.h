#pragma once
// The program's command line: files to play, and the options every Linux
// program answers (--help, --version). Pure: any thread.

#include <string>
#include <vector>

struct CommandLine {
  enum class Action {
    Play,     // play `files` (or hand them to the running player)
    Help,     // print usageText() to standard output, exit 0
    Version,  // print versionText() to standard output, exit 0
    Refuse,   // print `error` to standard error, exit 2
  };
  Action action = Action::Play;
  std::vector<std::string> files;  // as given; "--" ends the options
  std::string error;               // one line, for Refuse
};

/// Reads the arguments after the program's name. An argument that begins
/// with '-' (but "-" alone) is an option until "--"; after "--" every
/// argument is a file.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

/// "Usage: tarnwick [OPTION]... [FILE]..." and what the options do.
std::string usageText();
/// "tarnwick VERSION".
std::string versionText(const std::string& version);
