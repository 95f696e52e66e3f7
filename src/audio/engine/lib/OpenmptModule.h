#pragma once
// Owns one libopenmpt module handle. The C interface of libopenmpt catches
// the library's exceptions itself, so nothing here throws.

#include <libopenmpt/libopenmpt.h>

#include <memory>
#include <string>
#include <utility>

namespace engine {

class OpenmptModule {
 public:
  OpenmptModule() noexcept = default;
  explicit OpenmptModule(openmpt_module* module) noexcept : module_(module) {}
  ~OpenmptModule() noexcept {
    if (module_) openmpt_module_destroy(module_);
  }
  OpenmptModule(const OpenmptModule&) = delete;
  OpenmptModule& operator=(const OpenmptModule&) = delete;
  OpenmptModule(OpenmptModule&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
  OpenmptModule& operator=(OpenmptModule&& other) noexcept {
    std::swap(module_, other.module_);
    return *this;
  }

  openmpt_module* get() const noexcept { return module_; }
  explicit operator bool() const noexcept { return module_ != nullptr; }

  /// A metadata item ("title", "type", ...) as UTF-8; "" when absent.
  std::string metadata(const char* key) const {
    std::unique_ptr<const char, decltype(&openmpt_free_string)> value(
        openmpt_module_get_metadata(module_, key), &openmpt_free_string);
    return value ? std::string(value.get()) : std::string();
  }

 private:
  openmpt_module* module_ = nullptr;
};

}  // namespace engine
