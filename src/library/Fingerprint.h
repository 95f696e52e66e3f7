#pragma once
// The key of every library entry: the MD5 of a file's full path text, as 32
// upper-case hexadecimal digits. Only the path text counts; the file is never
// opened, so two spellings of one path are two fingerprints. Thread-safe.

#include <fx.h>

FX::FXString fingerprint(const char* path);
