/*
 * Formats a printf-style message and appends it to a file that is opened, written and closed anew
 * on every call.
 */
#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

std::string formatArgs(const char* format, va_list args) {
  va_list copy;
  // A va_list can be read only once, so the first attempt reads a copy and the retry reads the
  // original.
  va_copy(copy, args);
  char small[512];
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return {};
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
  // vsnprintf reported the full length: a 700-character message needs 701 bytes, so it is
  // formatted again into exactly that.
  std::vector<char> large(static_cast<size_t>(needed) + 1);
  std::vsnprintf(large.data(), large.size(), format, args);
  return std::string(large.data(), static_cast<size_t>(needed));
}

}  // namespace

bool appendToTextFile(const char* fileName, const std::string& text) {
  std::string line = text;
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.erase(line.size() - 2, 1);
  std::FILE* file = std::fopen(fileName, "a");
  if (!file) return false;
  const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  return (std::fclose(file) == 0) && written;
}

void logMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatArgs(format, args);
  va_end(args);
  appendToTextFile("log.txt", text);
}
