/*
 * Plays a MIDI file through FluidSynth as interleaved stereo float at kSampleRate. openMidiDecoder
 * checks the file, parses it with parseMidiFile for length and tempo map, and hands
 * midiForPlayer's copy of the bytes to the decoder; no FluidSynth object exists until the first
 * decode() or seek(). restart() builds synth and player afresh at frame 0. render() is the one
 * path that produces audio and advances position_. seek() either renders forward from where it is
 * or restarts with a player skip, and both ways end in dropTo().
 */
#include "audio/engine/decoders/MidiDecoder.h"

#include "audio/engine/lib/MappedFile.h"
#include "audio/engine/decoders/MidiSoundFont.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

namespace engine {

namespace {
// Frames per render while discarding; scratch_ holds this many stereo frames, hence kScratchFrames
// * 2 floats.
constexpr std::int64_t kScratchFrames = 4096;
constexpr long kFluidBlockFrames = 64;  // FluidSynth renders and runs its player per block

// Whole frames for a millisecond count, e.g. 5000 ms gives 240000 frames at 48000 Hz.
constexpr std::int64_t framesOfMs(std::int64_t ms) { return ms * MidiDecoder::kSampleRate / 1000; }
}  // namespace

MidiDecoder::MidiDecoder(std::vector<std::uint8_t> file, const MidiFileInfo& info,
                         std::string soundFont)
    : file_(std::move(file)),
      soundFont_(std::move(soundFont)),
      title_(info.title),
      tempoMap_(info.tempoMap) {
  // Example: a last event at 10.0 s gives 480000 + 24000 = 504000 frames and a lengthMs_ of 10500.
  totalFrames_ = std::llround(info.lastEventSeconds * kSampleRate) +
                 framesOfMs(kReleaseTailMs);
  lengthMs_ = totalFrames_ * 1000 / kSampleRate;
}

// The player is released before the synth it plays into, and settings_ is made once and kept
// across restarts. On any failure both synth and player are left empty, so the next render() tries
// restart() again.
bool MidiDecoder::restart() {
  player_.reset();
  synth_.reset();
  position_ = 0;
  if (!settings_) settings_ = newMidiSettings(kSampleRate);
  if (!settings_) return false;
  synth_ = newMidiSynth(settings_.get(), soundFont_);
  if (!synth_) return false;
  player_.reset(new_fluid_player(synth_.get()));
  if (!player_ || fluid_player_add_mem(player_.get(), file_.data(), file_.size()) != FLUID_OK ||
      fluid_player_play(player_.get()) != FLUID_OK) {
    player_.reset();
    synth_.reset();
    return false;
  }
  return true;
}

long MidiDecoder::render(float* out, std::int64_t frames) {
  if (!synth_ && !restart()) return -1;
  // The count is capped by what remains of the song, so decode() returns 0 at totalFrames_. The
  // callers cap frames (decode() at 1 << 20, dropTo() at kScratchFrames), so the int cast keeps
  // its value.
  const int count = static_cast<int>(std::min(frames, totalFrames_ - position_));
  if (count <= 0) return 0;
  // Left goes to the even floats and right to the odd floats of the same buffer: interleaved
  // stereo.
  if (fluid_synth_write_float(synth_.get(), count, out, 0, 2, out, 1, 2) != FLUID_OK) return -1;
  position_ += count;
  return count;
}

long MidiDecoder::decode(float* out, long maxFrames) {
  if (maxFrames <= 0) return 0;
  return render(out, std::min<std::int64_t>(maxFrames, 1 << 20));
}

bool MidiDecoder::skipTo(std::int64_t frame) {
  // The player reads the file on its first callback and cannot seek before:
  // render one synth block, then skip.
  scratch_.resize(kScratchFrames * 2);
  if (render(scratch_.data(), kFluidBlockFrames) != kFluidBlockFrames) return false;
  // The tick is the last one at or before the requested time, so position_ may land a little
  // before `frame`, and dropTo() renders the rest.
  const std::int64_t tick = tempoMap_.lastTickAtOrBefore(static_cast<double>(frame) / kSampleRate);
  if (tick > INT32_MAX || fluid_player_seek(player_.get(), static_cast<int>(tick)) != FLUID_OK)
    return false;
  position_ = std::llround(tempoMap_.secondsAt(tick) * kSampleRate);
  return true;
}

bool MidiDecoder::dropTo(std::int64_t frame) {
  scratch_.resize(kScratchFrames * 2);
  // Renders in chunks of at most kScratchFrames; a zero return at the song's end, or a failure,
  // gives false.
  while (position_ < frame) {
    if (render(scratch_.data(), std::min(frame - position_, kScratchFrames)) <= 0) return false;
  }
  return true;
}

bool MidiDecoder::seek(std::int64_t frame) {
  if (frame < 0 || frame > totalFrames_) return false;
  try {
    // Example: with a synth at position 0, seek(200000) is near ahead and only drops frames.
    // seek(2880000) (60 s) restarts, skips to the tick at or before 2784000 (58 s) and renders the
    // last two seconds. Any seek backwards restarts.
    const bool nearAhead =
        synth_ && frame >= position_ && frame - position_ <= framesOfMs(kExactSeekMs);
    if (!nearAhead) {
      if (!restart()) return false;
      if (frame > framesOfMs(kExactSeekMs) && !skipTo(frame - framesOfMs(kLeadMs))) return false;
    }
    return dropTo(frame);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The checks run cheapest first: open, size against kMaxMidiBytes, parse, SoundFont; only then is
// the player copy made. On Resource, errorText is what midiSoundFontAvailable wrote, and the catch
// paths set only `error`.
std::unique_ptr<Decoder> openMidiDecoder(const std::string& path, OpenError& error,
                                         std::string& errorText) {
  try {
    MappedFile file(path);
    if (!file.ok()) {
      error = OpenError::FileNotFound;
      errorText = "Cannot open \"" + path + "\"";
      return nullptr;
    }
    if (file.size() > kMaxMidiBytes) {
      error = OpenError::TooLarge;
      errorText = "\"" + path + "\" is larger than 16 MB, too large for a MIDI file";
      return nullptr;
    }
    MidiFileInfo info;
    if (!parseMidiFile(file.data(), file.size(), info)) {
      error = OpenError::Format;
      errorText = "\"" + path + "\" is not a valid MIDI file";
      return nullptr;
    }
    const std::string soundFont = soundFontPath();
    if (!midiSoundFontAvailable(soundFont, errorText)) {
      error = OpenError::Resource;
      return nullptr;
    }
    auto decoder = std::make_unique<MidiDecoder>(midiForPlayer(file.data(), file.size(), info),
                                                 info, soundFont);
    error = OpenError::None;
    errorText.clear();
    return decoder;
  } catch (const std::bad_alloc&) {
    error = OpenError::Memory;
  } catch (...) {
    error = OpenError::Internal;
  }
  return nullptr;
}

}  // namespace engine
