#include "mpris/BusPump.h"

#include "base/Log.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace FX;

// clang-format off
FXDEFMAP(BusPump) BusPumpMap[] = {
  FXMAPFUNC(SEL_IO_READ, BusPump::ID_BUS, BusPump::onBus),
  FXMAPFUNC(SEL_IO_WRITE, BusPump::ID_BUS, BusPump::onBus),
  FXMAPFUNC(SEL_TIMEOUT, BusPump::ID_BUS_TIMEOUT, BusPump::onBus),
};
// clang-format on

FXIMPLEMENT(BusPump, FXObject, BusPumpMap, ARRAYNUMBER(BusPumpMap))

namespace {

std::uint64_t monotonicNowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

BusPump::BusPump(FXApp& app, sd_bus* bus) : app_(&app), bus_(bus), fd_(sd_bus_get_fd(bus)) {
  process();  // what the connection has to say or send already (its greeting)
}

BusPump::~BusPump() {
  watch(0);
  app_->removeTimeout(this, ID_BUS_TIMEOUT);
}

long BusPump::onBus(FXObject*, FXSelector, void*) {
  process();
  // A call from a peer may have changed what the windows show.
  return 1;
}

void BusPump::process() {
  if (processing_) {
    // A callback runs an event loop of its own (a message box): the bus
    // waits for it to end, instead of waking that loop again and again.
    watch(0);
    app_->removeTimeout(this, ID_BUS_TIMEOUT);
    return;
  }
  processing_ = true;
  for (;;) {
    const int result = sd_bus_process(bus_, nullptr);
    if (result == 0) break;
    if (result < 0) {
      // The bus went away (the session ended): stop watching it for good.
      logMessage("Media controls: the session bus connection ended (%s).\n", std::strerror(-result));
      processing_ = false;
      watch(0);
      app_->removeTimeout(this, ID_BUS_TIMEOUT);
      fd_ = -1;
      return;
    }
  }
  processing_ = false;
  rearm();
}

void BusPump::rearm() {
  if (fd_ < 0 || processing_) return;  // a callback's sends are armed after its processing
  const int events = sd_bus_get_events(bus_);
  FXuint modes = 0;
  if (events > 0 && (events & POLLIN)) modes |= INPUT_READ;
  if (events > 0 && (events & POLLOUT)) modes |= INPUT_WRITE;
  watch(modes);

  std::uint64_t due = 0;
  if (sd_bus_get_timeout(bus_, &due) < 0 || due == std::numeric_limits<std::uint64_t>::max()) {
    app_->removeTimeout(this, ID_BUS_TIMEOUT);
    return;
  }
  const std::uint64_t now = monotonicNowUs();
  const std::uint64_t waitMs = due > now ? (due - now + 999) / 1000 : 0;
  app_->addTimeout(this, ID_BUS_TIMEOUT, static_cast<FXuint>(std::min<std::uint64_t>(waitMs, 3600000)));
}

void BusPump::watch(FXuint modes) {
  if (fd_ < 0 || modes == watched_) return;
  if (watched_ & ~modes) app_->removeInput(fd_, watched_ & ~modes);
  if (modes & ~watched_) app_->addInput(fd_, modes & ~watched_, this, ID_BUS);
  watched_ = modes;
}
