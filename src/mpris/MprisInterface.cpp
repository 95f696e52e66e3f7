/*
 * Publishes the player on the session bus as an MPRIS media player. Two sd-bus vtables are
 * registered by serve on MprisService::kObjectPath, with the service as userdata. The root vtable
 * has Raise, Quit and constant facts. The player vtable has the transport methods and the readable
 * and writable player properties. Every callback reaches the player through serviceOf and runs
 * inside guarded, so an exception becomes a bus error. After a change, most handlers call
 * announceChanges. onNameReply logs the answer to the bus-name request, and emitPlayerChanges
 * sends PropertiesChanged for named player properties.
 */
#include "mpris/MprisInterface.h"

#include "base/Log.h"
#include "mpris/MprisService.h"

#include <cerrno>
#include <cstring>
#include <exception>

namespace mpris_interface {

namespace {

const char* const kIdentity = "Tarnwick Audio Player";
const char* const kDesktopEntry = "tarnwick";
// Ends with a null pointer because sd_bus_message_append_strv reads entries until it meets one.
const char* const kUriSchemes[] = {"file", nullptr};
// The final nullptr ends the list for sd_bus_message_append_strv, so a new type must go before it.
const char* const kMimeTypes[] = {
    "audio/mpeg",  "audio/x-mp3",   "audio/flac",   "audio/x-flac",    "audio/ogg",      "audio/x-vorbis+ogg",
    "audio/vorbis", "audio/x-wav",  "audio/wav",    "audio/x-ms-wma",  "audio/midi",     "audio/x-midi",
    "audio/x-mod", "audio/x-xm",    "audio/x-it",   "audio/x-s3m",     "audio/x-mpegurl", "audio/mpegurl",
    "audio/x-opus+ogg", "audio/opus", "audio/mp4", "audio/x-m4a", "audio/aac", "audio/x-ape", "audio/x-wavpack",
    "audio/x-aiff", "audio/aiff", "audio/x-flac+ogg", "application/x-cue",
    nullptr};

// userdata is the MprisService that serve passed with each vtable, so every callback in this file
// reaches the same object.
MprisService& serviceOf(void* userdata) { return *static_cast<MprisService*>(userdata); }

/// Runs `body` (which returns an sd-bus result) so that no exception
/// reaches sd-bus, which is C.
template <typename Body>
int guarded(sd_bus_error* error, Body body) {
  // A body that throws a std::exception is answered with a Failed error carrying e.what().
  // sd_bus_error_set returns a negative errno, so sd-bus sees the callback as failed.
  try {
    return body();
  } catch (const std::exception& e) {
    return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, e.what());
  }
}

// --- org.mpris.MediaPlayer2 --------------------------------------------------

int getConstant(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                sd_bus_error*) {
  // One getter answers the constant properties of both interfaces by comparing the requested name.
  // Anything not matched above falls to the boolean at the end.
  if (std::strcmp(property, "Identity") == 0) return sd_bus_message_append(reply, "s", kIdentity);
  if (std::strcmp(property, "DesktopEntry") == 0) return sd_bus_message_append(reply, "s", kDesktopEntry);
  if (std::strcmp(property, "SupportedUriSchemes") == 0) {
    // The const_cast only satisfies the char** parameter; the function reads the strings.
    return sd_bus_message_append_strv(reply, const_cast<char**>(kUriSchemes));
  }
  if (std::strcmp(property, "SupportedMimeTypes") == 0) {
    return sd_bus_message_append_strv(reply, const_cast<char**>(kMimeTypes));
  }
  if (std::strcmp(property, "MinimumRate") == 0 || std::strcmp(property, "MaximumRate") == 0) {
    // Both rate limits are 1.0, matching setRate, which accepts only 1.0 (and 0 as pause).
    return sd_bus_message_append(reply, "d", 1.0);
  }
  // CanQuit, CanRaise, CanControl are true; HasTrackList is false.
  return sd_bus_message_append(reply, "b", std::strcmp(property, "HasTrackList") != 0);
}

// Replies with an empty method return once the service has acted; a throw from raise() sends a
// Failed error instead of a reply.
int methodRaise(sd_bus_message* call, void* self, sd_bus_error* error) {
  return guarded(error, [&] {
    serviceOf(self).raise();
    return sd_bus_reply_method_return(call, nullptr);
  });
}

int methodQuit(sd_bus_message* call, void* self, sd_bus_error* error) {
  return guarded(error, [&] {
    serviceOf(self).quit();
    return sd_bus_reply_method_return(call, nullptr);
  });
}

// Every property here is flagged CONST, so sd-bus never includes these in PropertiesChanged and
// peers may cache them.
const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", methodRaise, 0),
    SD_BUS_METHOD("Quit", "", "", methodQuit, 0),
    SD_BUS_PROPERTY("CanQuit", "b", getConstant, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", getConstant, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", getConstant, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", getConstant, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("DesktopEntry", "s", getConstant, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", getConstant, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", getConstant, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// --- org.mpris.MediaPlayer2.Player: properties --------------------------------

/// D-Bus strings must be UTF-8; a file name need not be. Bytes that are not
/// part of a valid sequence become '?'.
std::string validUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four; a continuation byte or any other lead gives 0, which is invalid.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    // A sequence cut short by the end of the text is invalid.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
    // Leads C0 and C1 can only encode overlong forms of ASCII.
    if (valid && length == 2) valid = lead >= 0xC2;
    if (valid && length == 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      // E0 followed by a byte below A0 is overlong, and ED followed by A0 or above would encode a
      // surrogate.
      valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
    }
    if (valid && length == 4) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      // F0 followed by a byte below 90 is overlong, F4 followed by 90 or above exceeds U+10FFFF,
      // and leads above F4 are refused.
      valid = lead <= 0xF4 && !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
    }
    if (valid && lead == 0) valid = false;  // no NUL inside a D-Bus string
    if (!valid) {
      // Only one byte is replaced, so the scan resyncs at the next byte and any valid text after
      // it survives.
      out += '?';
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

// An "as" value is sent as a one-element array, so one artist string becomes a list of one; every
// other type carries the single string.
int appendEntry(sd_bus_message* reply, const char* key, const char* type, const std::string& value) {
  if (std::strcmp(type, "as") == 0) return sd_bus_message_append(reply, "{sv}", key, "as", 1, value.c_str());
  return sd_bus_message_append(reply, "{sv}", key, type, value.c_str());
}

int appendMetadata(sd_bus_message* reply, const MprisState& state) {
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  // Without a track the dictionary is still opened and closed, so the reply is an empty a{sv}
  // rather than a malformed message.
  if (r < 0 || !state.hasTrack) return r < 0 ? r : sd_bus_message_close_container(reply);
  const MprisTrack& track = state.track;
  r = appendEntry(reply, "mpris:trackid", "o", trackObjectPath(track.entryId));
  // The length entry is left out when the length is 0 or less, that is, unknown.
  if (r >= 0 && track.lengthUs > 0) r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", track.lengthUs);
  if (r >= 0) r = appendEntry(reply, "xesam:url", "s", pathToFileUri(track.path));
  // The entries hold references into track, which stays alive for the whole function.
  const struct {
    const char* key;
    const char* type;
    const std::string& value;
  } texts[] = {{"xesam:title", "s", track.title},
               {"xesam:artist", "as", track.artist},
               {"xesam:album", "s", track.album},
               {"xesam:genre", "as", track.genre}};
  for (const auto& text : texts) {
    // r is checked before each append, so the first failure skips the rest and is returned after
    // no close. Empty texts are left out.
    if (r >= 0 && !text.value.empty()) r = appendEntry(reply, text.key, text.type, validUtf8(text.value));
  }
  return r < 0 ? r : sd_bus_message_close_container(reply);
}

// A member pointer lets one loop in getPlayerProperty answer all six boolean properties.
struct BoolProperty {
  const char* name;
  bool MprisState::*field;
};
const BoolProperty kBoolProperties[] = {
    {"Shuffle", &MprisState::shuffle},         {"CanGoNext", &MprisState::canGoNext},
    {"CanGoPrevious", &MprisState::canGoPrevious}, {"CanPlay", &MprisState::canPlay},
    {"CanPause", &MprisState::canPause},       {"CanSeek", &MprisState::canSeek},
};

int getPlayerProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* self,
                      sd_bus_error* error) {
  return guarded(error, [&] {
    // Each Get reads one state snapshot and answers from that copy.
    const MprisState state = serviceOf(self).readState();
    if (std::strcmp(property, "PlaybackStatus") == 0) {
      return sd_bus_message_append(reply, "s", state.playbackStatus.c_str());
    }
    if (std::strcmp(property, "LoopStatus") == 0) {
      return sd_bus_message_append(reply, "s", state.repeat ? "Playlist" : "None");
    }
    if (std::strcmp(property, "Rate") == 0) return sd_bus_message_append(reply, "d", 1.0);
    // The player keeps a percentage, and MPRIS wants a fraction: 50 becomes 0.5.
    if (std::strcmp(property, "Volume") == 0) return sd_bus_message_append(reply, "d", state.volumePercent / 100.0);
    if (std::strcmp(property, "Position") == 0) return sd_bus_message_append(reply, "x", state.positionUs);
    if (std::strcmp(property, "Metadata") == 0) return appendMetadata(reply, state);
    for (const BoolProperty& entry : kBoolProperties) {
      // The value is widened to int because the "b" type reads an int from the variadic arguments.
      if (std::strcmp(property, entry.name) == 0) return sd_bus_message_append(reply, "b", int(state.*entry.field));
    }
    // A name that matches none of the checks above gets an UnknownProperty error.
    return sd_bus_error_setf(error, SD_BUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  });
}

int setLoopStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* self,
                  sd_bus_error* error) {
  return guarded(error, [&] {
    const char* loop = nullptr;
    int r = sd_bus_message_read(value, "s", &loop);
    if (r < 0) return r;
    // The player repeats the whole list only; a peer asking to repeat the
    // track gets the list repeated, and is told "Playlist".
    const bool none = std::strcmp(loop, "None") == 0;
    // "Track" is accepted like "Playlist", so a later Get of LoopStatus answers "Playlist". Any
    // other string is refused and nothing changes.
    if (!none && std::strcmp(loop, "Playlist") != 0 && std::strcmp(loop, "Track") != 0) {
      return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "LoopStatus is None, Track or Playlist, not %s",
                               loop);
    }
    serviceOf(self).setRepeat(!none);
    serviceOf(self).announceChanges();
    // A property setter returns 0 on success; sd-bus sends the reply itself.
    return 0;
  });
}

int setShuffle(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* self,
               sd_bus_error* error) {
  return guarded(error, [&] {
    int on = 0;
    int r = sd_bus_message_read(value, "b", &on);
    if (r < 0) return r;
    serviceOf(self).setShuffle(on != 0);
    serviceOf(self).announceChanges();
    return 0;
  });
}

int setVolume(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* self,
              sd_bus_error* error) {
  return guarded(error, [&] {
    double volume = 0;
    int r = sd_bus_message_read(value, "d", &volume);
    if (r < 0) return r;
    int percent = 0;
    // volumeToPercent refusing the value is reported as NaN, and the volume is left unchanged.
    if (!volumeToPercent(volume, percent)) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Volume is NaN");
    serviceOf(self).setVolumePercent(percent);
    serviceOf(self).announceChanges();
    return 0;
  });
}

int setRate(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* self, sd_bus_error* error) {
  return guarded(error, [&] {
    double rate = 0;
    int r = sd_bus_message_read(value, "d", &rate);
    if (r < 0) return r;
    // Only the normal rate exists; 0 means pause, by the interface's rules.
    if (rate == 0.0) {
      // Rate 0 pauses instead of changing the rate.
      serviceOf(self).pause();
      serviceOf(self).announceChanges();
      return 0;
    }
    // Any rate other than 0 or 1.0 is refused. 1.0 is accepted and changes nothing, so nothing is
    // announced.
    if (rate != 1.0) return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "The only rate is 1.0");
    return 0;
  });
}

// --- org.mpris.MediaPlayer2.Player: methods -----------------------------------

/// A method without arguments that does `command` and announces what it
/// changed.
template <void (MprisService::*command)()>
int simpleMethod(sd_bus_message* call, void* self, sd_bus_error* error) {
  // Each instantiation binds one service command; the player vtable uses it for its six
  // argument-free methods.
  return guarded(error, [&] {
    (serviceOf(self).*command)();
    serviceOf(self).announceChanges();
    return sd_bus_reply_method_return(call, nullptr);
  });
}

int methodSeek(sd_bus_message* call, void* self, sd_bus_error* error) {
  return guarded(error, [&] {
    std::int64_t offset = 0;
    int r = sd_bus_message_read(call, "x", &offset);
    if (r < 0) return r;
    // The offset is in microseconds relative to the current position, as the Seek signature "x"
    // carries it; the service does the arithmetic.
    serviceOf(self).seekBy(offset);
    serviceOf(self).announceChanges();
    return sd_bus_reply_method_return(call, nullptr);
  });
}

int methodSetPosition(sd_bus_message* call, void* self, sd_bus_error* error) {
  return guarded(error, [&] {
    const char* track = nullptr;
    std::int64_t position = 0;
    int r = sd_bus_message_read(call, "ox", &track, &position);
    if (r < 0) return r;
    // The track object path goes to the service as it was read, and the service decides whether it
    // names the current track.
    serviceOf(self).setPosition(track, position);
    serviceOf(self).announceChanges();
    return sd_bus_reply_method_return(call, nullptr);
  });
}

int methodOpenUri(sd_bus_message* call, void* self, sd_bus_error* error) {
  return guarded(error, [&] {
    const char* uri = nullptr;
    int r = sd_bus_message_read(call, "s", &uri);
    if (r < 0) return r;
    std::string reason;
    // The service's reason becomes the InvalidArgs message the peer sees, and nothing is
    // announced.
    if (!serviceOf(self).openUri(uri, reason)) {
      return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, reason.c_str());
    }
    serviceOf(self).announceChanges();
    return sd_bus_reply_method_return(call, nullptr);
  });
}

// With this flag, sd-bus includes the property's new value when a change is emitted.
constexpr std::uint64_t kEmits = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

const sd_bus_vtable kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", simpleMethod<&MprisService::next>, 0),
    SD_BUS_METHOD("Previous", "", "", simpleMethod<&MprisService::previous>, 0),
    SD_BUS_METHOD("Pause", "", "", simpleMethod<&MprisService::pause>, 0),
    SD_BUS_METHOD("PlayPause", "", "", simpleMethod<&MprisService::playPause>, 0),
    SD_BUS_METHOD("Stop", "", "", simpleMethod<&MprisService::stop>, 0),
    SD_BUS_METHOD("Play", "", "", simpleMethod<&MprisService::play>, 0),
    SD_BUS_METHOD("Seek", "x", "", methodSeek, 0),
    SD_BUS_METHOD("SetPosition", "ox", "", methodSetPosition, 0),
    SD_BUS_METHOD("OpenUri", "s", "", methodOpenUri, 0),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", getPlayerProperty, 0, kEmits),
    SD_BUS_WRITABLE_PROPERTY("LoopStatus", "s", getPlayerProperty, setLoopStatus, 0, kEmits),
    SD_BUS_WRITABLE_PROPERTY("Rate", "d", getPlayerProperty, setRate, 0, kEmits),
    SD_BUS_WRITABLE_PROPERTY("Shuffle", "b", getPlayerProperty, setShuffle, 0, kEmits),
    SD_BUS_PROPERTY("Metadata", "a{sv}", getPlayerProperty, 0, kEmits),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", getPlayerProperty, setVolume, 0, kEmits),
    // Peers learn of position jumps from Seeked; the rest they work out.
    SD_BUS_PROPERTY("Position", "x", getPlayerProperty, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", getConstant, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", getConstant, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoNext", "b", getPlayerProperty, 0, kEmits),
    SD_BUS_PROPERTY("CanGoPrevious", "b", getPlayerProperty, 0, kEmits),
    SD_BUS_PROPERTY("CanPlay", "b", getPlayerProperty, 0, kEmits),
    SD_BUS_PROPERTY("CanPause", "b", getPlayerProperty, 0, kEmits),
    SD_BUS_PROPERTY("CanSeek", "b", getPlayerProperty, 0, kEmits),
    SD_BUS_PROPERTY("CanControl", "b", getConstant, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

}  // namespace

// Registers both interfaces on one object path, and each slot owns its registration. If the root
// fails, the player is not tried. A negative errno is returned either way.
int serve(MprisService& service, sdbus::Slot& rootSlot, sdbus::Slot& playerSlot) {
  int r = sd_bus_add_object_vtable(service.bus(), rootSlot.out(), MprisService::kObjectPath, kRootInterface,
                                   kRootVtable, &service);
  if (r < 0) return r;
  return sd_bus_add_object_vtable(service.bus(), playerSlot.out(), MprisService::kObjectPath, kPlayerInterface,
                                  kPlayerVtable, &service);
}

// The asynchronous reply to the bus-name request. Every outcome is logged and never fails the
// callback, so the player runs on without media controls.
int onNameReply(sd_bus_message* reply, void*, sd_bus_error*) {
  const sd_bus_error* error = sd_bus_message_get_error(reply);
  if (error) {
    logMessage("Media controls are off: the bus name %s was refused (%s).\n", MprisService::kBusName,
               error->message ? error->message : error->name);
    return 0;
  }
  std::uint32_t answer = 0;
  // 1: we own the name now; anything else: another player has it.
  if (sd_bus_message_read(reply, "u", &answer) >= 0 && answer != 1) {
    // If the answer cannot be read, nothing is logged.
    logMessage("Media controls are off: another program has the bus name %s.\n", MprisService::kBusName);
  }
  return 0;
}

// Builds the null-terminated list sd-bus needs. The pointers come from names, which outlives the
// call, and the emit result is not checked.
void emitPlayerChanges(MprisService& service, const std::vector<std::string>& names) {
  std::vector<char*> list;
  for (const std::string& name : names) list.push_back(const_cast<char*>(name.c_str()));
  list.push_back(nullptr);
  sd_bus_emit_properties_changed_strv(service.bus(), MprisService::kObjectPath, kPlayerInterface, list.data());
}

}  // namespace mpris_interface
