// ThreadSanitizer cannot see how the uninstrumented audio libraries synchronise their own threads
// (JACK's lock-free ring buffers and process thread, FluidSynth's OpenMP worker pool), so it would
// report races inside them. ThreadSanitizer asks the program for these when it starts, so the
// definition must be in the program itself: include this header in exactly one file of every program
// that uses the device backends, linked in or loaded as a module.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:libgomp.so\n"
         "race:libjack.so\n"
         "race:libfluidsynth.so\n"
         "race:librtmidi.so\n";
}
#endif
