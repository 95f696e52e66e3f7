#pragma once
// The bus side of MprisService: the two interfaces' vtables, which check a
// peer's arguments and call the service, and the signals. A peer is outside
// input: every value it sends is checked for type (by sd-bus, against the
// declared signatures) and for range (here) before the player sees it.
//
// Thread contract: GUI thread only, like the service.

#include "mpris/SdBus.h"

#include <string>
#include <vector>

class MprisService;

namespace mpris_interface {

inline constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
inline constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

/// Adds both interfaces at MprisService::kObjectPath on the service's bus;
/// a negative errno when that fails.
int serve(MprisService& service, sdbus::Slot& rootSlot, sdbus::Slot& playerSlot);

/// The answer to the bus name request: a refusal is logged.
int onNameReply(sd_bus_message* reply, void* service, sd_bus_error* error);

/// Sends PropertiesChanged for the Player interface's properties `names`,
/// with their values now.
void emitPlayerChanges(MprisService& service, const std::vector<std::string>& names);

}  // namespace mpris_interface
