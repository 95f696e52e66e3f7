#pragma once
// Diagnostic text files in the program folder. The player makes the program
// folder its current directory at start-up, so the files are addressed by
// their bare names. Each call opens, appends and closes the file on its own:
// callable from any thread, and a message is on disk when the call returns.

#include <string>

/// Appends the formatted text to "log.txt" exactly as given: no time stamp,
/// no prefix, no line end added. A text ending in "\r\n" is written with a
/// plain "\n". When the file cannot be opened the message is dropped.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Appends `text` to the named file in the current directory, with the same
/// line-end rule. False when the file cannot be opened or written.
bool appendToTextFile(const char* fileName, const std::string& text);
