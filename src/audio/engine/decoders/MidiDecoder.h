#pragma once
// MIDI files rendered by FluidSynth with the General MIDI SoundFont.
//
// Length and title come from our own reading of the file, so opening is cheap:
// the synth is made on the first decode() or seek(). The song lasts until its
// last event plus a release tail of kReleaseTailMs, so notes still sounding
// at the end fade out instead of being cut; lengthMs() includes the tail and
// decode() delivers exactly that many frames.
//
// Seeking lands on the exact frame. Within kExactSeekMs ahead of the current
// position, or of the start, the decoder renders and drops up to the target,
// so the output equals an uninterrupted decode. Rendering can be slow (a
// dense file renders only a few times faster than real time), so a longer
// jump starts a fresh synth, has the player skip to the tick kLeadMs before
// the target (controllers and programs are applied, notes are not) and
// renders the lead-in: notes that begin in the lead-in sound as they should,
// notes held from before it stay silent. One thread at a time per decoder,
// as Decoder.h says.

#include "audio/engine/decoders/Decoder.h"
#include "audio/engine/lib/FluidPlayer.h"
#include "audio/engine/lib/FluidSettings.h"
#include "audio/engine/lib/FluidSynth.h"
#include "audio/engine/decoders/MidiFileParser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class MidiDecoder final : public Decoder {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kReleaseTailMs = 500;
  static constexpr int kExactSeekMs = 5000;
  static constexpr int kLeadMs = 2000;

  /// `file` holds the MIDI file as midiForPlayer() gives it, `info` what
  /// parseMidiFile() found in it; `soundFont` is the SoundFont's path.
  MidiDecoder(std::vector<std::uint8_t> file, const MidiFileInfo& info, std::string soundFont);

  int sampleRate() const override { return kSampleRate; }
  long decode(float* out, long maxFrames) override;
  bool seek(std::int64_t frame) override;
  std::int64_t lengthMs() const override { return lengthMs_; }
  std::string title() const override { return title_; }

 private:
  /// Fresh settings, synth and player at frame 0. False when FluidSynth fails.
  bool restart();
  /// Renders up to `frames` frames into `out` (interleaved stereo).
  long render(float* out, std::int64_t frames);
  /// Right after restart(): has the player skip to the last tick at or
  /// before `frame`; position_ becomes that tick's frame.
  bool skipTo(std::int64_t frame);
  /// Renders and discards frames up to `frame`.
  bool dropTo(std::int64_t frame);

  std::vector<std::uint8_t> file_;
  std::string soundFont_;
  std::string title_;
  MidiTempoMap tempoMap_;
  std::int64_t totalFrames_;
  std::int64_t lengthMs_;
  std::int64_t position_ = 0;  // frame the next decode() starts at
  // Destroyed in reverse order: the player before its synth, the synth
  // before its settings.
  FluidSettings settings_;
  FluidSynth synth_;
  FluidPlayer player_;
  std::vector<float> scratch_;  // seek() renders into it
};

}  // namespace engine
