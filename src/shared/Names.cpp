/*
 * Produces the names the program shows for pieces, tracks, notes and numeric codes, and reads
 * numbers back from typed text. A track name takes two stages: the caller picks the track whose
 * program and bank apply, then NameTrack turns them into text through the patch lists, with a
 * fallback when they give nothing. GetTrackName2 names one track and GetTrackNames a whole piece;
 * both end in NameTrack and must pick the patch by the same rule, or the two would disagree. No
 * state is kept between calls.
 */
#include "shared/Names.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "platform/MacWinLib.h"
#include "resources/Strings.h"
#include "shared/PatchNames.h"

namespace {

// String-table texts used here.
constexpr const char* kTrackPrefix = "(Track ";    // 2001
constexpr const char* kTrackSuffix = ")";          // 2002
constexpr const char* kPercussion = "Percussion";  // 2003
// Indexed by pitch class with 0 for C. The flat table below needs the same order, because
// NoteToString uses one index for both.
const char* const kSharpNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};  // 5140-
const char* const kFlatNoteNames[12] = {"C",  "Db", "D",  "Eb", "E",  "F",
                                        "Gb", "G",  "Ab", "A",  "Bb", "B"};  // 5152-

// Only the space and the tab count; line breaks inside or around a name stay.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Takes its argument by value, so the caller's string is left as it was.
std::string Stripped(std::string text) {
  StripLeadingAndTrailingBlanks(text);
  return text;
}

// How a naming type found the name, before the fallback of step 4.
struct Found {
  // Stays false when the naming type has no answer, for example for an unknown program; step 4
  // then chooses the text.
  bool found = false;
  std::string name;
  bool skipDrumRule = false;  // file or custom names: a nameless drum track is not "Percussion"
};

Found Named(std::string name) { return {true, std::move(name), false}; }

// The patch of `bank` (or the name at index `program` when the bank is not in the map), as XG and GS
// name a melodic track; a drum track whose program is missing from its bank is "Percussion".
Found NameInBank(const PatchNameList& list, int msb, int lsb, int program, bool drums) {
  int first = 0;
  int end = 0;
  // An unknown bank does not fail: the program number itself becomes the index into the list.
  if (!FindPatchBank(list, msb, lsb, first, end)) return Named(PatchNameAt(list, program));
  int index = FindPatchProgram(list, first, end, program);
  if (index >= 0) return Named(PatchNameAt(list, index));
  // The bank exists but lacks this program. A melodic track falls back to the list's entry at the
  // program number.
  return Named(drums ? std::string(kPercussion) : PatchNameAt(list, program));
}

}  // namespace

void StripLeadingAndTrailingBlanks(std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  // The end never moves below begin, so a text of blanks alone becomes empty. For two blanks, an a
  // and one blank, begin is 2 and end is 3, which leaves the a.
  size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1])) --end;
  text = text.substr(begin, end - begin);
}

std::string GetPieceFilename(const FileSpec& fileSpec) {
  // Blanks go first, or one behind the extension would become part of it.
  std::string name = Stripped(fileSpec.name);
  size_t dot = name.rfind('.');
  // Needs at least three characters after the last dot and compares just the first four from the
  // dot on, so song.midi becomes song as well, while a.b.mid keeps its first dot.
  if (dot != std::string::npos && name.size() - dot > 3 &&
      winEqualStringsNoCase(std::string_view(name).substr(dot, 4), ".mid")) {
    name.erase(dot);
  }
  // Cutting the extension can expose a blank in front of it, as in "song .mid".
  return Stripped(name);
}

std::string GetTitle(const Piece* piece) {
  if (!piece) return "";
  std::string text;
  // 1 takes the sequence name and 2 the custom title. Any other value leaves the text empty, which
  // leads to the file name below.
  if (piece->nameToUse == 1) {
    text = piece->sequenceNameHandle;
  } else if (piece->nameToUse == 2) {
    text = piece->customTitleHandle;
  }
  StripLeadingAndTrailingBlanks(text);
  // A title that is just the placeholder counts as none. The pointer is tested because GetString
  // gives nullptr for an id it does not have.
  if (const char* untitled = GetString(2035); untitled && winEqualStringsNoCase(text, untitled)) text.clear();
  if (piece->nameToUse == 0 || text.empty()) return GetPieceFilename(piece->fileSpec);
  return text;
}

std::string GetTrackName(const Piece* piece, int trackIndex) {
  if (!piece) return "";
  // The stored count and the vector may differ; the smaller one keeps the index within both.
  int tracks = std::min<int>(piece->numberOfTracks, static_cast<int>(piece->trackDataHandle.size()));
  if (trackIndex < 0 || trackIndex >= tracks) return "";
  return GetTrackName2(trackIndex, piece->trackDataHandle, piece->numberOfTracks,
                       piece->trackDefaultNameType);
}

namespace {

// Steps 2 to 5 of naming track `trackIndex`, whose patch is that of `patch` (the track itself, or
// the first other track on its output channel with a program change).
std::string NameTrack(int trackIndex, const TrackData& track, const TrackData& patch, int nameType) {
  int program = patch.initialProgram;
  int msb = patch.initialBankMSB;
  int lsb = patch.initialBankLSB;
  // A program outside this range skips the four patch-list types below. Custom names and names
  // from the file do not need it.
  const bool known = program >= 0 && program <= 127;

  // 2. Drums, and a custom name overriding the default naming.
  const bool drums = track.channel == kDrumChannel;
  // A custom name wins over the piece's naming type, whichever that is.
  const bool custom = track.nameToUse != 0;

  // 3. The name by naming type.
  Found found;
  if (custom || nameType == kTrackNamesFromFile) {
    const std::string& text = custom ? track.customNameHandle : track.trackNameHandle;
    if (!text.empty()) {
      found = Named(text);
    } else {
      // Marks the name as looked for and missing, so an unnamed drum track at index 9 becomes
      // "(Track 10)" and not "Percussion".
      found.skipDrumRule = true;
    }
  } else if (known && nameType == kTrackNamesGM) {
    // The GM list is the XG voices' bank 0,0, whatever bank the track selects.
    if (!drums) found = NameInBank(kXGVoices, 0, 0, program, false);
  } else if (known && nameType == kTrackNamesXG) {
    // XG keeps its drum kits under bank MSB 127, so a drum track that selects MSB 0 is looked up
    // there and not among the melodic voices.
    if (drums && track.initialBankMSB == 0) {
      msb = 127;
      lsb = 0;
    }
    found = NameInBank(kXGVoices, msb, lsb, program, drums);
  } else if (known && nameType == kTrackNamesGS) {
    if (drums) {
      // Drum sets are found by program number over the whole list; the track's bank plays no part.
      int index = FindPatchProgram(kGSDrumSets, 0, kGSDrumSets.count, program);
      found = Named(index >= 0 ? PatchNameAt(kGSDrumSets, index) : std::string(kPercussion));
    } else {
      found = NameInBank(kGSTones, msb, lsb, program, false);
    }
  } else if (known && nameType == kTrackNamesGM2) {
    // The same redirection as for XG, with the MSB that GM2 reserves for rhythm channels.
    if (drums && track.initialBankMSB == 0) {
      msb = 120;
      lsb = 0;
    }
    found = NameInBank(kGM2Sounds, msb, lsb, program, drums);
  }

  // 4. Fallback.
  std::string name;
  if (found.found) {
    name = found.name;
  } else if (drums && !found.skipDrumRule && !custom && nameType != kTrackNamesFromFile) {
    // Reached by drum tracks under GM, which never look up a patch, and under the other list types
    // when the program is unknown.
    name = kPercussion;
  } else {
    // Shown counting from 1: index 0 gives "(Track 1)".
    name = std::string(kTrackPrefix) + winNumToString(trackIndex + 1) + kTrackSuffix;
  }

  // 5.
  return Stripped(name);
}

}  // namespace

std::string GetTrackName2(int trackIndex, const std::vector<TrackData>& tracks, int numberOfTracks,
                          int nameType) {
  // Limits only the search for a borrowed patch. The track to be named is checked against the
  // vector's size alone.
  const int n = std::min<int>(numberOfTracks, static_cast<int>(tracks.size()));
  if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks.size())) return "";
  const TrackData& track = tracks[trackIndex];
  // 1. The patch: the track's own, or that of the first other track on the same output channel.
  const TrackData* patch = &track;
  if (track.initialProgram == kNoProgram) {
    for (int j = 0; j < n; ++j) {
      // The lowest index wins when several tracks on the channel have a program, which
      // GetTrackNames has to match.
      if (j != trackIndex && tracks[j].channel == track.channel && tracks[j].initialProgram != kNoProgram) {
        patch = &tracks[j];
        break;
      }
    }
  }
  return NameTrack(trackIndex, track, *patch, nameType);
}

std::vector<std::string> GetTrackNames(const Piece* piece) {
  std::vector<std::string> names;
  if (!piece) return names;
  const std::vector<TrackData>& tracks = piece->trackDataHandle;
  const int n = std::min<int>(piece->numberOfTracks, static_cast<int>(tracks.size()));
  // One walk finds each channel's first track with a program change; a track without one of its
  // own is never that track itself, so this is GetTrackName2's patch for every track.
  std::map<int16_t, const TrackData*> firstWithProgram;
  // emplace leaves an existing entry alone, so each channel keeps its first track. Assigning
  // instead would keep the last one and break the match with GetTrackName2.
  for (int j = 0; j < n; ++j)
    if (tracks[j].initialProgram != kNoProgram) firstWithProgram.emplace(tracks[j].channel, &tracks[j]);
  names.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const TrackData& track = tracks[i];
    const TrackData* patch = &track;
    if (track.initialProgram == kNoProgram) {
      // Without a match the track keeps its own patch, which has no program, and NameTrack falls
      // back.
      if (auto found = firstWithProgram.find(track.channel); found != firstWithProgram.end())
        patch = found->second;
    }
    names.push_back(NameTrack(i, track, *patch, piece->trackDefaultNameType));
  }
  return names;
}

std::string NoteToString(int note, const Piece* piece) {
  bool sharps = true;
  if (piece && !piece->keySignatureHandle.empty()) {
    // Only the first key signature decides; later key changes in the piece do not affect the
    // spelling.
    const KeySignatureEntry& first = piece->keySignatureHandle.front();
    sharps = !first.minor && first.sharpsFlats >= 0;
  }
  // The remainder of a negative number is negative in C++: -1 gives -1, and adding 12 makes it 11,
  // a valid index.
  int pitchClass = ((note % 12) + 12) % 12;
  // The octave number is the note divided by 12, so 60 is C5, and 61 is C#5 or Db5.
  return std::string(sharps ? kSharpNoteNames[pitchClass] : kFlatNoteNames[pitchClass]) +
         winNumToString(note / 12);
}

bool VerifyNumberString(const std::string& text, int32_t& value, bool allowSign, bool allowEmpty) {
  // Set before any check, so a refused text leaves 0 and not an old value.
  value = 0;
  if (text.empty()) return allowEmpty;
  bool sawDigit = false;
  bool sawSign = false;
  bool negative = false;
  int32_t accumulated = 0;
  for (char c : text) {
    if (c == ' ') {
      // Spaces may come before the first digit, also after a sign, so "- 5" is -5, but "5 " is
      // refused.
      if (sawDigit) return false;
    } else if (c == '+' || c == '-') {
      // One sign at most, and only ahead of the digits.
      if (!allowSign || sawSign || sawDigit) return false;
      sawSign = true;
      negative = c == '-';
    } else if (c >= '0' && c <= '9') {
      // Nine digits give at most 999999999, which fits in 32 bits; the check comes before the
      // multiplication so that it cannot overflow. Leading zeros do not count towards the limit.
      if (accumulated > 99999999) return false;  // a tenth digit
      accumulated = accumulated * 10 + (c - '0');
      sawDigit = true;
    } else {
      return false;
    }
  }
  value = negative ? -accumulated : accumulated;
  // A text of only blanks or a lone sign counts as empty, with value 0.
  return sawDigit ? true : allowEmpty;
}

// Val2Name walks this from the top, so the order is free, but the closing entry with code -1 must
// stay last: without it the walk would run off the end.
const NameTableEntry MarkerName[] = {
    {128, "WaitForKeyboardAttack"},
    {139, "WaitForSpecialSignal"},
    {138, "RestoreTempo"},
    {140, "RehearsalPoint"},
    {132, "LoopBegin"},
    {133, "LoopEnd"},
    {136, "TextComment"},
    {131, "Dynamic"},
    {130, "Fingering"},
    {129, "Articulation"},
    {141, "ChordDuration"},
    {137, "Tempo"},
    {142, "Enharmonic"},
    {143, "DontFollowTrack"},
    {144, "TrebleClef"},
    {145, "BassClef"},
    {134, "Crescendo"},
    {135, "Octave"},
    {146, "Quantization"},
    {-1, nullptr},
};

const NameTableEntry ResolutionName[] = {
    {0, "Eighth"}, {1, "Sixteenth"}, {2, "Thirtysecond"}, {3, "Sixtyfourth"}, {-1, nullptr},
};

const NameTableEntry TupletName[] = {
    {0, "Duplet"}, {1, "Triplet"}, {2, "5-let"}, {3, "7-let"}, {4, "9-let"}, {5, "11-let"}, {-1, nullptr},
};

const NameTableEntry ActionName[] = {
    {0, "Resting"},     {1, "Previewing"},     {2, "PlayingSmart"}, {3, "PlayingDumb"},
    {4, "PlayingBack"}, {5, "FastForwarding"}, {6, "Rewinding"},    {-1, nullptr},
};

const NameTableEntry FollowingModeName[] = {
    {0, "Learn"},
    {1, "Jam"},
    {2, "Perform"},
    {-1, nullptr},
};

std::string Val2Name(int code, const NameTableEntry* table) {
  // Stops at the first negative code, so a table cannot hold one as a real entry. A null table has
  // no entries at all.
  for (const NameTableEntry* entry = table; entry && entry->code >= 0; ++entry) {
    if (entry->code == code) return entry->text;
  }
  // Keeps the number visible for codes the table lacks: 150 in MarkerName gives "Unknown (150)",
  // while 137 gives "Tempo".
  return "Unknown (" + winNumToString(code) + ")";
}
