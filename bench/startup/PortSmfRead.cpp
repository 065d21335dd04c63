// A whole-process reference for the start-up figures: Debian's portSMF reads a Standard MIDI File
// and prints its track and event counts, as `sonaverde-cli inspect` reads and prints a piece. Timed
// side by side with the program's commands (README, Speed).
// allegro.h uses memcpy without including its header.
#include <cstring>
// clang-format off
#include <allegro.h>
// clang-format on

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: portsmf-read FILE.mid\n");
    return 1;
  }
  Alg_seq seq(argv[1], true);
  if (seq.get_read_error() != 0) {
    std::fprintf(stderr, "portsmf-read: cannot read %s\n", argv[1]);
    return 2;
  }
  long events = 0;
  for (int i = 0; i < seq.tracks(); ++i) events += seq.track(i)->length();
  std::printf("{\"tracks\": %d, \"events\": %ld}\n", seq.tracks(), events);
  return 0;
}
