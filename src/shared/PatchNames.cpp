/*
 * Turns a bank and program into a patch name in steps: FindPatchBank gives the bank's index range,
 * FindPatchProgram scans it for the entry, and PatchNameAt copies that entry's text.
 */
#include "shared/PatchNames.h"

#include <cstring>

bool FindPatchBank(const PatchNameList& list, int msb, int lsb, int& first, int& end) {
  if (!list.banks) return false;
  // The loop stops before the end marker, which serves only as the end of the last bank.
  for (int i = 0; i + 1 < list.bankCount; ++i) {
    const PatchBank& bank = list.banks[i];
    if (bank.msb == msb && bank.lsb == lsb) {
      first = bank.first;
      end = list.banks[i + 1].first;
      return true;
    }
  }
  return false;
}

int FindPatchProgram(const PatchNameList& list, int first, int end, int program) {
  if (first < 0) first = 0;
  if (end > list.count) end = list.count;
  for (int i = first; i < end; ++i) {
    if (list.names[i].program == program) return i;
  }
  return -1;
}

std::string PatchNameAt(const PatchNameList& list, int index) {
  if (index < 0 || index >= list.count) return "";
  const char* name = list.names[index].name;
  std::string text(name, strnlen(name, static_cast<size_t>(list.width)));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
