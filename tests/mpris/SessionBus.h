#pragma once
// A private session bus for a test, and a peer on it that talks to the
// player the way a sound menu does: method calls, property reads and
// writes, and the signals it receives. The peer's calls are asynchronous
// and wait by running the toolkit's event loop, because the player answers
// from that same loop in the test's process.

#include "mpris/SdBus.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace FX {
class FXApp;
}

namespace mpris_test {

/// `dbus-daemon --session --nofork` started at construction and killed at
/// destruction; DBUS_SESSION_BUS_ADDRESS points at it meanwhile, so nothing
/// in the test reaches the user's own session bus.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  int pid_ = -1;
  std::string address_;
};

/// A value read from the bus, as text: strings and object paths as they
/// are, numbers in decimal, booleans "true"/"false", arrays of strings
/// joined with "|".
using Value = std::string;
using Metadata = std::map<std::string, Value>;

/// One peer connection.
class Peer {
 public:
  static constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
  static constexpr const char* kRoot = "org.mpris.MediaPlayer2";

  explicit Peer(FX::FXApp& app);

  /// Calls `member` of `interface` on the player with `types` and the
  /// arguments. True when it answered without error; otherwise `error`
  /// holds the error's name.
  bool call(const char* interface, const char* member, std::string* error = nullptr);
  bool callWithInt64(const char* member, std::int64_t value, std::string* error = nullptr);
  bool callWithString(const char* member, const std::string& value, std::string* error = nullptr);
  bool setPosition(const std::string& track, std::int64_t positionUs);

  /// A property's value as text; "" with `ok` false when it could not be read.
  Value get(const char* interface, const char* name, bool* ok = nullptr);
  Metadata metadata();
  /// Sets a property from a value of D-Bus type `type` ("d", "b", "s").
  bool set(const char* name, const char* type, const void* value, std::string* error = nullptr);

  /// Waits (running the event loop) until the player's name has an owner.
  bool waitForPlayer();

  /// Runs the event loop until `count` of the player's property changes
  /// named `property` arrived in all, or 10 s passed.
  bool waitForChange(const std::string& property, int count = 1);
  /// Runs the event loop until a change of `property` to `value` arrived,
  /// or 10 s passed.
  bool waitForValue(const std::string& property, const Value& value);
  /// The values announced so far for `property`, oldest first.
  std::vector<Value> changes(const std::string& property) const;
  /// Positions of the Seeked signals so far.
  const std::vector<std::int64_t>& seeks() const { return seeks_; }
  bool waitForSeeks(std::size_t count);
  /// Forgets the signals received so far.
  void clearSignals();
  /// Runs the event loop for a while, handling what arrives.
  void drain(int ms = 600);

 private:
  bool callMessage(sdbus::Message& call, sdbus::Message* reply, std::string* error);
  void process();
  static int onSignal(sd_bus_message* message, void* self, sd_bus_error*);

  FX::FXApp* app_;
  sdbus::Connection bus_;
  sdbus::Slot propertiesMatch_;
  sdbus::Slot seekedMatch_;
  std::vector<std::pair<std::string, Value>> changes_;
  std::vector<std::int64_t> seeks_;
};

/// Reads one variant's contents (the message positioned at it) as text.
Value readVariant(sd_bus_message* message);

}  // namespace mpris_test
