#pragma once
// The result code of every engine operation, shared by the engine's parts.
// Its text is resultText() in Engine.h.

namespace engine {

/// Result of every engine operation. Ok is 0.
enum class Result : int {
  Ok = 0,
  BadParameter,        // an argument is out of range or null
  InvalidHandle,       // the channel was stopped, or its slot reused
  NotInitialised,      // the system's init() has not succeeded yet
  AlreadyInitialised,  // a setting that must come before init()
  FileNotFound,        // no such file, or it cannot be read
  FileBad,             // a known format, but truncated or corrupt
  Format,              // not an audio format the engine knows
  NoAudio,             // the file holds no playable audio stream
  NotReady,            // a non-blocking open is still running
  OutputInit,          // the output device could not be opened
  OutputCreateBuffer,  // the output cannot serve the speaker mode
  NoFreeChannel,       // every channel is busy
  Resource,            // something a decoder needs is missing (e.g. the SoundFont)
  Memory,
  Internal,
  TagNotFound,         // the sound has no tag of that name or index
  FileTooLarge,        // larger than any real file of its format (a MIDI file or a module)
  Unsupported,         // the operation needs another kind of output (System::render)
  Count_               // number of codes; not a result
};

}  // namespace engine
