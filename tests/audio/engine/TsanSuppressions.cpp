// FluidSynth loads SoundFonts with OpenMP; libgomp is not built for
// ThreadSanitizer, so TSan cannot see its synchronisation and reports its
// thread pool's own memory handling. Linked into each engine test so that
// TSan reads it at start-up; other builds ignore it.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libgomp.so.1\n"; }
