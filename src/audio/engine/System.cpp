// The public handles: thin forwards to SystemCore, SoundState and Mixer.

#include "audio/engine/Engine.h"
#include "audio/engine/SystemCore.h"

#include <new>
#include <strings.h>

namespace engine {

using detail::Settings;

// ---- System ------------------------------------------------------------------

System::System() : core_(std::make_unique<detail::SystemCore>()) {}
// Releasing here stops the output and decode threads, cancels pending opens and deletes every
// Sound still in the core's set, so Sound pointers taken from this System must not be used
// afterwards.
System::~System() { release(); }

// Building through new inside the try turns a failed allocation of either the System or its core
// into Memory. On any failure `system` is left as it was and the partly built System is destroyed
// on return.
Result System::create(std::unique_ptr<System>& system) {
  try {
    std::unique_ptr<System> created(new System());
    if (!created->core_->eventsReady()) return Result::Memory;  // no descriptor left
    system = std::move(created);
    return Result::Ok;
  } catch (const std::bad_alloc&) {
    return Result::Memory;
  }
}

Result System::getVersion(std::uint32_t& version) const {
  version = kVersion;
  return Result::Ok;
}

Result System::getNumDrivers(int& count) const { return core_->numDrivers(count); }

// The whole driver record is copied and then only its name handed out. For an id outside the list
// the result is BadParameter and `name` keeps its old value.
Result System::getDriverInfo(int id, std::string& name) const {
  detail::DriverInfo info;
  const Result result = core_->driver(id, info);
  if (result == Result::Ok) name = info.name;
  return result;
}

Result System::getDriverCaps(int id, DriverCaps& caps) const {
  detail::DriverInfo info;
  const Result result = core_->driver(id, info);
  if (result == Result::Ok) caps = info.caps;
  return result;
}

// changeSettings takes a plain function pointer, so each setter passes a captureless lambda plus
// the address of a local holding its values. The pointer is only read during the call, and after
// init the change is refused with AlreadyInitialised.
Result System::setOutput(OutputType output) {
  return core_->changeSettings(
      [](Settings& s, const void* a) { s.output = *static_cast<const OutputType*>(a); }, &output);
}

Result System::setSpeakerMode(SpeakerMode mode) {
  return core_->changeSettings(
      [](Settings& s, const void* a) { s.speakerMode = *static_cast<const SpeakerMode*>(a); }, &mode);
}

// Both limits are inclusive: 64 to 16384 frames and 2 to 64 buffers. So (1024, 4) passes, while
// (32, 4) or (1024, 1) return BadParameter without touching the settings. The pair carries both
// values through the one argument pointer.
Result System::setDSPBufferSize(unsigned bufferFrames, int numBuffers) {
  if (bufferFrames < 64 || bufferFrames > 16384 || numBuffers < 2 || numBuffers > 64)
    return Result::BadParameter;
  const std::pair<unsigned, int> values(bufferFrames, numBuffers);
  return core_->changeSettings(
      [](Settings& s, const void* a) {
        const auto* v = static_cast<const std::pair<unsigned, int>*>(a);
        s.bufferFrames = v->first;
        s.buffers = v->second;
      },
      &values);
}

// An outputChannels of 0 is accepted and later means the speaker mode's channel count when the
// output is opened; a rate such as 44100 lies inside the accepted 8000 to 192000.
Result System::setSoftwareFormat(int sampleRate, SampleFormat format, int outputChannels, int inputChannels,
                                 Resampler resampler) {
  if (sampleRate < 8000 || sampleRate > 192000 || outputChannels < 0 || outputChannels > 8 || inputChannels < 0)
    return Result::BadParameter;
  struct Values {
    int rate;
    SampleFormat format;
    int channels;
    Resampler resampler;
  } values{sampleRate, format, outputChannels, resampler};
  return core_->changeSettings(
      [](Settings& s, const void* a) {
        const auto* v = static_cast<const Values*>(a);
        s.sampleRate = v->rate;
        s.sampleFormat = v->format;
        s.outputChannels = v->channels;
        s.resampler = v->resampler;
      },
      &values);
}

Result System::init(int maxChannels) { return core_->init(maxChannels); }
Result System::release() { return core_->release(); }
int System::outputRate() const { return core_->outputRate(); }
int System::eventDescriptor() const { return core_->eventDescriptor(); }
// Events are appended to `events`, which is not cleared first.
void System::takeEvents(std::vector<Event>& events) { core_->takeEvents(events); }

// Allocation failure while pulling mixed frames becomes Memory; without a live output the core
// answers NotInitialised.
Result System::render(unsigned frames, std::vector<float>* mixed) {
  try {
    return core_->render(frames, mixed);
  } catch (const std::bad_alloc&) {
    return Result::Memory;
  }
}

Result System::createStream(const std::string& path, std::uint32_t modeFlags, Sound*& sound) {
  return createStream(path, modeFlags, SoundRange(), sound);
}

Result System::createStream(const std::string& path, std::uint32_t modeFlags, SoundHandle& sound) {
  return createStream(path, modeFlags, SoundRange(), sound);
}

Result System::createStream(const std::string& path, std::uint32_t modeFlags, const SoundRange& range,
                            Sound*& sound) {
  try {
    return core_->createStream(path, modeFlags, range, sound);
  } catch (const std::bad_alloc&) {
    sound = nullptr;
    return Result::Memory;
  }
}

// The core clears its pointer on entry and sets it only on success, so on failure `opened` is null
// and reset empties the handle.
Result System::createStream(const std::string& path, std::uint32_t modeFlags, const SoundRange& range,
                            SoundHandle& sound) {
  Sound* opened = nullptr;
  const Result result = createStream(path, modeFlags, range, opened);
  sound.reset(opened);
  return result;
}

Result System::playSound(Sound* sound, bool paused, Channel& channel) {
  try {
    return core_->play(sound, paused, channel);
  } catch (const std::bad_alloc&) {
    return Result::Memory;
  }
}

// ---- Sound -------------------------------------------------------------------

Sound::Sound(detail::SystemCore* core, std::shared_ptr<detail::SoundState> state)
    : core_(core), state_(std::move(state)) {}

// Cancelling makes a non-blocking open still queued or running end at its next check, and the open
// worker calls back only for opens not cancelled, so it never reports on this handle once it is
// gone.
Sound::~Sound() { state_->cancel(); }

// Going through the core removes the handle from its set and stops any voice playing its state
// before the object is deleted.
Result Sound::release() { return core_->releaseSound(this); }

Result Sound::getOpenState(OpenState& state) const {
  state = state_->openState();
  // Loading and Ready both return Ok with the state filled in; only Error returns the stored
  // failure.
  return state == OpenState::Error ? state_->failure() : Result::Ok;
}

namespace {
// Ok when the sound's facts can be read, else why not.
Result readiness(const detail::SoundState& state) {
  switch (state.openState()) {
    case OpenState::Ready: return Result::Ok;
    case OpenState::Loading: return Result::NotReady;
    case OpenState::Error: return state.failure();
  }
  // Reached only for a value outside the three named states.
  return Result::Internal;
}
}  // namespace

Result Sound::getLength(std::uint32_t& ms) const {
  ms = 0;
  Result result = readiness(*state_);
  if (result != Result::Ok) return result;
  std::int64_t length = 0;
  try {
    result = state_->lengthMs(length);
  } catch (const std::bad_alloc&) {
    return Result::Memory;
  }
  // Lengths that do not fit in 32 bits saturate: 5,000,000,000 ms comes back as 4294967295.
  if (result == Result::Ok) ms = length > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(length);
  return result;
}

Result Sound::getType(SoundType& type) const {
  type = SoundType::Unknown;
  const Result result = readiness(*state_);
  if (result == Result::Ok) type = state_->type();
  return result;
}

Result Sound::getName(std::string& name) const {
  const Result result = readiness(*state_);
  if (result != Result::Ok) return result;
  try {
    name = state_->name();
  } catch (const std::bad_alloc&) {
    return Result::Memory;
  }
  return Result::Ok;
}

Result Sound::getNumTags(int& count) const {
  count = 0;
  const Result result = readiness(*state_);
  if (result == Result::Ok) count = static_cast<int>(state_->tags().size());
  return result;
}

Result Sound::getTag(const char* name, int index, TagRecord& tag) const {
  const Result result = readiness(*state_);
  if (result != Result::Ok) return result;
  if (index < 0) return Result::BadParameter;
  // Vorbis comment field names are case-insensitive by the format's own rules.
  const SoundType type = state_->type();
  const bool anyCase = type == SoundType::Flac || type == SoundType::OggVorbis || type == SoundType::Opus ||
                       type == SoundType::OggFlac;
  // A null name matches every tag, so index then counts over all of them; otherwise it counts only
  // the matching ones, and an index past the last match gives TagNotFound.
  int seen = 0;
  for (const TagRecord& record : state_->tags()) {
    // With tags ARTIST, TITLE, ARTIST, a lookup of "artist" at index 1 returns the third record in
    // a FLAC, Ogg Vorbis, Opus or Ogg FLAC sound, but finds nothing in other types, where the
    // comparison is exact.
    if (name && !(anyCase ? strcasecmp(record.name.c_str(), name) == 0 : record.name == name)) continue;
    if (seen++ == index) {
      tag = record;
      return Result::Ok;
    }
  }
  return Result::TagNotFound;
}

// ---- Channel -----------------------------------------------------------------

Result Channel::isPlaying(bool& playing) const {
  playing = false;
  // Each Channel call forwards the voice and the generation captured when play succeeded to the
  // voice's owner. A default Channel, as left by a failed play, has no voice and answers
  // InvalidHandle. Output arguments are zeroed first so a failure leaves no stale value.
  return voice_ ? voice_->owner->isPlaying(voice_, generation_, playing) : Result::InvalidHandle;
}
Result Channel::getPaused(bool& paused) const {
  paused = false;
  return voice_ ? voice_->owner->getPaused(voice_, generation_, paused) : Result::InvalidHandle;
}
Result Channel::setPaused(bool paused) const {
  return voice_ ? voice_->owner->setPaused(voice_, generation_, paused) : Result::InvalidHandle;
}
Result Channel::getPosition(std::uint32_t& ms) const {
  ms = 0;
  return voice_ ? voice_->owner->getPosition(voice_, generation_, ms) : Result::InvalidHandle;
}
Result Channel::setPosition(std::uint32_t ms) const {
  return voice_ ? voice_->owner->setPosition(voice_, generation_, ms) : Result::InvalidHandle;
}
Result Channel::setVolume(float volume) const {
  return voice_ ? voice_->owner->setVolume(voice_, generation_, volume) : Result::InvalidHandle;
}
Result Channel::setMarker(std::uint32_t ms) const {
  return voice_ ? voice_->owner->setMarker(voice_, generation_, ms) : Result::InvalidHandle;
}

Result Channel::fadeTo(float volume, std::uint32_t ms, bool stopAtEnd) const {
  return voice_ ? voice_->owner->fadeTo(voice_, generation_, volume, ms, stopAtEnd) : Result::InvalidHandle;
}
Result Channel::getVolume(float& volume) const {
  return voice_ ? voice_->owner->getVolume(voice_, generation_, volume) : Result::InvalidHandle;
}
Result Channel::stop() const {
  return voice_ ? voice_->owner->stop(voice_, generation_) : Result::InvalidHandle;
}
Result Channel::setNext(Sound* sound) const {
  if (!voice_) return Result::InvalidHandle;
  if (!sound) return Result::BadParameter;
  try {
    // The VoiceSound carries a shared reference to the sound's state alongside the raw handle. A
    // null sound is rejected only after the handle check, so a dead channel reports InvalidHandle
    // first.
    return voice_->owner->setNext(voice_, generation_, detail::VoiceSound{sound->state_, sound});
  } catch (const std::bad_alloc&) {
    return Result::Memory;
  }
}
Result Channel::clearNext() const {
  return voice_ ? voice_->owner->clearNext(voice_, generation_) : Result::InvalidHandle;
}
Result Channel::getSound(Sound*& sound, std::uint32_t* ms) const {
  sound = nullptr;
  if (ms) *ms = 0;
  return voice_ ? voice_->owner->getSound(voice_, generation_, sound, ms) : Result::InvalidHandle;
}

}  // namespace engine
