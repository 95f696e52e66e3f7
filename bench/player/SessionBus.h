#pragma once
// A D-Bus session bus of the benchmark's own (`dbus-daemon --session` on a
// socket in a folder of the benchmark, never the user's bus), and a client
// on it that talks to the player's media controls as a desktop's sound
// menu would. Main thread only.

#include "mpris/SdBus.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

class PrivateSessionBus {
 public:
  /// Starts the daemon with its socket in `folder` (created beforehand) and
  /// waits up to 10 s until it takes a connection; see ok() and failure().
  explicit PrivateSessionBus(const std::string& folder);
  /// Stops the daemon.
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& failure() const { return failure_; }
  const std::string& address() const { return address_; }
  /// What a client's environment needs to use this bus as its session bus.
  std::vector<std::string> clientEnvironment() const { return {"DBUS_SESSION_BUS_ADDRESS=" + address_}; }

 private:
  std::string address_, failure_;
  pid_t pid_ = -1;
};

/// The player's media controls (org.mpris.MediaPlayer2.tarnwick) seen from
/// a connection of the benchmark's own.
class MediaControls {
 public:
  /// Connects to the bus at `address`; see ok().
  explicit MediaControls(const std::string& address);
  bool ok() const { return static_cast<bool>(bus_); }

  /// Waits up to `seconds` until the player owns its name on the bus.
  bool waitForPlayer(double seconds);
  /// Reads the Position property: the position in ms, the moment it was
  /// read (monotonicSeconds, the middle of the call) and the call's round
  /// trip in ms. False when the call failed.
  bool readPosition(double& positionMs, double& at, double& roundTripMs);
  /// Sends the Player method `method` ("Pause", "Play") without waiting for
  /// its answer: the monotonicSeconds() right after the message left for
  /// the bus (the command's delivery); -1 when it could not be sent.
  double send(const char* method);

 private:
  sdbus::Connection bus_;
};

}  // namespace bench
