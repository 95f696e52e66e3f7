#pragma once
// A structural check of MOD, S3M, XM and IT files before libopenmpt sees them.
// libopenmpt plays a cut-off module as far as it can, filling what is missing
// with silence, so a file cut inside its headers or pattern data would "play"
// seconds of nothing. This check wants every header and all pattern data in
// the file; sample data may be cut short (libopenmpt pads it and the rest
// still sounds, as in trackers) but must begin. Pure function; any thread.

#include <cstddef>
#include <cstdint>

namespace engine {

/// False when `data` is a MOD, S3M, XM or IT file whose headers or pattern
/// data run past its end, or whose sample data is declared but missing.
/// True for complete files and for anything this check does not recognise
/// (left to libopenmpt).
bool moduleLayoutComplete(const std::uint8_t* data, std::size_t size);

}  // namespace engine
