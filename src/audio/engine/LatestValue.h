#pragma once
// Hands the newest of a series of values from one writer to one reader
// without locks (a triple buffer): the writer never waits, the reader gets
// the value most recently published, whole, and older unread ones are
// dropped. Writers must be serialised by their own lock; there is one reader
// at a time. Never allocates.

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace engine {

template <typename T>
class LatestValue {
  static_assert(std::is_trivially_copyable_v<T>, "slots are copied while the other end runs");

 public:
  /// Writer only.
  void publish(const T& value) noexcept {
    slots_[back_] = value;
    back_ = middle_.exchange(static_cast<std::uint8_t>(back_ | kFresh), std::memory_order_acq_rel) & kIndex;
  }

  /// Reader only: true, with the newest value, when one was published since
  /// the last take.
  bool take(T& value) noexcept {
    if (!(middle_.load(std::memory_order_relaxed) & kFresh)) return false;
    front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
    value = slots_[front_];
    return true;
  }

 private:
  static constexpr std::uint8_t kIndex = 3, kFresh = 4;
  T slots_[3]{};
  std::uint8_t back_ = 0;                // the writer's slot
  std::atomic<std::uint8_t> middle_{1};  // the slot passed over, with kFresh while unread
  std::uint8_t front_ = 2;               // the reader's slot
};

}  // namespace engine
