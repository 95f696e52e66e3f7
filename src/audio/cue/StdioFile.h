#pragma once
// The one owner of a stdio FILE: closed when reset or destroyed.

#include <cstdio>
#include <memory>

namespace cue {

struct StdioClose {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioClose>;

}  // namespace cue
