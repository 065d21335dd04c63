// The program's own data inside a MIDI file: "SVRSetting " and "SVRMarker " text events of the
// conductor track, and the legacy settings block of a sequencer-specific event. Called by the reader
// during its passes over the conductor track.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "app/Logging.h"
#include "piece/LoadState.h"
#include "platform/MacWinLib.h"
#include "platform/TextEncoding.h"

namespace {

// Texts are copied for log lines up to this many characters.
constexpr size_t kLogTextLimit = 1023;

// These numbers are internal: the file carries the names, and kSettingKeywords translates them for
// the switch in ApplySettingEvent.
enum SettingCode : int {
  kVolumeSetting = 101,
  kTempoSetting = 102,
  kCustomNameSetting = 103,
  kNameToUseSetting = 104,
  kFollowTrack0Setting = 105,
  kFollowTrack1Setting = 106,
  kDisplayTrack0Setting = 107,
  kDisplayTrack1Setting = 108,
  kUseCustomKeySignatureSetting = 109,
  kCustomKeySignatureSetting = 110,
  kBarNumberingSetting = 111,
  kTransposeKeyboardPlaysSetting = 112,
  kTransposeKeyboardSoundsSetting = 113,
  kTransposeAccompanimentSetting = 114,
  kDontTransposeChannelsSetting = 115,
  kLoopStartPointSetting = 116,
  kLoopEndPointSetting = 117,
  kTempoSensitivitySetting = 118,
  kMaximumTempoSetting = 119,
  kMinimumTempoSetting = 120,
  kTrackPlaySetting = 121,
  kTrackChannelSetting = 122,
  kTrackVolumeSetting = 123,
  kTrackDefaultNameTypeSetting = 124,
  kTrackCustomNameSetting = 125,
  kTrackNameToUseSetting = 126,
  kTrackAutoQuantized = 127,
};

struct Keyword {
  const char* name;
  int code;
};

// The order of the rows does not matter, since a name matches only when a blank follows it. A name
// beginning with "Track" makes ApplySettingEvent expect a track number before the value, so a new
// row must be named accordingly.
constexpr Keyword kSettingKeywords[] = {
    {"VolumeSetting", kVolumeSetting},
    {"TempoSetting", kTempoSetting},
    {"CustomNameSetting", kCustomNameSetting},
    {"NameToUseSetting", kNameToUseSetting},
    {"TrackDefaultNameTypeSetting", kTrackDefaultNameTypeSetting},
    {"FollowTrack0Setting", kFollowTrack0Setting},
    {"FollowTrack1Setting", kFollowTrack1Setting},
    {"DisplayTrack0Setting", kDisplayTrack0Setting},
    {"DisplayTrack1Setting", kDisplayTrack1Setting},
    {"UseCustomKeySignatureSetting", kUseCustomKeySignatureSetting},
    {"CustomKeySignatureSetting", kCustomKeySignatureSetting},
    {"BarNumberingSetting", kBarNumberingSetting},
    {"TransposeKeyboardPlaysSetting", kTransposeKeyboardPlaysSetting},
    {"TransposeKeyboardSoundsSetting", kTransposeKeyboardSoundsSetting},
    {"TransposeAccompanimentSetting", kTransposeAccompanimentSetting},
    {"DontTransposeChannelsSetting", kDontTransposeChannelsSetting},
    {"LoopStartPointSetting", kLoopStartPointSetting},
    {"LoopEndPointSetting", kLoopEndPointSetting},
    {"TempoSensitivitySetting", kTempoSensitivitySetting},
    {"MaximumTempoSetting", kMaximumTempoSetting},
    {"MinimumTempoSetting", kMinimumTempoSetting},
    {"TrackPlaySetting", kTrackPlaySetting},
    {"TrackChannelSetting", kTrackChannelSetting},
    {"TrackVolumeSetting", kTrackVolumeSetting},
    {"TrackCustomNameSetting", kTrackCustomNameSetting},
    {"TrackNameToUseSetting", kTrackNameToUseSetting},
    {"TrackAutoQuantized", kTrackAutoQuantized},
};

struct MarkerKindInfo {
  int32_t kind;
  int args;     // the count the event must carry (TextComment: at least this many)
  bool region;  // takes "begin "/"end "
};

// The counts apply after "begin " or "end " has been taken off. Kinds that PointListOfMarkerKind
// knows leave ApplyMarkerEvent before their count is looked at.
constexpr MarkerKindInfo kMarkerKinds[] = {
    {MarkerKind::WaitForKeyboardAttack, 2, false},
    {MarkerKind::Articulation, 6, false},
    {MarkerKind::Fingering, 7, false},
    {MarkerKind::Dynamic, 3, false},
    {MarkerKind::Crescendo, 3, true},
    {MarkerKind::Octave, 3, true},
    {MarkerKind::TextComment, 3, false},
    {MarkerKind::Tempo, 3, true},
    {MarkerKind::RestoreTempo, 2, false},
    {MarkerKind::WaitForSpecialSignalMarker, 2, false},
    {MarkerKind::RehearsalPoint, 2, false},
    {MarkerKind::ChordDuration, 3, false},
    {MarkerKind::DisplayNotesEnharmonically, 14, true},
    {MarkerKind::DontFollowTrack, 2, true},
    {MarkerKind::TrebleClef, 2, true},
    {MarkerKind::BassClef, 2, true},
    {MarkerKind::Quantization, 4, true},
};

// Whether `text` begins with `word` (ignoring case) followed by a blank.
bool StartsWithWord(std::string_view text, std::string_view word) {
  // The size must be strictly greater, so that the character after the word exists; a name
  // standing alone, without a blank, does not match.
  return text.size() > word.size() && text[word.size()] == ' ' &&
         winEqualStringsNoCase(text.substr(0, word.size()), word);
}

// The row of the kind whose name begins the text (ignoring case, followed by a blank), or null.
const MarkerKindInfo* LookUpMarkerKindInfo(std::string_view text) {
  for (const MarkerKindInfo& info : kMarkerKinds)
    if (StartsWithWord(text, MarkerKindName(info.kind))) return &info;
  return nullptr;
}

// Decimal with an optional sign; reading stops at the first non-digit. Saturates instead of
// overflowing. `used` receives the characters consumed.
int64_t ParseInteger(std::string_view text, size_t* used = nullptr) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Once the value reaches 2^40 further digits are consumed but no longer added, so `used` still
    // covers the whole number. Twenty nines stop at 9999999999999, which the callers' range tests
    // refuse or SaturatedInt32 limits. Text without digits gives 0.
    if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (used) *used = i;
  return negative ? -value : value;
}

// Decimal number with an optional sign and fraction; no exponent, no infinities, and no locale (a
// desktop program's locale may write a decimal comma). The digits are converted exactly as written
// and rounded once, so a value on a rounding boundary ("1.205" for x 100) stores what it says.
double ParseReal(std::string_view text) {
  constexpr double kLargest = 1e16;  // far beyond every field, still a float
  size_t i = 0;
  bool negative = false;
  // The sign is taken here because std::from_chars accepts no plus sign.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  auto isDigit = [&text](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  size_t end = i;
  bool nonZeroWhole = false;
  while (isDigit(end)) nonZeroWhole |= text[end++] != '0';
  if (end < text.size() && text[end] == '.')
    for (++end; isDigit(end);) ++end;
  double value = 0;
  // The range ends after the digits and the point, so "1.5e3" reads as 1.5.
  const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + end, value, std::chars_format::fixed);
  (void)ptr;
  // The same error reports numbers too large and too small for a double; a non-zero digit before
  // the point tells them apart. Text without digits gives the other error and becomes 0.
  if (ec == std::errc::result_out_of_range)
    value = nonZeroWhole ? kLargest : 0;
  else if (ec != std::errc())
    value = 0;
  value = std::min(value, kLargest);
  return negative ? -value : value;
}

// "round" of the stored formats: add 0.5 and drop the fraction.
int64_t RoundValue(double value) {
  // The fraction is dropped towards zero, so 2.5 gives 3 but -2.6 gives -2. The limits keep the
  // cast to 64 bits defined and lie where a double still holds every whole number.
  double rounded = std::trunc(value + 0.5);
  return static_cast<int64_t>(std::clamp(rounded, -9.0e15, 9.0e15));
}

bool FitsInt16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A key code: sharps (positive) or flats (negative) -7..7, plus 15 for a minor key.
bool ValidKeyCode(int64_t v) { return v >= -7 && v <= 22; }

std::string Limited(std::string_view text, size_t limit) {
  return std::string(text.substr(0, std::min(text.size(), limit)));
}

void LogInvalidSettingValue(int32_t clicks, const std::string& text) {
  LOGf("%d: Invalid setting value ignored: \"%s\"", clicks, text.c_str());
}

// A real setting's value in a 16-bit 8.8 volume field: 0..512 (twice unity) or refused.
bool VolumeFromReal(double value, int16_t& volume) {
  // 1.0 is stored as 256 and 2.0 as 512; 2.01 rounds to 515 and is refused, leaving the field as
  // it was.
  int64_t scaled = RoundValue(value * 256);
  if (scaled < 0 || scaled > 512) return false;
  volume = static_cast<int16_t>(scaled);
  return true;
}

// markerTail points at the empty pointer that the next node goes into: the list head first, then
// the `next` of the last node. Appending thus keeps file order without walking the list. The list
// must stay where it is while markers are read; without a tail the node is dropped.
void AppendMarker(LoadState& state, std::unique_ptr<SVRMarker> node) {
  if (!state.markerTail) return;
  *state.markerTail = std::move(node);
  state.markerTail = &(*state.markerTail)->next;
}

// The time is in clicks here. The reader converts it to milliseconds after the conductor pass,
// when all tempo events are known.
std::unique_ptr<SVRMarker> NewMarker(int32_t kind, int32_t clicks, int32_t endTime) {
  auto node = std::make_unique<SVRMarker>();
  node->kind = kind;
  node->time = node->unquantizedTime = clicks;
  node->endTime = endTime;
  return node;
}

// The arguments as separated by single blanks (an empty text has none; a trailing blank counts as
// one more, empty, argument).
std::vector<std::string_view> SplitArguments(std::string_view text) {
  std::vector<std::string_view> args;
  if (text.empty()) return args;
  size_t start = 0;
  // Running up to and including the size closes the last argument: "3 1 " gives "3", "1" and an
  // empty one. The results are views into `text` and must not outlive it.
  for (size_t i = 1; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

int32_t SaturatedInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// The result indexes LoadState::pointClicks. The preliminary pass counts by it and
// ApplyMarkerEvent stores by it, so both use the same lists; the reader's own tables of four
// follow the same numbering. -1 means the kind is kept as a marker node.
int PointListOfMarkerKind(int32_t kind) {
  switch (kind) {
    case MarkerKind::WaitForKeyboardAttack:
      return kWaitForPoints;
    case MarkerKind::RehearsalPoint:
      return kRehearsalPoints;
    case MarkerKind::WaitForSpecialSignalMarker:
      return kSpecialSignalPoints;
    case MarkerKind::RestoreTempo:
      return kRestoreTempoPoints;
    default:
      return -1;
  }
}

int32_t LookUpMarkerKind(std::string_view text) {
  const MarkerKindInfo* info = LookUpMarkerKindInfo(text);
  return info ? info->kind : 0;
}

// `text` starts after the setting prefix. The keyword is looked up, a track number is split off
// where the name calls for one, and the rest is read as the value. A value that fails its range
// test leaves the field unchanged. Must run after the defaults are set, which would otherwise
// overwrite it, and after the number of tracks is final.
void ApplySettingEvent(Piece& piece, LoadState& state, int32_t clicks, std::string_view text) {
  // The log is text: a file's bytes go there as UTF-8, whatever they were written in.
  const std::string logText = TextAsUtf8(Limited(text, kLogTextLimit));
  const Keyword* keyword = nullptr;
  for (const Keyword& k : kSettingKeywords) {
    if (StartsWithWord(text, k.name)) {
      keyword = &k;
      break;
    }
  }
  if (!keyword) {
    LOGf("%d: Unrecognized setting marker: %s", clicks, logText.c_str());
    return;
  }
  std::string_view value = text.substr(std::strlen(keyword->name) + 1);
  // Decided by the first five letters of the table's name, not by the code.
  const bool perTrack = winEqualStringsNoCase(std::string_view(keyword->name).substr(0, 5), "track");
  TrackData* track = nullptr;
  if (perTrack) {
    size_t used = 0;
    int64_t number = ParseInteger(value, &used);
    // In "TrackVolumeSetting 3 0.5" the value is "3 0.5": the number is 3, the blank is at 1, and
    // "0.5" remains for the track at index 2. The remainder may be empty, so a custom name can be
    // cleared, whereas a setting without a track number needs a value.
    size_t blank = value.find(' ', used);
    if (value.empty() || blank == std::string_view::npos) {
      LOGf("%d: Invalid Track setting: \"%s\"", clicks, logText.c_str());
      return;
    }
    // Track numbers in these settings start at 1 and count all tracks, empty ones included.
    if (number < 1 || number > piece.numberOfTracks) {
      LOGf("%d: Invalid track value: \"%s\"", clicks, logText.c_str());
      return;
    }
    track = &piece.trackDataHandle[static_cast<size_t>(number - 1)];
    value = value.substr(blank + 1);
  } else if (value.empty()) {
    LOGf("%d: Invalid setting marker: \"%s\"", clicks, logText.c_str());
    return;
  }

  // The value is read both ways before its type is known, and each case uses the one it needs.
  // Text that is no number gives 0 in both.
  const int64_t integer = ParseInteger(value);
  const double real = ParseReal(value);
  switch (keyword->code) {
    case kVolumeSetting:
      if (!VolumeFromReal(real, piece.volume)) LogInvalidSettingValue(clicks, logText);
      break;
    case kTempoSetting: {
      // A tempo factor of 0 or below would stop the clock or run it backwards.
      int64_t tempo = RoundValue(real * 65536);
      // The factor is stored times 65536, so 1.0 becomes 65536. The test comes after rounding, so
      // that a tiny positive factor such as 0.000001, which rounds to 0, is refused too.
      if (tempo <= 0 || tempo > INT32_MAX)
        LogInvalidSettingValue(clicks, logText);
      else
        piece.tempo = static_cast<int32_t>(tempo);
      break;
    }
    case kCustomNameSetting:
      piece.customTitleHandle = Limited(value, kNameLimit);
      break;
    case kNameToUseSetting:
      if (integer < 0 || integer > 2)
        LogInvalidSettingValue(clicks, logText);
      else
        piece.nameToUse = static_cast<int16_t>(integer);
      break;
    case kTrackDefaultNameTypeSetting:
      // -1 leaves the choice to ChooseDefaultNaming, which runs once the tracks and SysEx are
      // read. It also turns 2, 3 or 4 into 1 when the matching reset was not seen.
      if (integer < -1 || integer > 4)
        LogInvalidSettingValue(clicks, logText);
      else
        piece.trackDefaultNameType = static_cast<int16_t>(integer);
      break;
    case kDisplayTrack0Setting:
      // The four values are only collected here, display before follow; ChooseDisplayTracks judges
      // them when the notes of all tracks are known. Saturating keeps a huge value outside the
      // track map, where plain narrowing could turn 4294967297 into track 1.
      state.givenTracks[0] = SaturatedInt32(integer);
      break;
    case kDisplayTrack1Setting:
      state.givenTracks[1] = SaturatedInt32(integer);
      break;
    case kFollowTrack0Setting:
      state.givenTracks[2] = SaturatedInt32(integer);
      break;
    case kFollowTrack1Setting:
      state.givenTracks[3] = SaturatedInt32(integer);
      break;
    case kUseCustomKeySignatureSetting:
      piece.useCustomKeySignature = integer != 0;
      break;
    case kCustomKeySignatureSetting:
      // The same coding as the reader's fileKeySignature: one sharp in minor is 1 + 15 = 16.
      if (!ValidKeyCode(integer))
        LogInvalidSettingValue(clicks, logText);
      else
        piece.customKeySignature = static_cast<int16_t>(integer);
      break;
    case kBarNumberingSetting:
      if (!FitsInt32(integer))
        LogInvalidSettingValue(clicks, logText);
      else
        piece.barNumbering = static_cast<int32_t>(integer);
      break;
    case kTransposeKeyboardPlaysSetting:
    case kTransposeKeyboardSoundsSetting:
    case kTransposeAccompanimentSetting: {
      // Refused rather than narrowed, since 65537 would otherwise turn into 1.
      if (!FitsInt16(integer)) {
        LogInvalidSettingValue(clicks, logText);
        break;
      }
      int16_t& field = keyword->code == kTransposeKeyboardPlaysSetting    ? piece.transposeKeyboardPlays
                       : keyword->code == kTransposeKeyboardSoundsSetting ? piece.transposeKeyboardSounds
                                                                          : piece.transposeAccompaniment;
      field = static_cast<int16_t>(integer);
      break;
    }
    case kDontTransposeChannelsSetting: {
      // Only the low 32 bits count, so -1 and 4294967295 mean the same.
      const auto bits = static_cast<uint32_t>(integer);
      // The top bit belongs to channel 0 and the lowest to channel 31: the value 1 marks only
      // channel 31, and 4194304 (bit 22) only channel 9.
      for (int i = 0; i < 32; ++i) piece.dontTransposeChannel[i] = (bits >> (31 - i)) & 1u;
      break;
    }
    case kLoopStartPointSetting:
    case kLoopEndPointSetting:
      if (!FitsInt32(integer))
        LogInvalidSettingValue(clicks, logText);
      else
        (keyword->code == kLoopStartPointSetting ? piece.loopStartPoint : piece.loopEndPoint) =
            static_cast<int32_t>(integer);
      break;
    case kTempoSensitivitySetting:
      piece.tempoSensitivity = static_cast<float>(real);
      break;
    case kMaximumTempoSetting:
      // Both limits are included. As the maximum cannot be set below 1.0 nor the minimum above it,
      // the two settings cannot cross.
      if (real < 1.0 || real > 3.0)
        LOGf("%d: Invalid Max Tempo value ignored: %.2f, should be %.2f-%.2f", clicks, real, 1.0, 3.0);
      else
        piece.maximumTempo = static_cast<float>(real);
      break;
    case kMinimumTempoSetting:
      if (real < 0.01 || real > 1.0)
        LOGf("%d: Invalid Min Tempo value ignored: %.2f, should be %.2f-%.2f", clicks, real, 0.01, 1.0);
      else
        piece.minimumTempo = static_cast<float>(real);
      break;
    case kTrackPlaySetting:
      track->play = integer != 0;
      break;
    case kTrackChannelSetting: {
      // Output channels are 0..31; anything else would index past the output tables.
      if (integer < 1 || integer > 32) {
        LogInvalidSettingValue(clicks, logText);
        break;
      }
      track->fileChannel = track->channel = static_cast<int16_t>(integer - 1);
      // Tells the track pass to keep this channel; otherwise the first channel event of the track
      // would replace it. The vector is sized before the real conductor pass.
      if (static_cast<size_t>(track->trackIndex) < state.channelFixed.size())
        state.channelFixed[track->trackIndex] = true;
      break;
    }
    case kTrackVolumeSetting:
      if (!VolumeFromReal(real, track->volume)) LogInvalidSettingValue(clicks, logText);
      break;
    case kTrackCustomNameSetting:
      track->customNameHandle = Limited(value, kNameLimit);
      break;
    case kTrackNameToUseSetting:
      if (!FitsInt16(integer))
        LogInvalidSettingValue(clicks, logText);
      else
        track->nameToUse = static_cast<int16_t>(integer);
      break;
    case kTrackAutoQuantized:
      track->autoQuantized = integer != 0;
      break;
    default:
      break;
  }
}

// `text` starts after the marker prefix. Point kinds only add their click position to a list,
// articulations and fingerings give one node per non-zero entry, and the other kinds give one node
// each. Track arguments are stored as the file has them, and the reader maps them to real tracks
// after loading all tracks.
void ApplyMarkerEvent(LoadState& state, int32_t clicks, std::string_view text) {
  const MarkerKindInfo* found = LookUpMarkerKindInfo(text);
  if (!found) return;
  const MarkerKindInfo& info = *found;
  const int32_t kind = info.kind;
  const char* name = MarkerKindName(kind);
  std::string_view rest = text.substr(std::strlen(name) + 1);

  if (int list = PointListOfMarkerKind(kind); list >= 0) {
    // Room was counted in the preliminary pass; the list is only ever this long.
    state.pointClicks[list].push_back(clicks);
    return;
  }

  try {
    int32_t endTime = 0;
    if (info.region) {
      int beginEnd = -1;
      // Taken off before the arguments are split, so that they are not counted. Unlike the kind's
      // name, these words must be in lower case.
      if (rest.substr(0, 6) == "begin ") {
        beginEnd = 0;
        rest.remove_prefix(6);
      } else if (rest.substr(0, 4) == "end ") {
        beginEnd = 1;
        rest.remove_prefix(4);
      }
      // An opening marker gets 0; a closing one gets -1, as does a region kind with neither word.
      endTime = beginEnd == 0 ? 0 : -1;
    }
    const std::vector<std::string_view> words = SplitArguments(rest);
    const int n = static_cast<int>(words.size());

    if (kind == MarkerKind::Articulation || kind == MarkerKind::Fingering) {
      if (n != info.args) {
        LOGf("%d: Expected %d args for %s marker, got %d", clicks, info.args, name, n);
        return;
      }
      const int32_t first = SaturatedInt32(ParseInteger(words[0]));
      const int32_t second = SaturatedInt32(ParseInteger(words[1]));
      for (int i = 2; i < n; ++i) {
        // The third number of a node tells which entry was set, counting from 1: "2 1 0 1 0 1"
        // gives the nodes {2, 1, 2} and {2, 1, 4}. When all entries are 0, nothing is stored.
        if (ParseInteger(words[i]) == 0) continue;
        auto node = NewMarker(kind, clicks, 0);
        node->args = {first, second, i - 1};
        AppendMarker(state, std::move(node));
      }
      return;
    }
    if (kind == MarkerKind::TextComment) {
      if (n < 3) {
        LOGf("%d: Expected 3 args for %s marker, got %d", clicks, name, n);
        return;
      }
      // The comment is cut from the whole text rather than taken from the words, so its own blanks
      // survive: "1 2 slow  down" gives "slow  down". At least three words mean that both blanks
      // exist.
      size_t secondBlank = rest.find(' ', rest.find(' ') + 1);
      std::string_view comment = rest.substr(secondBlank + 1);
      // "1 2 " passes the count, as its trailing blank adds an empty third argument, but carries
      // no comment.
      if (comment.empty()) return;
      auto node = NewMarker(kind, clicks, 0);
      node->args = {SaturatedInt32(ParseInteger(words[0])), SaturatedInt32(ParseInteger(words[1])), 0};
      // A copy is needed, because `text` is a view into the chunk buffer, which the reader
      // releases later.
      node->text = std::string(comment);
      AppendMarker(state, std::move(node));
      return;
    } else if (n != info.args) {
      LOGf("%d: Expected %d args for %s marker, got %d", clicks, info.args, name, n);
      return;
    }
    auto node = NewMarker(kind, clicks, endTime);
    node->args.reserve(words.size());
    for (int i = 0; i < n; ++i) {
      // A tempo's third argument is stored in hundredths: "1.25" becomes 125.
      if (kind == MarkerKind::Tempo && i == 2)
        node->args.push_back(SaturatedInt32(RoundValue(ParseReal(words[i]) * 100)));
      else
        node->args.push_back(SaturatedInt32(ParseInteger(words[i])));
    }
    // The node is linked only when complete, so running out of memory while filling it leaves the
    // list as it was.
    AppendMarker(state, std::move(node));
  } catch (const std::bad_alloc&) {
    // The node is dropped; loading goes on.
  }
}
