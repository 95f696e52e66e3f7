#pragma once
// The sample format of the output, as the program chooses it and as the
// output devices write it.

namespace engine {

enum class SampleFormat { Pcm16, PcmFloat };

}  // namespace engine
