// The sheet's text, line by line, into tracks and their ranges.

#include "audio/cue/CueSheet.h"

#include "audio/cue/CueText.h"

#include <algorithm>
#include <charconv>
#include <cctype>

namespace cue {
namespace {

// A track as the sheet wrote it, before ranges are known. Non-audio tracks
// are kept until then: their INDEX 01 still ends the track before them.
struct RawTrack {
  CueTrack track;
  bool audio = true;
  bool hasIndex01 = false;
};

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits off the first whitespace-separated word of `text`; `rest` keeps what follows, trimmed.
std::string firstWord(const std::string& text, std::string& rest) {
  const std::string t = trim(text);
  std::size_t end = 0;
  while (end < t.size() && !isSpace(t[end])) ++end;
  rest = trim(t.substr(end));
  return t.substr(0, end);
}

// A value: the text between quotes (to the line's end when the closing one
// is missing), else the whole rest of the line.
std::string value(const std::string& rest) {
  if (rest.empty() || rest[0] != '"') return rest;
  const std::size_t close = rest.find('"', 1);
  return rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

// FILE "name" TYPE, or FILE name with spaces TYPE.
std::string fileName(const std::string& rest) {
  if (!rest.empty() && rest[0] == '"') return value(rest);
  const std::size_t lastSpace = rest.find_last_of(" \t");
  if (lastSpace == std::string::npos) return rest;
  static const char* const kTypes[] = {"WAVE", "MP3", "AIFF", "BINARY", "MOTOROLA", "FLAC"};
  const std::string type = upper(rest.substr(lastSpace + 1));
  for (const char* known : kTypes)
    if (type == known) return trim(rest.substr(0, lastSpace));
  return rest;
}

bool parseInt(const std::string& s, std::int64_t& out) {
  if (s.empty() || s.size() > 9) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 0;
}

// mm:ss:ff in CD frames; minutes may pass 99 on long images.
bool parseTime(const std::string& s, std::int64_t& frames) {
  const std::size_t a = s.find(':');
  const std::size_t b = a == std::string::npos ? a : s.find(':', a + 1);
  if (b == std::string::npos) return false;
  std::int64_t mm = 0, ss = 0, ff = 0;
  if (!parseInt(s.substr(0, a), mm) || !parseInt(s.substr(a + 1, b - a - 1), ss) || !parseInt(s.substr(b + 1), ff))
    return false;
  if (ss >= 60 || ff >= kFramesPerSecond || mm > 6000000) return false;
  frames = (mm * 60 + ss) * kFramesPerSecond + ff;
  return true;
}

// "-7.52 dB", "0.987654": the leading number.
bool parseNumber(const std::string& s, double& out) {
  std::string rest;
  const std::string word = firstWord(s, rest);
  const char* begin = word.data();
  if (!word.empty() && word[0] == '+') ++begin;
  const auto r = std::from_chars(begin, word.data() + word.size(), out);
  return r.ec == std::errc() && r.ptr == word.data() + word.size();
}

class Parser {
 public:
  explicit Parser(CueSheet& sheet) : sheet_(sheet) {}
  // False once the sheet holds too many tracks.
  bool line(const std::string& text);
  std::vector<RawTrack>& tracks() { return tracks_; }

 private:
  void rem(const std::string& rest);
  bool track(const std::string& rest);
  void index(const std::string& rest);
  RawTrack* current() { return tracks_.empty() ? nullptr : &tracks_.back(); }

  CueSheet& sheet_;
  std::vector<RawTrack> tracks_;
  bool haveFile_ = false;
};

bool Parser::line(const std::string& text) {
  std::string rest;
  const std::string keyword = upper(firstWord(text, rest));
  RawTrack* t = current();
  if (keyword == "FILE") {
    sheet_.files.push_back(fileName(rest));
    haveFile_ = true;
  } else if (keyword == "TRACK") {
    return track(rest);
  } else if (keyword == "INDEX") {
    index(rest);
  } else if (keyword == "TITLE") {
    (t ? t->track.title : sheet_.title) = value(rest);
  } else if (keyword == "PERFORMER") {
    (t ? t->track.performer : sheet_.performer) = value(rest);
  } else if (keyword == "REM") {
    rem(rest);
  }
  return true;  // anything else (CATALOG, FLAGS, ISRC, PREGAP, a broken line) is passed over
}

void Parser::rem(const std::string& rest) {
  std::string text;
  const std::string key = upper(firstWord(rest, text));
  RawTrack* t = current();
  if (key == "GENRE" && !t) sheet_.genre = value(text);
  else if (key == "DATE" && !t) sheet_.date = value(text);
  else if (key == "REPLAYGAIN_ALBUM_GAIN") sheet_.hasAlbumGain = parseNumber(value(text), sheet_.albumGainDb);
  else if (key == "REPLAYGAIN_ALBUM_PEAK") sheet_.hasAlbumPeak = parseNumber(value(text), sheet_.albumPeak);
  else if (key == "REPLAYGAIN_TRACK_GAIN" && t) t->track.hasGain = parseNumber(value(text), t->track.gainDb);
  else if (key == "REPLAYGAIN_TRACK_PEAK" && t) t->track.hasPeak = parseNumber(value(text), t->track.peak);
}

bool Parser::track(const std::string& rest) {
  if (!haveFile_) return true;  // a track in no file cannot be played
  if (tracks_.size() >= static_cast<std::size_t>(kMaxTracks)) return false;
  std::string type;
  const std::string written = firstWord(rest, type);
  const int previous = tracks_.empty() ? 0 : tracks_.back().track.number;
  std::int64_t number = 0;
  if (!parseInt(written, number) || number <= previous) number = previous + 1;
  RawTrack raw;
  raw.track.number = static_cast<int>(std::min<std::int64_t>(number, kMaxTracks + 1));
  raw.audio = upper(firstWord(type, type)) == "AUDIO";
  raw.track.file = sheet_.files.size() - 1;
  tracks_.push_back(std::move(raw));
  return true;
}

void Parser::index(const std::string& rest) {
  RawTrack* t = current();
  std::string time;
  std::int64_t which = 0, frames = 0;
  if (!t || !parseInt(firstWord(rest, time), which) || !parseTime(firstWord(time, time), frames)) return;
  if (which == 0) {
    t->track.index00 = frames;
  } else if (which == 1) {
    t->track.index01 = frames;
    t->track.file = sheet_.files.size() - 1;
    t->hasIndex01 = true;
  }
}

// Where `t` ends, given the track after it: where that track starts when it
// is in the same file, so that the pregap between (its INDEX 00 to INDEX 01)
// is heard at the end of `t`, as on a CD played straight through, and the
// tracks together are the whole image; else the file's end (0). -1 when the
// next track starts at or before `t` does in the same file (a broken sheet).
std::int64_t endBefore(const RawTrack& t, const RawTrack& next) {
  if (!next.hasIndex01 || next.track.file != t.track.file) return 0;
  return next.track.index01 > t.track.index01 ? next.track.index01 : -1;
}

// Splits `text` at CRLF, LF or CR and hands each line to `parser`.
bool parseLines(const std::string& text, Parser& parser) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (!parser.line(text.substr(start, end - start))) return false;
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return true;
}

}  // namespace

const CueTrack* CueSheet::track(int number) const {
  for (const CueTrack& t : tracks)
    if (t.number == number) return &t;
  return nullptr;
}

bool parseCueSheet(const std::string& bytes, CueSheet& sheet) {
  if (bytes.size() > kMaxSheetBytes) return false;
  sheet = CueSheet();
  Parser parser(sheet);
  if (!parseLines(sheetTextToUtf8(bytes), parser)) return false;
  std::vector<RawTrack>& raw = parser.tracks();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    RawTrack& t = raw[i];
    if (!t.audio || !t.hasIndex01 || t.track.number > kMaxTracks) continue;
    std::size_t next = i + 1;  // the next track that starts: one without INDEX 01 ends nothing
    while (next < raw.size() && !raw[next].hasIndex01) ++next;
    const std::int64_t end = next < raw.size() ? endBefore(t, raw[next]) : 0;
    if (end < 0) continue;
    t.track.start = t.track.index01;
    t.track.end = end;
    if (t.track.performer.empty()) t.track.performer = sheet.performer;
    sheet.tracks.push_back(std::move(t.track));
  }
  return !sheet.tracks.empty();
}

}  // namespace cue
