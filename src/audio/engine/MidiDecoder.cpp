/*
 * Turns a MIDI file into interleaved stereo float frames by feeding its bytes to a FluidSynth
 * player that drives a synth. The length is fixed when the decoder is made: the parsed time of the
 * last event plus a release tail. The synth starts lazily on the first render. Seeking backward
 * restarts the player from the beginning, and every seek renders forward into scratch, throwing
 * the frames away. openMidiDecoder() checks the file, its parse and the sound font before copying
 * the bytes, and reports each failure as an OpenError.
 */
#include "audio/engine/MidiDecoder.h"

#include "audio/engine/MappedFile.h"
#include "audio/engine/MidiSoundFont.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace engine {

namespace {
constexpr std::int64_t kScratchFrames = 4096;
}

MidiDecoder::MidiDecoder(std::vector<std::uint8_t> file, const MidiFileInfo& info,
                         std::string soundFont)
    : file_(std::move(file)), soundFont_(std::move(soundFont)), title_(info.title) {
  // For example, 2.5 s of events gives 2.5 × kSampleRate frames, plus kReleaseTailMs of frames so
  // that the last notes can fade.
  totalFrames_ = std::llround(info.lastEventSeconds * kSampleRate) +
                 static_cast<std::int64_t>(kReleaseTailMs) * kSampleRate / 1000;
  // Integer division truncates toward zero, so lengthMs_ never overstates totalFrames_.
  lengthMs_ = totalFrames_ * 1000 / kSampleRate;
}

bool MidiDecoder::restart() {
  // The player goes before the synth it was created from; settings_ survives and is made only
  // once.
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
    // Both are reset on failure, so the next render() or seek() tries restart() again.
    player_.reset();
    synth_.reset();
    return false;
  }
  return true;
}

long MidiDecoder::render(float* out, std::int64_t frames) {
  // A synth reset by a failed restart is retried here, and -1 is returned if it still fails.
  if (!synth_ && !restart()) return -1;
  // Clamped to the frames left, so output stops exactly at totalFrames_; at the end it returns 0.
  const int count = static_cast<int>(std::min(frames, totalFrames_ - position_));
  if (count <= 0) return 0;
  // Left and right go into the same buffer at offsets 0 and 1 with stride 2, giving interleaved
  // frames.
  if (fluid_synth_write_float(synth_.get(), count, out, 0, 2, out, 1, 2) != FLUID_OK) return -1;
  position_ += count;
  return count;
}

long MidiDecoder::decode(float* out, long maxFrames) {
  if (maxFrames <= 0) return 0;
  // Capped at 1 << 20 frames so the count fits the int that render() passes to FluidSynth.
  return render(out, std::min<std::int64_t>(maxFrames, 1 << 20));
}

bool MidiDecoder::seek(std::int64_t frame) {
  if (frame < 0 || frame > totalFrames_) return false;
  try {
    // A forward seek renders on from the current position without restarting.
    if ((frame < position_ || !synth_) && !restart()) return false;
    scratch_.resize(kScratchFrames * 2);
    while (position_ < frame) {
      // Renders at most kScratchFrames per step; a failure leaves position_ wherever it stopped.
      if (render(scratch_.data(), std::min(frame - position_, kScratchFrames)) <= 0) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::unique_ptr<Decoder> openMidiDecoder(const std::string& path, OpenError& error,
                                         std::string& errorText) {
  try {
    MappedFile file(path);
    if (!file.ok()) {
      error = OpenError::FileNotFound;
      errorText = "Cannot open \"" + path + "\"";
      return nullptr;
    }
    MidiFileInfo info;
    if (!parseMidiFile(file.data(), file.size(), info)) {
      error = OpenError::Format;
      errorText = "\"" + path + "\" is not a valid MIDI file";
      return nullptr;
    }
    const std::string soundFont = soundFontPath();
    // midiSoundFontAvailable() fills errorText itself, so only the error kind is set here.
    if (!midiSoundFontAvailable(soundFont, errorText)) {
      error = OpenError::Resource;
      return nullptr;
    }
    // The bytes are copied because the mapping ends when `file` leaves this scope.
    std::vector<std::uint8_t> bytes(file.data(), file.data() + file.size());
    auto decoder = std::make_unique<MidiDecoder>(std::move(bytes), info, soundFont);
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
