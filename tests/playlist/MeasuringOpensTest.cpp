// The playlist window's opens in flight, with the real engine (WAV-writer
// output) and the generated fixtures.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "playlist/MeasuringOpens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = MeasuringOpens::Clock;
using Outcome = MeasuringOpens::Outcome;
constexpr std::uint32_t kFlags = engine::mode::OpenOnly | engine::mode::AccurateTime;

// Polls until every open ended (or 20 s passed); what ended, in the order taken.
std::vector<MeasuringOpens::Ended> takeAll(MeasuringOpens& opens) {
  std::vector<MeasuringOpens::Ended> all;
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(20);
  // The 20 s deadline keeps a stuck open from hanging the test; anything still open then is left
  // out, and the callers' size checks fail instead.
  while (!opens.empty() && Clock::now() < giveUp) {
    // Passing the current time each round lets takeEnded judge time limits against the real clock,
    // and the 2 ms sleep below keeps the loop from spinning.
    for (MeasuringOpens::Ended& done : opens.takeEnded(Clock::now())) all.push_back(std::move(done));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return all;
}

std::string damagedFile() {
  const std::string path = testing_support::makeTempFolder("bad") + "/noise.mp3";
  // 8192 bytes filled by a fixed formula of the index, so the file is the same on every run; the
  // test below expects the engine to fail on it.
  std::string noise(8192, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u + 13u) % 251u);
  EXPECT_TRUE(testing_support::writeFile(path, noise));
  return path;
}

}  // namespace

TEST(MeasuringOpens, SeveralRunAtOnceAndEndInTheOrderStartedWithAFailureInTheMiddle) {
  enginetest::WavRig rig;
  // A limit of 4 on all opens and 4 on accurate ones, so the four starts below fill it exactly,
  // which full(kFlags) then confirms.
  MeasuringOpens opens(rig.system(), 4, 4, std::chrono::seconds(10));
  const std::vector<std::string> paths = {testing_support::fixturePath("tone-587.mp3"), damagedFile(),
                                          testing_support::fixturePath("tone-698.ogg"),
                                          testing_support::fixturePath("tone-523.flac")};
  for (size_t i = 0; i < paths.size(); ++i) {
    MeasuringOpens::Known known;
    // A distinct value per open lets the test check that each ended open carries back the Known it
    // was started with: id 3 returns 102.
    known.libraryLength = static_cast<int>(100 + i);
    ASSERT_EQ(opens.start(i + 1, known, paths[i], kFlags, Clock::now()), engine::Result::Ok);
  }
  EXPECT_TRUE(opens.full(kFlags));
  EXPECT_TRUE(opens.contains(2));

  // Ended items must come back in id order 1 to 4, with the failed open kept in second place
  // rather than reported ahead of the others.
  const std::vector<MeasuringOpens::Ended> ended = takeAll(opens);
  ASSERT_EQ(ended.size(), 4u);
  const Outcome expected[] = {Outcome::Ready, Outcome::Failed, Outcome::Ready, Outcome::Ready};
  for (size_t i = 0; i < ended.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(ended[i].id, i + 1);
    EXPECT_EQ(ended[i].known.libraryLength, static_cast<int>(100 + i));
    EXPECT_EQ(ended[i].outcome, expected[i]);
    if (expected[i] == Outcome::Ready) {
      std::uint32_t ms = 0;
      ASSERT_TRUE(ended[i].sound);
      EXPECT_EQ(ended[i].sound->getLength(ms), engine::Result::Ok);
      // The fixtures are 3-second tones, so any length from 3000 to 3999 ms divides down to 3.
      EXPECT_EQ(ms / 1000, 3u);
    } else {
      EXPECT_FALSE(ended[i].sound);
      EXPECT_NE(ended[i].result, engine::Result::Ok);
    }
  }
  // An open that has been handed back through takeEnded is no longer held.
  EXPECT_FALSE(opens.contains(2));
}

TEST(MeasuringOpens, AccurateOpensHaveALimitOfTheirOwnAndAReleasedOpenFreesItsPlaceAndNeverEnds) {
  enginetest::WavRig rig;
  constexpr std::uint32_t kTagsOnly = engine::mode::OpenOnly;
  // A limit of 3 on all opens and 1 on those with AccurateTime: one kFlags open makes full(kFlags)
  // true while OpenOnly opens still fit.
  MeasuringOpens opens(rig.system(), 3, 1, std::chrono::seconds(10));
  const std::string path = testing_support::fixturePath("tone-587.mp3");
  ASSERT_EQ(opens.start(1, {}, path, kFlags, Clock::now()), engine::Result::Ok);
  EXPECT_TRUE(opens.full(kFlags));
  EXPECT_FALSE(opens.full(kTagsOnly));
  ASSERT_EQ(opens.start(2, {}, path, kTagsOnly, Clock::now()), engine::Result::Ok);
  ASSERT_EQ(opens.start(3, {}, path, kTagsOnly, Clock::now()), engine::Result::Ok);
  EXPECT_TRUE(opens.full(kTagsOnly));
  EXPECT_TRUE(opens.full());
  // Releasing id 1 before it ends frees the one accurate place, so start(4) with kFlags succeeds,
  // and id 1 is missing from the ended ids below.
  opens.release(1);
  EXPECT_FALSE(opens.contains(1));
  EXPECT_FALSE(opens.full(kFlags));
  ASSERT_EQ(opens.start(4, {}, path, kFlags, Clock::now()), engine::Result::Ok);

  std::vector<std::uint64_t> ids;
  for (const MeasuringOpens::Ended& done : takeAll(opens)) ids.push_back(done.id);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 3, 4}));

  ASSERT_EQ(opens.start(5, {}, path, kFlags, Clock::now()), engine::Result::Ok);
  // releaseAll drops open 5 while it is still pending, so nothing is held and no later takeEnded
  // returns it.
  opens.releaseAll();
  EXPECT_TRUE(opens.empty());
  EXPECT_TRUE(opens.takeEnded(Clock::now()).empty());
}

TEST(MeasuringOpens, OnlyTheOpenThatHangsRunsOutOfTimeNotThoseQueuedBehindIt) {
  enginetest::WavRig rig;
  const auto limit = std::chrono::milliseconds(300);
  // The limits let all three run at once; the test's own comments show the two later opens still
  // wait behind the first.
  MeasuringOpens opens(rig.system(), 3, 3, limit);
  const std::string stalled = testing_support::makeTempFolder("stall") + "/tone-587.mp3";
  ASSERT_TRUE(testing_support::writeFile(stalled, testing_support::readFile(testing_support::fixturePath("tone-587.mp3"))));
  std::vector<MeasuringOpens::Ended> ended;
  {
    // While stall is in scope the open of the copied file does not complete, which the timing
    // checks below rely on; leaving the scope lets takeAll finish the rest.
    testing_support::StalledOpen stall(stalled);
    const Clock::time_point started = Clock::now();
    ASSERT_EQ(opens.start(1, {}, stalled, kFlags, started), engine::Result::Ok);
    ASSERT_EQ(opens.start(2, {}, testing_support::fixturePath("tone-698.ogg"), kFlags, started), engine::Result::Ok);
    ASSERT_EQ(opens.start(3, {}, testing_support::fixturePath("tone-523.flac"), kFlags, started), engine::Result::Ok);
    // Just before the limit nothing has ended: the two behind wait for the first.
    EXPECT_TRUE(opens.takeEnded(started + limit - std::chrono::milliseconds(1)).empty());
    // At the limit the first gives up, and is released, which lets the others
    // open; their clock starts only now.
    ended = opens.takeEnded(started + limit);
    // At exactly started + limit only id 1 ends, as TooSlow and without a sound.
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].id, 1u);
    EXPECT_EQ(ended[0].outcome, Outcome::TooSlow);
    EXPECT_FALSE(ended[0].sound);
    // Past the limit counted from their own start, but not from the time
    // they became the oldest: they keep opening.
    for (MeasuringOpens::Ended& done : opens.takeEnded(started + limit + limit / 2)) ended.push_back(std::move(done));
  }
  for (MeasuringOpens::Ended& done : takeAll(opens)) ended.push_back(std::move(done));
  std::vector<std::uint64_t> ids;
  for (const MeasuringOpens::Ended& done : ended) {
    ids.push_back(done.id);
    if (done.id != 1) {
      EXPECT_EQ(done.outcome, Outcome::Ready) << done.id;
    }
  }
  // Three ended items in all: id 1 as TooSlow and the other two Ready, in whichever order they
  // finished.
  EXPECT_EQ(ids.size(), 3u);
}

TEST(MeasuringOpens, AnOpenWithoutASoundIsNotKept) {
  // A system that was never initialised gives no sound at all.
  std::unique_ptr<engine::System> idle;
  ASSERT_EQ(engine::System::create(idle), engine::Result::Ok);
  MeasuringOpens opens(*idle, 4, 4, std::chrono::seconds(10));
  // Start passes the engine's NotInitialised back and keeps nothing, so empty() stays true and id
  // 1 is not held.
  EXPECT_EQ(opens.start(1, {}, testing_support::fixturePath("tone-587.mp3"), kFlags, Clock::now()),
            engine::Result::NotInitialised);
  EXPECT_TRUE(opens.empty());
  EXPECT_FALSE(opens.contains(1));
}
