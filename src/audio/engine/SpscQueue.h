#pragma once
// A fixed-size lock-free queue for exactly one producer thread and one
// consumer thread at a time (a thread that takes over either end must be
// ordered after the previous one, e.g. by a mutex). Never allocates after
// construction; T must be trivially copyable.

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace engine {

template <typename T, std::size_t Capacity>
class SpscQueue {
  static_assert(std::is_trivially_copyable_v<T>, "the ends copy entries without locks");
  static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "a power of two");

 public:
  /// Producer only. False, and nothing queued, when the queue is full.
  bool push(const T& item) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == Capacity) return false;
    slots_[tail % Capacity] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  /// Consumer only: the oldest entry, or null when empty. Valid until pop().
  const T* front() const noexcept {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[head % Capacity];
  }

  /// Consumer only: drops the oldest entry (there must be one).
  void pop() noexcept { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  /// Consumer only. False when empty.
  bool pop(T& item) noexcept {
    const T* oldest = front();
    if (!oldest) return false;
    item = *oldest;
    pop();
    return true;
  }

 private:
  std::array<T, Capacity> slots_{};
  std::atomic<std::size_t> head_{0};  // entries ever taken (consumer)
  std::atomic<std::size_t> tail_{0};  // entries ever queued (producer)
};

}  // namespace engine
