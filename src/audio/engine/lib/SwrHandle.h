/*
 * Owns one SwrContext, freed on destruction or by reset(); address() exposes the owned slot so
 * that a call taking SwrContext** can fill it directly.
 */
#pragma once
// Owns a SwrContext (libswresample).

extern "C" {
#include <libswresample/swresample.h>
}

#include <utility>

namespace engine {

class SwrHandle {
 public:
  SwrHandle() = default;
  ~SwrHandle() noexcept { swr_free(&ctx_); }
  SwrHandle(const SwrHandle&) = delete;
  SwrHandle& operator=(const SwrHandle&) = delete;
  SwrHandle(SwrHandle&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

  // Frees the current context before adopting `ctx`.
  void reset(SwrContext* ctx = nullptr) noexcept {
    swr_free(&ctx_);
    ctx_ = ctx;
  }
  SwrContext* get() const { return ctx_; }
  SwrContext** address() { return &ctx_; }
  explicit operator bool() const { return ctx_ != nullptr; }

 private:
  SwrContext* ctx_ = nullptr;
};

}  // namespace engine
