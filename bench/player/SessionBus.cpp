/*
 * Runs a dbus-daemon on a socket in the given folder and polls until it accepts a connection. A
 * client connection then makes calls by name on the player's media controls. The connect helper
 * serves both the probe and the client.
 */
#include "SessionBus.h"

#include "Processes.h"
#include "Recorder.h"

#include <chrono>
#include <sys/wait.h>
#include <thread>

namespace bench {

namespace {

constexpr const char* kPlayerName = "org.mpris.MediaPlayer2.tarnwick";  // src/mpris/MprisService.h
constexpr const char* kPlayerPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

/// A client connection to the bus at `address`; empty when it failed.
sdbus::Connection connect(const std::string& address) {
  sdbus::Connection bus;
  if (sd_bus_new(bus.out()) < 0) return {};
  if (sd_bus_set_address(bus.get(), address.c_str()) < 0 || sd_bus_set_bus_client(bus.get(), 1) < 0 ||
      sd_bus_start(bus.get()) < 0)
    bus.reset();
  return bus;
}

}  // namespace

PrivateSessionBus::PrivateSessionBus(const std::string& folder) : address_("unix:path=" + folder + "/bus") {
  pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_});
  if (pid_ < 0) {
    failure_ = "dbus-daemon is not installed";
    return;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    // WNOHANG returns the pid only if the daemon has already exited. That call reaps the child, so
    // pid_ is cleared and it is never stopped later.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = "dbus-daemon ended at its start";
      return;
    }
    // A probe connection that succeeds shows the socket takes clients; the probe closes when it
    // goes out of scope.
    if (connect(address_)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stopProcess(pid_, 2);
  // Cleared so the destructor does not stop the process a second time.
  pid_ = -1;
  failure_ = "dbus-daemon took no connection within 10 s";
}

PrivateSessionBus::~PrivateSessionBus() {
  if (pid_ > 0) stopProcess(pid_, 2);
}

MediaControls::MediaControls(const std::string& address) : bus_(connect(address)) {}

bool MediaControls::waitForPlayer(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    sdbus::Error error;
    sdbus::Message reply;
    int owned = 0;
    // True only if the call succeeds, the boolean reply is read, and that boolean is set.
    // Otherwise the loop polls again every 20 ms.
    if (sd_bus_call_method(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", &error.error, reply.out(), "s", kPlayerName) >= 0 &&
        sd_bus_message_read(reply.get(), "b", &owned) >= 0 && owned)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool MediaControls::readPosition(double& positionMs, double& at, double& roundTripMs) {
  sdbus::Error error;
  std::int64_t position = 0;
  const double before = monotonicSeconds();
  const int r = sd_bus_get_property_trivial(bus_.get(), kPlayerName, kPlayerPath, kPlayerInterface, "Position",
                                            &error.error, 'x', &position);
  const double after = monotonicSeconds();
  if (r < 0) return false;
  // MPRIS gives Position in microseconds.
  positionMs = position / 1000.0;
  // Example: a call from 10.000 s to 10.004 s is dated 10.002 s, with a 4 ms round trip.
  at = (before + after) / 2;
  roundTripMs = (after - before) * 1000;
  return true;
}

double MediaControls::send(const char* method) {
  sdbus::Message call;
  // With no reply expected, flush pushes the message onto the socket before the time is taken.
  if (sd_bus_message_new_method_call(bus_.get(), call.out(), kPlayerName, kPlayerPath, kPlayerInterface, method) < 0 ||
      sd_bus_message_set_expect_reply(call.get(), 0) < 0 || sd_bus_send(bus_.get(), call.get(), nullptr) < 0 ||
      sd_bus_flush(bus_.get()) < 0)
    return -1;
  return monotonicSeconds();
}

}  // namespace bench
