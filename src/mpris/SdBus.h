#pragma once
// Owning wrappers for sd-bus handles: the constructor (or adopt) takes one
// reference, the destructor drops it. Thread contract: a handle is used by
// the thread that owns its connection only (sd-bus is not thread-safe).

#include <systemd/sd-bus.h>

#include <utility>

namespace sdbus {

/// One reference to an sd-bus object; `Unref` is its sd_bus_*_unref.
template <typename Handle, Handle* (*Unref)(Handle*)>
class Ref {
 public:
  Ref() = default;
  ~Ref() { reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  Handle* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  /// For the C calls that hand out a new reference: frees the old one and
  /// returns where the new one goes.
  Handle** out() {
    reset();
    return &handle_;
  }
  void reset() noexcept {
    if (handle_) Unref(handle_);
    handle_ = nullptr;
  }

 private:
  Handle* handle_ = nullptr;
};

/// A bus connection. Dropping the last reference does not flush what is
/// still queued: Connection closes it (sd_bus_flush_close_unref would block).
using Connection = Ref<sd_bus, sd_bus_close_unref>;
/// A registration (object vtable, match, pending call); dropping it
/// unregisters.
using Slot = Ref<sd_bus_slot, sd_bus_slot_unref>;
using Message = Ref<sd_bus_message, sd_bus_message_unref>;

/// An sd_bus_error that frees itself.
struct Error {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  Error() = default;
  ~Error() { sd_bus_error_free(&error); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
};

}  // namespace sdbus
