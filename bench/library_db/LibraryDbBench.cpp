// Library database at the size of a large collection: 100,000 entries with
// realistic words, then the operations the scanner and the library window
// run. Each figure is printed beside its target (a reference run of the same
// schema and statements through Python's sqlite3 module on an idle machine)
// and beside reference.py run now on the same data, which keeps the
// comparison fair on a busy machine.

#include "library/DBHandler.h"
#include "library/Fingerprint.h"

#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Benchmarks DBHandler on a generated library of 100,000 tracks and prints each figure next to a
// second run made now by reference.py. makeLibrary builds the data from fixed-seed word lists, and
// Bench times the inserts, searches, listings and per-call lookups and updates, reducing the
// samples to wall medians, 95th percentiles and CPU medians. exportForReference writes the same
// tracks, search texts and probe indices to files that runReference hands to python3 before
// reading its figures back. report prints both sides together, and main then adds the time to open
// a library file rewritten with the old full-text table.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The fixed track count used for generation, the insert rate and the probe indices.
constexpr int trackCount = 100000;

// Title words include accented, Cyrillic and Japanese entries, so titles and search texts carry
// multi-byte UTF-8.
const std::vector<std::string> titleWords = {
    "love", "night", "heart", "dream", "blue", "fire", "rain", "summer", "dance", "light", "road", "home",
    "time", "world", "river", "moon", "star", "city", "girl", "boy", "baby", "angel", "devil", "shadow",
    "gold", "silver", "wild", "little", "lonely", "broken", "sweet", "cold", "black", "white", "red",
    "morning", "evening", "midnight", "highway", "train", "ocean", "storm", "thunder", "paradise", "freedom",
    "memory", "forever", "tonight", "yesterday", "tomorrow", "running", "falling", "burning", "dancing",
    "walking", "talking", "crying", "flying", "shine", "wonder", "magic", "mystery", "secret", "echo",
    "electric", "velvet", "crystal", "desert", "mountain", "valley", "garden", "window", "mirror", "ghost",
    "queen", "king", "soldier", "stranger", "friend", "lover", "rebel", "hero", "song", "blues", "rhythm",
    "soul", "beat", "groove", "funk", "jazz", "rock", "roll", "street", "avenue", "boulevard", "harbour",
    "island", "winter", "autumn", "spring", "sunrise", "sunset", "heaven", "hell", "sugar", "honey",
    "whisky", "coffee", "cigarette", "telephone", "radio", "television", "machine", "engine", "rocket",
    "Café", "naïve", "Straße", "señorita", "Ñandú", "Zoë", "Æther", "Øresund", "Łódź", "Москва", "東京",
    "façade", "déjà", "vu", "über", "smörgås", "fjörd"};
const std::vector<std::string> firstNames = {
    "John", "Paul", "Mary", "Anna", "David", "Laura", "Michael", "Sarah", "James", "Emma", "Robert", "Nina",
    "Peter", "Julia", "Thomas", "Lisa", "Daniel", "Sofia", "Mark", "Elena", "Björk", "Jürgen", "José",
    "Zoë", "Søren", "Ólafur", "François", "Małgorzata", "Ğökhan", "Renée", "Chloé", "Andrés", "Kenji",
    "Amélie", "Björn", "Agnetha", "Frida", "Benny", "Sigur", "Ásgeir"};
const std::vector<std::string> lastNames = {
    "Smith", "Johnson", "Brown", "Taylor", "Miller", "Wilson", "Moore", "Anderson", "Thomas", "Jackson",
    "White", "Harris", "Martin", "Thompson", "Garcia", "Martinez", "Robinson", "Clark", "Lewis", "Walker",
    "Müller", "Schröder", "González", "Núñez", "Sørensen", "Ångström", "Dvořák", "Kowalski", "Lindqvist",
    "Gonçalves", "O'Brien", "McCartney", "Fernández", "Østergaard", "Weiß", "Jónsson", "Yamamoto", "Rós",
    "Hendrix", "Cash", "Wonder", "Simone", "Marley", "Bowie", "Prince", "Cohen", "Mitchell", "Dylan"};
const std::vector<std::string> genres = {
    "Rock", "Pop", "Jazz", "Blues", "Classical", "Electronic", "Hip Hop", "Country", "Folk", "Reggae",
    "Soul", "Funk", "Metal", "Punk", "Indie", "Alternative", "Ambient", "Techno", "House", "Trance",
    "Disco", "R&B", "Latin", "World", "Chanson", "Schlager", "Bossa Nova", "Soundtrack", "Gospel", "Ska"};

// Holds only the generated tracks, in the order they are inserted; indices into `tracks` are what
// probes() returns.
struct Library {
  std::vector<LibraryTrack> tracks;
};

std::string pick(std::mt19937& random, const std::vector<std::string>& words) {
  // Each word has an equal chance; the list must not be empty, since size() - 1 is the upper
  // bound.
  return words[std::uniform_int_distribution<size_t>(0, words.size() - 1)(random)];
}

std::string capitalised(std::string word) {
  // Only an ASCII lowercase first byte is changed, so "über" and "Москва" stay as they are, while
  // "love" becomes "Love".
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

std::string words(std::mt19937& random, int count) {
  std::string text;
  // Words are joined by single spaces, e.g. count 2 gives "Moon Fire"; searchTexts splits on
  // exactly this.
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + capitalised(pick(random, titleWords));
  return text;
}

// 4,000 artists with five albums of five tracks each: 100,000 entries.
Library makeLibrary() {
  // A fixed seed makes every run build the same library, which exportForReference relies on to
  // hand identical data to reference.py.
  std::mt19937 random(20261214);
  Library library;
  library.tracks.reserve(trackCount);
  std::uniform_int_distribution<int> wordCount(1, 4);
  // Each artist gets five albums of five tracks (25 tracks), so 4,000 artists fill 100,000; the
  // inner conditions stop exactly at trackCount.
  while (static_cast<int>(library.tracks.size()) < trackCount) {
    const std::string artist = pick(random, firstNames) + " " + pick(random, lastNames);
    const std::string genre = pick(random, genres);
    for (int a = 0; a < 5 && static_cast<int>(library.tracks.size()) < trackCount; ++a) {
      const std::string album = words(random, wordCount(random));
      const std::string folder = "/home/listener/Music/" + artist + "/" + album;
      for (int t = 1; t <= 5 && static_cast<int>(library.tracks.size()) < trackCount; ++t) {
        LibraryTrack track;
        track.title = words(random, wordCount(random)).c_str();
        char number[8];
        // Track numbers are zero-padded, e.g. t = 3 gives "03 - ", so a filename reads "03 - Moon
        // Fire.mp3".
        std::snprintf(number, sizeof number, "%02d - ", t);
        track.filename = (std::string(number) + track.title.text() + ".mp3").c_str();
        track.path = folder.c_str();
        track.artist = artist.c_str();
        track.album = album.c_str();
        track.genre = genre.c_str();
        track.type = "MP3";
        // `changed` grows by one with each track, so every track has a distinct value.
        track.changed = 1600000000 + static_cast<int>(library.tracks.size());
        // The fingerprint of the full path is the key passed to getLength and updatePlayed.
        track.md5 = fingerprint(track.fullPath().text());
        library.tracks.push_back(track);
      }
    }
  }
  return library;
}

// Wall time and this process's CPU time of one operation, in ms. On a busy
// machine the wall time mostly measures the other processes; the CPU time
// still compares the two implementations fairly (except for the synced
// update, which waits for the disk).
struct Sample {
  double wall;
  double cpu;
};

double cpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  // The process clock in milliseconds: e.g. 2 s and 500,000,000 ns give 2500 ms.
  return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename Work>
Sample measure(Work work) {
  const auto wallStart = Clock::now();
  const double cpuStart = cpuMilliseconds();
  work();
  // Wall time starts before and ends after CPU time, so the wall figure includes both clock reads.
  return {std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count(), cpuMilliseconds() - cpuStart};
}

struct Spread {
  double median = 0;
  double p95 = 0;
  double cpuMedian = 0;
};

Spread spread(std::vector<Sample> samples) {
  // at(q) is floor(q * size) capped at the last index: for 40 samples the median is index 20 and
  // p95 index 38; for 8 samples they are 4 and 7. Callers pass at least one sample.
  const auto at = [&](double q) { return std::min(samples.size() - 1, static_cast<size_t>(q * samples.size())); };
  Spread result;
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.wall < b.wall; });
  result.median = samples[at(0.5)].wall;
  result.p95 = samples[at(0.95)].wall;
  // Samples are re-sorted by CPU time, so the CPU median can come from a different sample than the
  // wall median.
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.cpu < b.cpu; });
  result.cpuMedian = samples[at(0.5)].cpu;
  return result;
}

// One measured operation; `key` names it for reference.py as well.
struct Measure {
  std::string key;
  std::string label;
  double target;  // 0: none
};

// One search scenario: how many words each text has, how many leading characters of each word are
// kept, the result limit, and a wall-median target in ms (0 prints no target).
struct SearchCase {
  std::string key;
  std::string label;
  int words;
  size_t letters;
  ResultLimit limit;
  double target;
};

// The keys match the case keys written for reference.py, and only two cases carry targets.
const std::vector<SearchCase> searchCases = {
    {"search1letter50", "DoSearch one letter, LIMIT 50", 1, 1, ResultLimit{50}, 59},
    {"search1letter", "DoSearch one letter, no limit", 1, 1, ResultLimit{}, 0},
    {"search1word50", "DoSearch one word (3 letters), LIMIT 50", 1, 3, ResultLimit{50}, 0},
    {"search1word", "DoSearch one word (3 letters), no limit", 1, 3, ResultLimit{}, 0},
    {"search2words50", "DoSearch two words (3 letters each), LIMIT 50", 2, 3, ResultLimit{50}, 11},
    {"search2words", "DoSearch two words (3 letters each), no limit", 2, 3, ResultLimit{}, 0},
};

// The first `count` characters (not bytes) of a UTF-8 word.
std::string leadingCharacters(const std::string& word, size_t count) {
  // Each character steps past its lead byte and then any continuation bytes (10xxxxxx), so a
  // character is never cut in half: "Łódź" with count 3 gives "Łód" (5 bytes); a shorter word is
  // returned whole.
  size_t end = 0;
  for (size_t characters = 0; end < word.size() && characters < count; ++characters) {
    do {
      ++end;
    } while (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80);
  }
  return word.substr(0, end);
}

// Search texts as a user types them: the start of one or two words of titles
// and artists that exist.
std::vector<std::string> searchTexts(const Library& library, int words, size_t letters, int count) {
  // Seed 7 makes search() and exportForReference produce the same 40 texts for each case.
  std::mt19937 random(7);
  std::vector<std::string> texts;
  while (static_cast<int>(texts.size()) < count) {
    const LibraryTrack& track = library.tracks[random() % library.tracks.size()];
    // Title and artist are joined with a space, so the pieces are the title words followed by the
    // artist's first and last name.
    const std::string source = std::string(track.title.text()) + " " + track.artist.text();
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < source.size()) {
      // When no further space is found, find returns npos and std::min ends the piece at the end
      // of the string.
      const size_t end = std::min(source.find(' ', start), source.size());
      pieces.push_back(leadingCharacters(source.substr(start, end - start), letters));
      start = end + 1;
    }
    // A source with fewer pieces than the case needs is skipped and another track is drawn.
    if (static_cast<int>(pieces.size()) < words) continue;
    std::string text = pieces[0];
    // Two-word texts join the first two pieces, e.g. "Moon Fire ..." with three letters gives "Moo
    // Fir"; for a one-word title the second piece is the artist's first name.
    if (words == 2) text += " " + pieces[1];
    texts.push_back(text);
  }
  return texts;
}

// Tracks probed by getLength and updatePlayed, the same on both sides.
std::vector<size_t> probes(size_t count) {
  // Seed 3 yields the same index sequence on every call, so probes(200) is the first 200 of
  // probes(5000), and the exported probe file matches what Bench uses.
  std::mt19937 random(3);
  std::vector<size_t> picked;
  for (size_t i = 0; i < count; ++i) picked.push_back(random() % trackCount);
  return picked;
}

struct Figures {
  std::map<std::string, Spread> results;
  double insertsPerSecond = 0;     // wall time
  double insertsPerCpuSecond = 0;  // CPU time
  // Rows returned per key: the average per search for search cases and the last result size for
  // repeated selects.
  std::map<std::string, size_t> rowCounts;
};

class Bench {
 public:
  // Only references are kept, so `db` and `library` must outlive the Bench.
  Bench(DBHandler& db, const Library& library) : db(db), library(library) {}

  Figures figures;

  // Inserts come first and the play history before the searches and listings, so the played order
  // has rows; perCallOperations runs last because it changes play counts.
  void run() {
    insertAll();
    recordSomePlays();
    for (const SearchCase& c : searchCases) search(c);
    timeRepeated("selectAll", 8, [&] { return db.SelectAll(SearchOrder::Title, ResultLimit{})->size(); });
    timeRepeated("selectPlayed50", 20,
                 [&] { return db.SelectAll(SearchOrder::NumPlayed, ResultLimit{50})->size(); });
    perCallOperations();
  }

 private:
  DBHandler& db;
  const Library& library;

  void insertAll() {
    const Sample took = measure([&] {
      db.beginTransaction();
      for (const LibraryTrack& track : library.tracks) db.insertTrack(track);
      db.endTransaction();
    });
    // Example: 100,000 inserts in 1250 ms of wall time give 100000 / 1.25 = 80,000 per second.
    figures.insertsPerSecond = trackCount / (took.wall / 1000);
    figures.insertsPerCpuSecond = trackCount / (took.cpu / 1000);
  }

  // Some play history, so that the played orders have rows.
  void recordSomePlays() {
    db.beginTransaction();
    // Every seventh track, 14,286 in all, gets one play with a distinct value, inside one
    // transaction.
    for (int i = 0; i < trackCount; i += 7) db.updatePlayed(library.tracks[i].md5.text(), 1700000000 + i);
    db.endTransaction();
  }

  void search(const SearchCase& c) {
    std::vector<Sample> samples;
    size_t rows = 0;
    for (const std::string& text : searchTexts(library, c.words, c.letters, 40)) {
      samples.push_back(measure(
          [&] { rows += db.DoSearch(text.c_str(), SearchField::All, SearchOrder::Title, c.limit)->size(); }));
    }
    figures.results[c.key] = spread(samples);
    // Integer division: the summed rows over 40 searches become a whole-number average.
    figures.rowCounts[c.key] = rows / samples.size();
  }

  void timeRepeated(const std::string& key, int times, const std::function<size_t()>& query) {
    std::vector<Sample> samples;
    // Each run overwrites the row count, so the last result size is kept.
    for (int i = 0; i < times; ++i) samples.push_back(measure([&] { figures.rowCounts[key] = query(); }));
    figures.results[key] = spread(samples);
  }

  void perCallOperations() {
    std::vector<Sample> lengthSamples, playedSamples, syncedSamples;
    for (size_t i : probes(5000)) {
      const LibraryTrack& track = library.tracks[i];
      // Each call looks a track up by its fingerprint, full path and change value as stored.
      lengthSamples.push_back(measure([&] { db.getLength(track.md5.text(), track.fullPath(), track.changed); }));
    }
    // All 5000 updates share one transaction, so no call waits for its own commit; `at` rises by
    // one per call to give distinct values.
    db.beginTransaction();
    int at = 1800000000;
    for (size_t i : probes(5000)) {
      playedSamples.push_back(measure([&] { db.updatePlayed(library.tracks[i].md5.text(), ++at); }));
    }
    db.endTransaction();
    // Outside a transaction each update commits on its own, which is why this set is reported
    // separately as waiting for the disk.
    for (size_t i : probes(200)) {
      syncedSamples.push_back(measure([&] { db.updatePlayed(library.tracks[i].md5.text(), ++at); }));
    }
    figures.results["getLength"] = spread(lengthSamples);
    figures.results["updatePlayed"] = spread(playedSamples);
    figures.results["updatePlayedSynced"] = spread(syncedSamples);
  }
};

// The data and the search texts for reference.py, as tab-separated lines.
void exportForReference(const Library& library, const std::string& dataFile, const std::string& queryFile) {
  std::ofstream data(dataFile);
  for (const LibraryTrack& t : library.tracks) {
    // Fields are written in a fixed order (md5, changed, path, type, filename, artist, title,
    // genre, album), one track per line.
    data << t.md5.text() << '\t' << t.changed << '\t' << t.path.text() << '\t' << t.type.text() << '\t'
         << t.filename.text() << '\t' << t.artist.text() << '\t' << t.title.text() << '\t' << t.genre.text()
         << '\t' << t.album.text() << '\n';
  }
  std::ofstream queries(queryFile);
  for (const SearchCase& c : searchCases) {
    for (const std::string& text : searchTexts(library, c.words, c.letters, 40)) {
      // An empty field stands for no limit; a set limit is written as its row count.
      const std::string limit = c.limit.rows > 0 ? std::to_string(c.limit.rows) : "";  // "" for no limit
      queries << c.key << '\t' << limit << '\t' << text << '\n';
    }
  }
  std::ofstream probeFile(queryFile + ".probes");
  // The same probe indices as perCallOperations, one per line, in a file named after the query
  // file with ".probes".
  for (size_t i : probes(5000)) probeFile << i << '\n';
}

// Runs reference.py on the exported data; its figures by key (insert rate
// under "insert" as the median). Empty when python3 is not there.
std::map<std::string, Spread> runReference(const std::string& dataFile, const std::string& queryFile) {
  // The script path is built from the TARNWICK_SOURCE_DIR macro; the output file is relative to
  // the working directory.
  const std::string script = std::string(TARNWICK_SOURCE_DIR) + "/bench/library_db/reference.py";
  const std::string output = "reference-figures.tsv";
  std::vector<std::string> args = {"python3", script, dataFile, queryFile, output};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child;
  std::map<std::string, Spread> figures;
  // If python3 cannot be started, the map stays empty and report prints placeholders; the exit
  // status is not checked, so whatever the output file holds is read.
  if (posix_spawnp(&child, "python3", nullptr, nullptr, argv.data(), environ) != 0) return figures;
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    Spread s;
    // Each line needs a key and three numbers separated by whitespace; a line that does not parse
    // is skipped.
    if (fields >> key >> s.median >> s.p95 >> s.cpuMedian) figures[key] = s;
  }
  unlink(output.c_str());
  return figures;
}

const char* verdict(bool good, const char* yes, const char* no) { return good ? yes : no; }

// Prints this build's wall median, p95 and CPU median, then reference.py's or a placeholder, then
// the target verdict when `target` > 0, then a CPU comparison where equal counts as "faster".
void printMs(const std::string& label, const Spread& ours, const Spread* reference, double target) {
  std::printf("  %-58s %9.2f %9.2f %9.2f", label.c_str(), ours.median, ours.p95, ours.cpuMedian);
  if (reference) {
    std::printf("  %9.2f %9.2f %9.2f", reference->median, reference->p95, reference->cpuMedian);
  } else {
    std::printf("  %29s", "(reference.py did not run)");
  }
  if (target > 0) std::printf("   <=%4g %-6s", target, verdict(ours.median <= target, "ok", "MISSED"));
  else std::printf("   %11s", "");
  if (reference) std::printf("  cpu %s", verdict(ours.cpuMedian <= reference->cpuMedian, "faster", "SLOWER"));
  std::printf("\n");
}

void report(const Figures& bench, const std::map<std::string, Spread>& reference) {
  // Returns a pointer into `reference`, or nullptr when reference.py did not report the key.
  const auto ref = [&](const std::string& key) -> const Spread* {
    auto it = reference.find(key);
    return it == reference.end() ? nullptr : &it->second;
  };
  std::printf("\n  %-58s %29s  %29s   %s\n", "times in ms", "this build: wall med  p95  cpu med",
              "reference.py now: wall med  p95  cpu", "target (idle machine)");
  const Spread* insertRef = ref("insert");
  // The insert row holds rates, not times: per wall second and per CPU second, with no p95.
  std::printf("  %-58s %9.0f %9s %9.0f", "insertTrack pairs per second, one transaction, with commit",
              bench.insertsPerSecond, "", bench.insertsPerCpuSecond);
  if (insertRef) std::printf("  %9.0f %9s %9.0f", insertRef->median, "", insertRef->cpuMedian);
  std::printf("   >=74000 %-6s", verdict(bench.insertsPerSecond >= 74000, "ok", "MISSED"));
  // Higher is better here, so the reference's "insert" CPU median is read as a rate and compared
  // with >=.
  if (insertRef) std::printf("  cpu %s", verdict(bench.insertsPerCpuSecond >= insertRef->cpuMedian, "faster", "SLOWER"));
  std::printf("\n");
  for (const SearchCase& c : searchCases) {
    // at() expects every key that run() fills; the label carries the average row count, e.g. "(~50
    // rows)".
    printMs(c.label + " (~" + std::to_string(bench.rowCounts.at(c.key)) + " rows)", bench.results.at(c.key),
            ref(c.key), c.target);
  }
  printMs("SelectAll \"title ASC\", all " + std::to_string(bench.rowCounts.at("selectAll")) + " rows",
          bench.results.at("selectAll"), ref("selectAll"), 308);
  printMs("SelectAll \"num_played DESC\", LIMIT 50", bench.results.at("selectPlayed50"), ref("selectPlayed50"), 0);
  printMs("getLength per call", bench.results.at("getLength"), ref("getLength"), 0);
  printMs("updatePlayed per call, inside a transaction", bench.results.at("updatePlayed"), ref("updatePlayed"), 0);
  printMs("updatePlayed per call, own transaction (waits for the disk)", bench.results.at("updatePlayedSynced"),
          ref("updatePlayedSynced"), 0);
  double load[1] = {0};
  // getloadavg returns how many averages it filled, so 1 means the one-minute load was read.
  if (getloadavg(load, 1) == 1) std::printf("  machine load average now: %.1f (wall times are only comparable when idle)\n", load[0]);
}

// The full-text table as libraries were made before it folded every script.
const char* const oldExtraInfoSql =
    "CREATE VIRTUAL TABLE extraInfo USING fts3\t\t\t\t(\t\t\t\t\tfilename TEXT,\t\t\t\t\tartist TEXT,"
    "\t\t\t\t\ttitle TEXT,\t\t\t\t\tgenre TEXT,\t\t\t\t\talbum TEXT\t\t\t\t)";

// Turns the library file at `path` back into one made with the old
// full-text table (same rows, same rowids), then times the opening that
// rebuilds it.
Sample timeIndexUpgrade(const std::string& path) {
  // Result codes of open and each step are not checked beyond printing; a failing step is reported
  // and the remaining steps still run.
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  const char* const steps[] = {
      "BEGIN",
      "CREATE TABLE keep AS SELECT rowid AS r,filename,artist,title,genre,album FROM extraInfo",
      "DROP TABLE extraInfo",
      oldExtraInfoSql,
      "INSERT INTO extraInfo (rowid,filename,artist,title,genre,album) SELECT * FROM keep",
      "DROP TABLE keep",
      "COMMIT",
  };
  for (const char* sql : steps) {
    if (sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "making the old library failed: %s\n", sqlite3_errmsg(raw));
    }
  }
  sqlite3_close(raw);
  // The DBHandler is created and destroyed inside the lambda, so the time covers the opening, the
  // rebuild it does and the close.
  return measure([&] { DBHandler db(path); });
}

}  // namespace

int main() {
  const std::string path = "bench-library.db";  // in the throw-away folder of the bench runner
  const std::string dataFile = "bench-library-data.tsv";
  const std::string queryFile = "bench-library-queries.tsv";
  // Removes a database left by an earlier run, so inserts start on an empty file.
  unlink(path.c_str());
  const Library library = makeLibrary();
  std::printf("library database, %d entries (4,000 artists, titles of 1-4 words from %zu, some non-ASCII)\n",
              trackCount, titleWords.size());
  // Flushes the header before the long generation and measurement steps.
  std::fflush(stdout);
  Figures figures;
  {
    // The DBHandler lives only in this block, so the file is closed before timeIndexUpgrade opens
    // it directly.
    DBHandler db(path);
    if (!db.openError().empty()) {
      std::fprintf(stderr, "cannot open the database: %s\n", db.openError().c_str());
      return 1;
    }
    Bench bench(db, library);
    bench.run();
    // The figures are copied out before `bench` and `db` go out of scope.
    figures = bench.figures;
  }
  // Runs after the benchmark on the same filled file, which is removed right afterwards.
  const Sample upgrade = timeIndexUpgrade(path);
  unlink(path.c_str());
  exportForReference(library, dataFile, queryFile);
  const auto reference = runReference(dataFile, queryFile);
  // The exported files are deleted once reference.py has run, before the report is printed.
  for (const std::string& file : {dataFile, queryFile, queryFile + ".probes"}) unlink(file.c_str());
  report(figures, reference);
  std::printf("  %-58s %9.0f %9s %9.0f   <=5000 %-6s\n", "opening a library with the old search index (rebuilt)",
              upgrade.wall, "", upgrade.cpu, verdict(upgrade.wall <= 5000, "ok", "MISSED"));
  return 0;
}
