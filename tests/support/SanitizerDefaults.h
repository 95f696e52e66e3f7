// Sanitizer suppressions shared by every test executable. Included once, by
// TestMain.cpp: the object file holding main() is always linked, so the
// sanitizer runtimes find these definitions at start-up. Builds without a
// sanitizer never call them.
//
// Only reports that arise wholly inside system libraries belong here; a
// report whose stack reaches our own code must be fixed, not suppressed.
#pragma once

extern "C" {

// FluidSynth loads SoundFonts with OpenMP; libgomp is not built for
// ThreadSanitizer, so TSan cannot see its synchronisation and reports its
// thread pool's own memory handling.
// PulseAudio (under SDL's output, and the engine's own stream): two threads
// reading the server's socket inside libpulsecommon, and its main loop's
// thread taking a mutex that libpulse made for its context, both accesses
// inside the library; it is not built for TSan either.
const char* __tsan_default_suppressions() {
  return "called_from_lib:libgomp.so.1\n"
         "race:pa_iochannel_read_with_ancil_data\n"
         "race:pa_mutex_lock\n";
}

// fontconfig (set up by the toolkit's font code) keeps its configuration and
// pattern caches until exit and never frees them. libdbus (opened by SDL's
// start-up) keeps a buffer of its shared session connection until exit.
//
// TestMain.cpp also hands both texts to the programs a test starts (see
// passSuppressions there).
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}

}
