// One handler used by several threads at once, as a scan and its helper that
// reads the stored entries share one: its operations may come from any thread.

#include "DbTestSupport.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Starts `count` threads that each run `work` at (nearly) the same moment.
template <typename Work>
void runTogether(int count, Work work) {
  std::atomic<int> waiting{count};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      work(i);
    });
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace

TEST(Threads, OnlyOneOfManyRacingBeginsWins) {
  DBHandler db(dbtest::freshDatabasePath());
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> begun{0};
    runTogether(6, [&](int) { begun += db.beginTransaction() ? 1 : 0; });
    ASSERT_EQ(begun.load(), 1) << "round " << round;
    std::atomic<int> ended{0};
    runTogether(6, [&](int) { ended += db.endTransaction() ? 1 : 0; });
    ASSERT_EQ(ended.load(), 1) << "round " << round;
  }
}

// A scan inserting in committed batches while another thread lists,
// searches, looks up lengths and records plays on the same handler.
// Afterwards every entry is whole: its texts belong to its own fingerprint.
TEST(Threads, ScanAndWindowWorkAtOnce) {
  const std::string path = dbtest::freshDatabasePath();
  DBHandler db(path);
  ASSERT_EQ(db.openError(), "");
  constexpr int trackCount = 3000;
  std::atomic<bool> scanning{true};

  std::thread scanner([&] {
    db.resetFound();
    for (int wait = 0; wait < 5 && db.inTransaction(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(db.beginTransaction());
    for (int i = 0; i < trackCount; ++i) {
      const LibraryTrack track = dbtest::makeTrack("/scan", "track" + std::to_string(i), i);
      if (db.findTrack(track.md5.text(), track.fullPath()).type == "?") {
        EXPECT_TRUE(db.insertTrack(track));
      } else {
        db.setFound(track.md5.text(), true);
      }
      if (i % 500 == 499) {
        EXPECT_TRUE(db.endTransaction());
        EXPECT_TRUE(db.beginTransaction());
      }
    }
    EXPECT_TRUE(db.endTransaction());
    EXPECT_TRUE(db.deleteNotFound());
    scanning = false;
  });

  int rounds = 0;
  while (scanning) {
    const LibraryTrack some = dbtest::makeTrack("/scan", "track" + std::to_string(rounds % trackCount), 0);
    db.getLength(some.md5.text(), some.fullPath(), rounds % trackCount);
    db.updatePlayed(some.md5.text(), 1000 + rounds);
    auto listed = db.SelectAll(SearchOrder::Title, ResultLimit{50});
    auto searched = db.DoSearch("track1", SearchField::All, SearchOrder::Title, ResultLimit{});
    EXPECT_NE(listed, nullptr);
    EXPECT_NE(searched, nullptr);
    ++rounds;
  }
  scanner.join();
  EXPECT_GT(rounds, 0);

  const auto all = db.SelectAll(SearchOrder::Title, ResultLimit{});
  ASSERT_EQ(all->size(), static_cast<size_t>(trackCount));
  for (const LibraryTrack& track : *all) {
    ASSERT_EQ(track.md5, fingerprint(track.fullPath().text())) << track.fullPath().text();
    ASSERT_EQ(track.title, "title " + track.filename.left(track.filename.length() - 4)) << track.title.text();
  }
  dbtest::RawDatabase raw(path);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM trackInfo"), trackCount);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM extraInfo"), trackCount);
}

// Another program holds the file while a batch is committed: a reader that
// outlasts the busy timeout (the commit is tried again), a short one, and a
// writer's lock that the inserts wait out. Every row arrives.
TEST(Threads, AnotherConnectionsLockDelaysButNeverDropsABatch) {
  using std::chrono::milliseconds;
  const struct {
    const char* what;
    const char* begin;  // the other connection's transaction
    int holdMs;
    bool beforeInserts;  // takes its lock before the batch's first insert
  } cases[] = {
      {"reader past the busy timeout", "BEGIN; SELECT COUNT(*) FROM trackInfo", DBHandler::kBusyTimeoutMs + 1500, false},
      {"short reader", "BEGIN; SELECT COUNT(*) FROM trackInfo", 300, false},
      {"writer", "BEGIN IMMEDIATE", 1000, true},
  };
  constexpr int batch = 2048;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dbtest::freshDatabasePath();
    DBHandler db(path);
    ASSERT_EQ(db.openError(), "");
    std::atomic<bool> holding{false};
    auto holdTheFile = [&] {
      dbtest::RawDatabase other(path);
      other.exec(c.begin);
      holding = true;
      std::this_thread::sleep_for(milliseconds(c.holdMs));
      other.exec("COMMIT");
    };
    std::thread other;
    auto startOther = [&] {
      other = std::thread(holdTheFile);
      while (!holding) std::this_thread::yield();
    };

    ASSERT_TRUE(db.beginTransaction());
    if (c.beforeInserts) startOther();
    for (int i = 0; i < batch; ++i) ASSERT_TRUE(db.insertTrack(dbtest::makeTrack("/m", "t" + std::to_string(i))));
    if (!c.beforeInserts) startOther();
    std::string error;
    EXPECT_TRUE(db.endTransaction(&error)) << error;
    other.join();
    EXPECT_EQ(dbtest::RawDatabase(path).integer("SELECT COUNT(*) FROM trackInfo t JOIN extraInfo e ON t.rowid=e.rowid"),
              batch);
  }
}
