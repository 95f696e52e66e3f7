#pragma once
// Conversions of tag text to the program's 8-bit text, which is UTF-8, and
// the decoding of ID3 genres.
// Plain functions over their arguments: safe on any thread.
//
// Each takes the stored bytes of a tag and reads them up to the first NUL
// character (a NUL byte, or a NUL 16-bit unit for UTF-16) or the end.

#include <fx.h>

#include <string_view>

/// UTF-16 little-endian text to UTF-8. Surrogate pairs are combined; an
/// unpaired surrogate becomes "?". A leading byte-order mark or unpaired
/// surrogate has no 8-bit form and becomes a blank; the result is then trimmed
/// of white space at both ends. A leading big-endian byte-order mark (bytes
/// FE FF) makes the text read as big-endian. A trailing odd byte is ignored.
FX::FXString fromUtf16(std::string_view bytes);

/// UTF-16 big-endian text: the bytes of every unit swapped, then fromUtf16.
FX::FXString fromUtf16BigEndian(std::string_view bytes);

/// UTF-8 text through UTF-16 to fromUtf16, so it is trimmed the same way and
/// a leading UTF-8 byte-order mark disappears. Invalid sequences become U+FFFD.
FX::FXString fromUtf8(std::string_view bytes);

/// 8-bit tag text (ID3v1, ID3v2 encoding 0): taken as it is when it is valid
/// UTF-8, otherwise read as Windows-1252 and converted to UTF-8. Not trimmed.
FX::FXString fromText8(std::string_view bytes);

/// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

/// ID3v1 genre name of `number` (0 to 147); "" outside that range.
FX::FXString id3GenreName(int number);

/// Decodes an ID3 genre text such as "(17)Rock" ("Rock Rock"), "(9)(138)"
/// ("Metal Black Metal"), "(RX)" ("Remix"), "(CR)" ("Cover") or "17" ("Rock").
/// Text before a parenthesis is dropped, an unknown number gives an empty
/// piece (so "(200)(17)" gives " Rock"), other text is kept. Trailing white
/// space is removed; leading white space stays.
FX::FXString decodeGenre(const FX::FXString& genre);
