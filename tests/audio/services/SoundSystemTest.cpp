/*
 * Checks the start-up wrapper around the engine: for each fake driver list, optionally with a
 * refused speaker mode, initSoundSystem must print exactly the expected note to standard output,
 * write nothing to the error log and return a started system. checkAudioResult returns true only
 * for Ok and appends one line to the log file per failure, including codes outside the known
 * range.
 */
#include "audio/SoundSystem.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using testing_support::readFile;

namespace {

// One start-up scenario: the environment values to set and the exact text start-up must print.
struct StartCase {
  const char* drivers;          // TARNWICK_AUDIO_FAKE_DRIVERS
  const char* failingMode;      // TARNWICK_AUDIO_FAIL_SPEAKERMODE, or null
  const char* expectedOutput;   // what start-up prints
};

class SoundSystemStart : public ::testing::TestWithParam<StartCase> {
 protected:
  // Both variables are removed after every case, so a refused mode set by one case cannot reach
  // the next.
  void TearDown() override {
    unsetenv("TARNWICK_AUDIO_FAKE_DRIVERS");
    unsetenv("TARNWICK_AUDIO_FAIL_SPEAKERMODE");
  }
};

}  // namespace

TEST_P(SoundSystemStart, PrintsItsNotesAndStarts) {
  const StartCase& c = GetParam();
  setenv("TARNWICK_AUDIO_FAKE_DRIVERS", c.drivers, 1);
  if (c.failingMode) setenv("TARNWICK_AUDIO_FAIL_SPEAKERMODE", c.failingMode, 1);
  std::remove("fmod_errors.txt");
  testing::internal::CaptureStdout();
  const std::unique_ptr<engine::System> system = initSoundSystem(8);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(output, c.expectedOutput);
  EXPECT_EQ(readFile("fmod_errors.txt"), "") << "a start that succeeds logs no error";
  ASSERT_TRUE(system);
  EXPECT_GT(system->outputRate(), 0);
}

// A name holding the mixed-case vendor word gets the workaround while the same word in lower case
// prints nothing, so the match is case-sensitive; an emulated driver gets bigger buffers and a
// refused 5.1 falls back to stereo.
INSTANTIATE_TEST_SUITE_P(
    Drivers, SoundSystemStart,
    ::testing::Values(
        StartCase{"", nullptr, "Num drivers was 0. Disabling sound output.\n"},
        StartCase{"Built-in Audio", nullptr, ""},
        StartCase{"SigmaTel High Definition Audio", nullptr,
                  "Found sigmatel drivers. They sometimes crackle if the format is PCM 16bit. Using workaround.\n"},
        StartCase{"Realtek SigmaTel codec", nullptr,
                  "Found sigmatel drivers. They sometimes crackle if the format is PCM 16bit. Using workaround.\n"},
        StartCase{"sigmatel lower case", nullptr, ""},
        StartCase{"Emulated Card|emulated", nullptr,
                  "Sound acceleratio slider is set to off. Increasing buffer size. Sound performance might "
                  "suck.\n"},
        StartCase{"Surround Card|5.1", "5.1",
                  "The selected speaker mode isn't supported by this soundcard. Use stereo speaker mode.\n"}));

TEST(CheckAudioResult, LogsFailuresOnly) {
  std::remove("fmod_errors.txt");
  EXPECT_TRUE(checkAudioResult(engine::Result::Ok));
  EXPECT_FALSE(testing_support::fileExists("fmod_errors.txt"));
  EXPECT_FALSE(checkAudioResult(engine::Result::FileNotFound));
  // A code outside the enum still logs, with the unknown text.
  EXPECT_FALSE(checkAudioResult(static_cast<engine::Result>(9999)));
  // Each failure appends one line of code and text, and Ok writes nothing, not even the file.
  const std::string expected = std::string("FMOD error! (") +
                               std::to_string(static_cast<int>(engine::Result::FileNotFound)) + ") " +
                               engine::resultText(engine::Result::FileNotFound) + "\nFMOD error! (9999) Unknown error.\n";
  EXPECT_EQ(readFile("fmod_errors.txt"), expected);
}
