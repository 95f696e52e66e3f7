/*
 * Hashes the path text with MD5 and spells the 16 digest bytes as hex.
 */
#include "Fingerprint.h"

#include "Md5.h"

#include <cstring>

FX::FXString fingerprint(const char* path) {
  Md5 md5;
  md5.update(path, std::strlen(path));
  const Md5::Digest digest = md5.finish();
  static const char hex[] = "0123456789ABCDEF";
  char text[33];
  for (int i = 0; i < 16; ++i) {
    // High nibble first: byte 0x3C gives "3C".
    text[2 * i] = hex[digest[i] >> 4];
    text[2 * i + 1] = hex[digest[i] & 15];
  }
  text[32] = '\0';
  return FX::FXString(text);
}
