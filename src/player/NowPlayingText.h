#pragma once
// The texts of the now-playing display, as plain functions so that they are
// tested without a window.

#include <fx.h>

#include <cstdint>
#include <functional>

/// "m:ss/m:ss | NKbps Status": position and length, minutes unlimited.
FX::FXString statusLineText(int positionMs, std::uint32_t lengthMs, int bitrateKbps, const char* status);

/// The title as the title label shows it: at most 45 characters, and no wider
/// than `fits` allows (it tells whether the first n bytes fit); a cut title
/// ends in "...". Cuts never split a UTF-8 character. Every "&" is doubled so
/// that the toolkit shows it instead of underlining the next letter.
FX::FXString shortenTitle(const FX::FXString& label, const std::function<bool(int byteCount)>& fits);

/// The title label's tooltip text: the title, then "\nGenre: ..." and
/// "\nAlbum: ..." for the ones that are not empty.
FX::FXString trackInfoText(const FX::FXString& title, const FX::FXString& genre, const FX::FXString& album);
