// The patch-name lists of the four synthesizer standards that tracks are named after: XG voices (whose
// bank 0,0 is also the GM list), GS tones, GS drum sets and GM2 sounds.
//
// Each list holds {program, name} entries grouped into banks in ascending program order; its bank map
// gives {bank MSB, bank LSB, index of the bank's first name}, in list order and ended by
// {255, 255, total count}, and a bank's names run up to the next entry's index. The tables are
// constant data, safe to read from any thread.
#pragma once

#include <cstdint>
#include <string>

struct PatchName {
  uint8_t program;
  const char* name;  // at most `width` characters
};

struct PatchBank {
  uint8_t msb;
  uint8_t lsb;
  int16_t first;
};

struct PatchNameList {
  const PatchName* names;
  int count;
  int width;               // the fixed width names are shown at
  const PatchBank* banks;  // null for a list without banks (the GS drum sets)
  int bankCount;           // entries of `banks`, the end marker included
};

extern const PatchNameList kXGVoices;    // 545 names, width 8
extern const PatchNameList kGSTones;     // 226 names, width 12
extern const PatchNameList kGSDrumSets;  // 9 names, width 12, no bank map
extern const PatchNameList kGM2Sounds;   // 265 names, up to 12 characters

// The index range [first, end) of bank (msb, lsb); false when the map has no such bank.
bool FindPatchBank(const PatchNameList& list, int msb, int lsb, int& first, int& end);
// The index of `program` among the names [first, end), or -1.
int FindPatchProgram(const PatchNameList& list, int first, int end, int program);
// The name at `index`, as copied at the list's width with trailing blanks removed ("" out of range).
std::string PatchNameAt(const PatchNameList& list, int index);
