#pragma once
// The text of a sheet as UTF-8, whatever it was written in. Any thread.

#include <string>

namespace cue {

/// UTF-8 input is kept (a BOM dropped); UTF-16 with a BOM is converted;
/// anything else is read as Windows-1252. The result is valid UTF-8.
std::string sheetTextToUtf8(const std::string& bytes);

/// True when `text` is valid UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(const std::string& text);

}  // namespace cue
