#pragma once
// The text/uri-list format of drag and drop (RFC 2483): one URI per line,
// CR LF (or LF) line ends, lines beginning with '#' are comments. Only local
// files are taken. Any thread.

#include <string>
#include <vector>

/// `text` with its "%xx" escapes decoded into `decoded`; false for a broken
/// escape or an encoded NUL byte.
bool percentDecode(const std::string& text, std::string& decoded);

/// The local paths the list names, in order: "file:///a%20b.mp3" and
/// "file://localhost/a.mp3" give "/a b.mp3" and "/a.mp3". Other schemes,
/// files on other hosts, and URIs whose decoded path would hold a NUL byte or
/// not be absolute are left out.
std::vector<std::string> localPathsFromUriList(const std::string& text);
