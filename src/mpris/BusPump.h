#pragma once
// Runs a bus connection inside the toolkit's event loop: the connection's
// file descriptor is watched with FXApp::addInput and its next timeout is a
// toolkit timeout, so every sd-bus callback runs on the GUI thread, inside
// the event loop, with no thread of its own.
//
// Thread contract: GUI thread only.

#include <systemd/sd-bus.h>

#include <fx.h>

class BusPump : public FX::FXObject {
  FXDECLARE(BusPump)
 protected:
  BusPump() = default;

 public:
  enum { ID_BUS = 1, ID_BUS_TIMEOUT };

  /// Watches `bus` (which must outlive the pump) in `app`'s event loop.
  BusPump(FX::FXApp& app, sd_bus* bus);
  /// Stops watching; the connection stays as it is.
  ~BusPump() override;
  BusPump(const BusPump&) = delete;
  BusPump& operator=(const BusPump&) = delete;

  /// Watches for what the connection waits for now (reading, and writing
  /// while it has output queued) and arms its next timeout. Call after
  /// anything was sent from outside a bus callback.
  void rearm();

  long onBus(FX::FXObject*, FX::FXSelector, void*);

 private:
  /// Handles everything the connection has pending, then rearms.
  void process();
  void watch(FX::FXuint modes);

  FX::FXApp* app_ = nullptr;
  sd_bus* bus_ = nullptr;
  int fd_ = -1;
  FX::FXuint watched_ = 0;  // the INPUT_ modes added for fd_
  bool processing_ = false;  // inside sd_bus_process: no nested call
};
