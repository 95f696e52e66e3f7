/*
 * Turns the argument list into one action and the files. Options are matched by their exact text
 * until "--". The first of --help or --version sets the action, and an unknown option stops the
 * scan at once with Refuse, whatever came before it. The usage and version texts are fixed strings
 * for the caller to print.
 */
#include "platform/CommandLine.h"

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool options = true;
  for (const std::string& argument : arguments) {
    if (options && argument == "--") {
      options = false;
    } else if (options && (argument == "--help" || argument == "-h")) {
      // Help or Version only replaces Play, so "--version --help" stays Version.
      if (line.action == CommandLine::Action::Play) line.action = CommandLine::Action::Help;
    } else if (options && argument == "--version") {
      if (line.action == CommandLine::Action::Play) line.action = CommandLine::Action::Version;
    } else if (options && argument.size() > 1 && argument[0] == '-') {
      line.action = CommandLine::Action::Refuse;
      line.error = "tarnwick: unknown option '" + argument + "' (try 'tarnwick --help'; '--' before a file named so)";
      return line;
    } else {
      line.files.push_back(argument);
    }
  }
  return line;
}

std::string usageText() {
  return "Usage: tarnwick [OPTION]... [FILE]...\n"
         "Play audio files, folders and M3U playlists. When the player is already\n"
         "running, the files are added to its playlist instead.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "  --             take everything after it as a file, even when it begins with '-'\n";
}

std::string versionText(const std::string& version) { return "tarnwick " + version + "\n"; }
