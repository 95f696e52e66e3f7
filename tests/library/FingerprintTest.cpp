/*
 * Checks the MD5 class against known digests and checks that splitting the input into pieces of
 * any size gives the same digest. It then checks that fingerprint(path) equals the upper-case hex
 * MD5 of the path's bytes, as printed by the system md5sum tool, for paths up to 5000 bytes.
 */
#include "library/Fingerprint.h"
#include "library/Md5.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Lower-case hex, two digits per byte, high nibble first.
std::string hex(const Md5::Digest& d) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (auto b : d) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// md5sum prints 32 hex digits before the file name, so the first 32 characters are the digest.
std::string md5sum(const std::string& text) {
  const std::string file = testing_support::makeTempFolder("md5") + "/input";
  testing_support::writeFile(file, text);
  const auto result = testing_support::runProcess({"md5sum", file});
  return result.output.substr(0, 32);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

TEST(Md5, RfcTestSuite) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    Md5 md5;
    md5.update(c.input, std::strlen(c.input));
    EXPECT_EQ(hex(md5.finish()), c.digest) << c.input;
  }
}

TEST(Md5, PiecewiseUpdatesEqualOneUpdate) {
  std::string text(1000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7);
  Md5 whole;
  whole.update(text.data(), text.size());
  Md5 pieces;
  // Step sizes run 1, 3, 7, 15, 31, 63, 30, 61, 26 and so on, so the pieces end at varied places
  // relative to the 64-byte blocks; the last piece is cut to what remains.
  for (size_t pos = 0, step = 1; pos < text.size(); pos += step, step = step * 2 % 97 + 1) {
    pieces.update(text.data() + pos, std::min(step, text.size() - pos));
  }
  EXPECT_EQ(whole.finish(), pieces.finish());
}

TEST(Fingerprint, MatchesMd5sumInUpperCase) {
  const std::string paths[] = {
      "",
      "/home/user/Music/Artist/Album/01 - Track.mp3",
      "/home/user/Musik/Café del Mar/Ünïcödé – 夜.flac",
      "/" + std::string(55, 'a'),  // padding crosses a block boundary
      "/" + std::string(63, 'b'),
      std::string(5000, 'p'),
  };
  for (const std::string& path : paths) {
    const FX::FXString print = fingerprint(path.c_str());
    EXPECT_EQ(print.length(), 32);
    EXPECT_EQ(std::string(print.text()), upper(md5sum(path))) << path.substr(0, 60);
  }
}

// The path bytes are hashed as given: case, a doubled slash or a missing leading slash each give a
// different fingerprint.
TEST(Fingerprint, DifferentSpellingsDiffer) {
  const char* spellings[] = {"/music/a.mp3", "/Music/a.mp3", "/music//a.mp3", "music/a.mp3"};
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j)
      EXPECT_NE(fingerprint(spellings[i]), fingerprint(spellings[j])) << spellings[i] << spellings[j];
}
