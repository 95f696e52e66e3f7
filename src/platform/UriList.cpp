/*
 * Reads drag-and-drop URI lists: each line is trimmed, kept only when it is a file URI on this
 * host, and percent-decoded into an absolute path.
 */
#include "platform/UriList.h"

#include <cctype>
#include <sstream>

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so the prefix must be given in lower case.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool percentDecode(const std::string& text, std::string& decoded) {
  decoded.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    // An escape needs two more characters, so "%4" at the end fails.
    if (i + 2 >= text.size()) return false;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    // "%00" is refused so that no NUL byte reaches a path.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

std::vector<std::string> localPathsFromUriList(const std::string& text) {
  std::vector<std::string> paths;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#' || !startsWithNoCase(line, "file://")) continue;
    std::string rest = line.substr(7);
    // The host part: empty or "localhost" is this machine.
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) continue;
    const std::string host = rest.substr(0, slash);
    // With the size check, the host must be "localhost" in any case: "LocalHost" passes,
    // "localhostx" does not.
    if (!host.empty() && !startsWithNoCase(host, "localhost")) continue;
    if (!host.empty() && host.size() != 9) continue;
    std::string path;
    // A line whose decode fails is skipped; the rest of the list is still read.
    if (!percentDecode(rest.substr(slash), path) || path.empty() || path[0] != '/') continue;
    paths.push_back(path);
  }
  return paths;
}
