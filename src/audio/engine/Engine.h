#pragma once
// The audio engine: one System per process opens Sounds from files and plays
// them on Channels, mixing every playing channel into one output (an SDL2
// device, a silent real-time output, a WAV file for tests, or a driven
// output that mixes only when its caller asks).
//
// Threads: every operation of System, Sound and Channel may be called from
// any thread (the GUI thread and the library scanner's thread at the same
// time). Decoding for playback runs on an engine thread ahead of the output;
// non-blocking opens run on an engine worker thread. The output callback
// never blocks on a decoder, takes a lock or allocates.
//
// Events: what the engine's own threads learn (a channel ended, a queued
// sound took over, an open finished) waits as an Event until the user takes
// it (System::takeEvents), and an eventfd (System::eventDescriptor) is
// readable meanwhile, for the user's event loop to watch; nothing needs
// polling.
//
// Handles: a Sound* is valid from a successful createStream until its
// release() or the system's release(). A Channel is a small value handle; it
// turns invalid (Result::InvalidHandle) once it was stopped or its slot was
// reused by a later playSound, and must not be used after the system's
// release().
//
// Environment (for tests only):
//   TARNWICK_AUDIO_OUTPUT=none          silent real-time output, whatever the program chose
//   TARNWICK_AUDIO_OUTPUT=wav:PATH      write exactly what the mixer produced to PATH (real time)
//   TARNWICK_AUDIO_OUTPUT=driven        the driven output (OutputType::Driven), whatever the
//                                       program chose: nothing plays until System::render()
//   TARNWICK_AUDIO_OUTPUT=pulse         the sound server's stream only (init fails without one)
//   TARNWICK_AUDIO_OUTPUT=sdl           the SDL2 device only, never the sound server's stream
//   TARNWICK_AUDIO_FAKE_DRIVERS=LIST    the driver list to report instead of SDL's, entries
//                                       separated by ';', each "NAME[|emulated][|MODE]"
//                                       (MODE as in speakerModeName, default "stereo");
//                                       an empty value means no driver at all
//   TARNWICK_AUDIO_FAIL_SPEAKERMODE=MODE init() fails with Result::OutputCreateBuffer while
//                                       this speaker mode is set (e.g. "5.1")

#include "audio/engine/base/Result.h"
#include "audio/engine/base/SampleFormat.h"
#include "audio/engine/base/SoundType.h"
#include "audio/tags/TagRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// The engine's version, 0xMMmmpp (major, minor, patch in hex digit pairs).
constexpr std::uint32_t kVersion = 0x010300;
/// The oldest engine version the player accepts at start-up.
constexpr std::uint32_t kMinimumVersion = 0x010000;

/// The text for a result code, "Unknown error." for a number beyond the table.
const char* resultText(int code);
inline const char* resultText(Result r) { return resultText(static_cast<int>(r)); }

/// Flags for System::createStream, combined with |.
namespace mode {
constexpr std::uint32_t Default = 0;
constexpr std::uint32_t LoopOff = 1u << 0;       // play once (the only playback the engine has)
constexpr std::uint32_t TwoD = 1u << 1;          // no positional audio (the only kind)
constexpr std::uint32_t Software = 1u << 2;      // mixed in software (all sounds are)
constexpr std::uint32_t Hardware = 1u << 3;      // accepted for compatibility; mixed in software
constexpr std::uint32_t Stream = 1u << 4;        // decode while playing (all sounds do)
constexpr std::uint32_t OpenOnly = 1u << 5;      // recognise and read tags; no decoder until needed
constexpr std::uint32_t AccurateTime = 1u << 6;  // getLength() is exact, not an estimate
constexpr std::uint32_t NonBlocking = 1u << 7;   // open on a worker thread; Event::Kind::OpenFinished then
}  // namespace mode

enum class OpenState { Ready = 0, Loading = 1, Error = 2 };

/// A part of a file to open as a sound of its own (one track of a disc
/// image), in CD frames (1/75 s). The sound's first sample is the file's
/// sample at startSectors x rate / 75 (exact at 44.1, 48, 88.2, 96 and
/// 192 kHz, rounded to the nearest sample at other rates), its last the one
/// before endSectors x rate / 75, or the file's last.
struct SoundRange { std::uint64_t startSectors = 0; std::uint64_t endSectors = 0; };  // CD frames (1/75 s); endSectors 0: to the file's end

enum class OutputType {
  AutoDetect,  // the SDL2 device, or silence when there is no driver
  NoSound,     // silent, in real time
  Driven,      // no output thread: nothing plays until System::render() asks for the mix
};

enum class SpeakerMode { Mono, Stereo, Quad, Surround, FivePointOne, SevenPointOne };
/// "mono", "stereo", "quad", "surround", "5.1", "7.1".
const char* speakerModeName(SpeakerMode mode);
int speakerModeChannels(SpeakerMode mode);

/// How sounds are resampled to the output rate.
enum class Resampler {
  Default,  // band-limited sinc (FFmpeg's default), best quality
  Linear,   // short two-tap filter: cheaper, duller highs
};

struct DriverCaps {
  bool hardwareEmulated = false;  // the device is emulated in software (needs larger buffers)
  SpeakerMode speakerMode = SpeakerMode::Stereo;  // the mode the user configured for the device
};

class System;
class Sound;

namespace detail {
class Voice;
class SoundState;
class SystemCore;
}  // namespace detail

/// No marker: Channel::setMarker's value that clears it.
constexpr std::uint32_t kNoMarker = 0xFFFFFFFFu;

/// A playing (or paused, or ended) sound. A value handle; default is null.
/// Once its sound has ended the channel only answers questions (not
/// playing, position = length) and stop(); setPaused and setPosition give
/// Result::InvalidHandle, as for a stopped channel.
///
/// Gapless joins: a second sound queued with setNext() starts on the same
/// channel at the exact sample after the last one of the playing sound (the
/// engine decodes it ahead, resampled like any other). From the moment the
/// listener reaches it, the channel reports that sound: getSound() returns
/// it, getPosition() counts from its beginning and stops at its length.
class Channel {
 public:
  Channel() = default;
  explicit operator bool() const { return voice_ != nullptr; }

  /// True while started and not stopped or ended; a paused channel plays.
  Result isPlaying(bool& playing) const;
  Result getPaused(bool& paused) const;
  Result setPaused(bool paused) const;
  /// What the listener has heard so far, in ms from the sound's start.
  Result getPosition(std::uint32_t& ms) const;
  /// Jumps to `ms` (clamped to the length); the next sample heard is the
  /// sound's sample at that time.
  Result setPosition(std::uint32_t ms) const;
  /// 0.0 (silent) to 1.0 (as decoded), linear; values outside are clamped.
  /// Reached over a ramp of 5 ms of output, sample by sample, so that a step
  /// of volume never clicks; at once while nothing of the channel was heard
  /// yet (a channel started paused, say). Ends a fade in progress, and its
  /// stop. Accepted on an ended channel, where it changes nothing heard.
  Result setVolume(float volume) const;
  /// What the latest setVolume or fadeTo asked for (1.0 after playSound),
  /// not where a ramp stands now.
  Result getVolume(float& volume) const;
  /// Moves the volume linearly, sample by sample of output, from the level
  /// heard now to `volume` (clamped like setVolume's) over `ms` of output
  /// time (0 jumps, at once). Paused output time does not count: on a
  /// paused channel the fade, and its stop, wait for the unpause. A later
  /// setVolume or fadeTo starts from wherever the ramp stands (a fade asked
  /// for right after a setVolume, before the output took either, starts
  /// from the setVolume's level). With `stopAtEnd` the channel stops itself
  /// once the ramp is done (or its sound ends first) and ChannelEnded is
  /// reported; a queued sound is not played then. A stopped channel is
  /// ended: it answers questions, and its position is where it stopped.
  Result fadeTo(float volume, std::uint32_t ms, bool stopAtEnd = false) const;
  /// Stops at once and frees the channel; the handle turns invalid.
  Result stop() const;
  /// Asks for one MarkerReached event once the listener's position in the
  /// sound heard now is at or after `ms` (at once when it already is).
  /// Replaces an earlier marker; kNoMarker clears it. A jump (setPosition)
  /// or a move on to a queued sound clears it too: set it again afterwards.
  Result setMarker(std::uint32_t ms) const;

  /// Queues `sound` to follow the channel's sound without a gap. The sound
  /// may still be opening (mode::NonBlocking): never blocks on it. If it is
  /// still opening when the channel's sound ends, the channel plays silence
  /// until it is ready; if its open fails, the channel ends as if nothing
  /// were queued. Result::NotReady while an earlier queued sound is queued
  /// or not yet heard; Result::InvalidHandle once the channel ended; the
  /// open's failure for a sound that failed to open. Seeking and pausing keep
  /// the queued sound; releasing it drops it.
  Result setNext(Sound* sound) const;
  /// Drops the queued sound, if any. When the engine had already decoded
  /// into it (the last half second or so of the playing sound), the playing
  /// sound is decoded again from where the listener is.
  Result clearNext() const;
  /// The sound the listener hears now (the one played, or a queued one once
  /// reached) and, when `ms` is given, the position in it, read together.
  Result getSound(Sound*& sound, std::uint32_t* ms = nullptr) const;

  /// Same voice and generation: the same channel, even once stopped.
  bool operator==(const Channel& other) const {
    return voice_ == other.voice_ && generation_ == other.generation_;
  }
  bool operator!=(const Channel& other) const { return !(*this == other); }

 private:
  friend class detail::SystemCore;
  Channel(detail::Voice* voice, std::uint32_t generation) : voice_(voice), generation_(generation) {}
  detail::Voice* voice_ = nullptr;
  std::uint32_t generation_ = 0;
};

/// What the engine tells its user, through System::eventDescriptor() and
/// System::takeEvents().
///
/// ChannelEnded and NextStarted are raised by the output as it mixes the
/// moment the listener reaches (within one mixing block; getPosition then
/// agrees), for every kind of output. A paused channel does not end; a
/// channel stopped by stop(), by a later playSound of its sound or by its
/// sound's release() reports nothing.
struct Event {
  enum class Kind {
    ChannelEnded,  // the listener heard the last sample of the channel's sound (nothing queued after
                   // it, or its queued sound failed to open), or a fadeTo(..., stopAtEnd=true) reached its
                   // end and stopped the channel
    NextStarted,   // the listener reached the sound queued with setNext(): the channel now reports it
    OpenFinished,  // a non-blocking open finished (ready or failed: ask getOpenState); not raised for a
                   // sound released before its open finished
    MarkerReached, // the listener reached the channel's marker (setMarker)
  };
  Kind kind;
  Channel channel;         // ChannelEnded, NextStarted, MarkerReached; null for OpenFinished
  Sound* sound = nullptr;  // ChannelEnded: the sound that ended; NextStarted: the sound now heard;
                           // OpenFinished: the sound. Only to compare with: it may have been released
                           // before the event is taken (and another sound made at its address).
};

/// An opened audio file.
class Sound {
 public:
  /// Ready, Loading (non-blocking open still running) or Error; the result
  /// names the failure in the Error state, Ok otherwise.
  Result getOpenState(OpenState& state) const;
  /// Length in ms: exact with mode::AccurateTime, otherwise a fast estimate.
  /// Result::NotReady while loading.
  Result getLength(std::uint32_t& ms) const;
  Result getType(SoundType& type) const;
  /// The embedded title of a module or MIDI file, else the file name with
  /// its extension.
  Result getName(std::string& name) const;
  Result getNumTags(int& count) const;
  /// The `index`-th tag called `name`, or with a null name the `index`-th
  /// tag of all. Names are compared exactly, except Vorbis comment names
  /// (FLAC, Ogg), which match in any letter case. Result::TagNotFound when
  /// there is none.
  Result getTag(const char* name, int index, TagRecord& tag) const;
  /// Stops its channel and frees the sound; the handle is gone afterwards.
  /// Does not wait for a non-blocking open still running.
  Result release();

  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

 private:
  friend class detail::SystemCore;
  friend class Channel;
  Sound(detail::SystemCore* core, std::shared_ptr<detail::SoundState> state);
  ~Sound();
  detail::SystemCore* core_;
  std::shared_ptr<detail::SoundState> state_;
};

/// Releases a Sound; the deleter of SoundHandle.
struct SoundRelease {
  void operator()(Sound* sound) const noexcept { sound->release(); }
};
/// The one owner of an open Sound: released when reset or destroyed. Like a
/// Sound*, it must be reset before the system's release().
using SoundHandle = std::unique_ptr<Sound, SoundRelease>;

class System {
 public:
  /// Creates the process's system object (not yet initialised).
  static Result create(std::unique_ptr<System>& system);
  ~System();  // release()s

  Result getVersion(std::uint32_t& version) const;

  /// Output devices (SDL2 playback devices, or the fake list for tests).
  Result getNumDrivers(int& count) const;
  Result getDriverInfo(int id, std::string& name) const;
  Result getDriverCaps(int id, DriverCaps& caps) const;

  // Settings taken by init(); Result::AlreadyInitialised afterwards.
  Result setOutput(OutputType output);
  Result setSpeakerMode(SpeakerMode mode);
  /// Mixing block size in frames and the number of blocks the device queues.
  Result setDSPBufferSize(unsigned bufferFrames, int numBuffers);
  /// Output rate and sample format; channel counts 0 mean "from the speaker mode".
  Result setSoftwareFormat(int sampleRate, SampleFormat format, int outputChannels,
                           int inputChannels, Resampler resampler);

  /// Opens the output and starts the mixer with `maxChannels` channels.
  /// Result::OutputCreateBuffer when the output cannot serve the speaker mode
  /// (the settings stay; set another mode and call init() again).
  Result init(int maxChannels);
  /// Stops every channel and the output, frees every sound. Idempotent.
  Result release();

  /// Opens a file (see mode::). On failure `sound` is null; with
  /// mode::NonBlocking the sound is returned at once and a failure shows in
  /// its open state.
  Result createStream(const std::string& path, std::uint32_t modeFlags, Sound*& sound);
  /// The same, handing the sound to its owner (empty on failure).
  Result createStream(const std::string& path, std::uint32_t modeFlags, SoundHandle& sound);
  /// Opens the part `range` of a file as if it were the whole file: its
  /// length, channel positions and markers, setNext joins and end events all
  /// count within the range, and two ranges of one file that meet, joined
  /// with setNext, play the file's samples unbroken. The range is checked
  /// at open, even with mode::OpenOnly: Result::FileBad when it starts at or
  /// past the file's end, Result::BadParameter when its end is not after its
  /// start. Tags are the whole file's.
  Result createStream(const std::string& path, std::uint32_t modeFlags, const SoundRange& range, Sound*& sound);
  Result createStream(const std::string& path, std::uint32_t modeFlags, const SoundRange& range,
                      SoundHandle& sound);
  /// Starts `sound` from its beginning on a free channel. A sound plays on
  /// one channel at a time: playing it again stops its previous channel.
  Result playSound(Sound* sound, bool paused, Channel& channel);

  /// Output frames per second after init() (0 before).
  int outputRate() const;

  /// A descriptor (eventfd) that is readable while events wait to be taken
  /// (it may be readable once more with nothing waiting); valid from
  /// create() until the System is destroyed. Meant for an event loop's
  /// watch (poll, FXApp::addInput); only takeEvents() reads it.
  int eventDescriptor() const;
  /// Appends the waiting events to `events`, oldest first, and clears the
  /// descriptor's readiness. Any thread; callers take turns. The output queues ChannelEnded and NextStarted
  /// in a fixed-size lock-free queue (512 events); should that fill up
  /// because nobody takes events, the output marks the voice instead and
  /// this call reads the marked voices, so no such event is lost: a
  /// channel's marked events come after the queued ones, a NextStarted for
  /// the sound heard at that time (one for several joins in between) and
  /// then its ChannelEnded. Events waiting at release() are dropped.
  void takeEvents(std::vector<Event>& events);
  /// Driven output only (OutputType::Driven): mixes the next `frames`
  /// frames on the caller's thread and appends them (interleaved stereo
  /// float at outputRate()) to `mixed` when it is not null. Waits, as a
  /// device never would, until every playing voice's ring holds what those
  /// frames need (or its decoder finished, or its queued sound's open
  /// finished), so a driven run never underruns and gives the same samples
  /// every time; commands given between two calls take effect at the start
  /// of the second. Calls from several threads take turns; release() ends a
  /// call that waits. Result::Unsupported with any other output,
  /// Result::NotInitialised before init() and after release().
  Result render(unsigned frames, std::vector<float>* mixed);

  System(const System&) = delete;
  System& operator=(const System&) = delete;

 private:
  System();
  std::unique_ptr<detail::SystemCore> core_;
};

}  // namespace engine
