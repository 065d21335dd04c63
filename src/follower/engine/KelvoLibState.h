// The engine's private state and the routines its files share. Everything here is touched only by the
// thread that is inside the engine (see KelvoLibEntry), so no field needs its own guard.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "follower/engine/KelvoLib.h"

namespace kelvo {

// Metrical flags of a chord.
constexpr uint8_t kTempoPoint = 0x10;
constexpr uint8_t kTempoAnchor = 0x08;
constexpr uint8_t kPositionPoint = 0x04;
constexpr uint8_t kWeightBits = 0x03;
constexpr uint8_t kSectionStart = 12;  // anchor and position point, weight 1

constexpr uint8_t kMatchedBit = 0x80;
constexpr uint8_t kSignalPseudoPitch = 0xFF;  // data 1 of a special signal given by controller

constexpr int kPlayedChordCapacity = 50;
constexpr int kPlayedNoteCapacity = 200;
constexpr int kCandidateCapacity = 500;
constexpr int kHistoryTrim = 30;

struct ScoreNote {
  uint8_t pitch = 0;  // bit 7 set while matched
  uint8_t velocity = 0;
  uint8_t part = 0;  // 0 upper staff, 1 lower staff
};

struct ScoreChord {
  int32_t time = 0;
  int32_t firstNote = 0;
  int8_t noteCount = 0;
  uint8_t matchedCount = 0;
  uint8_t flags = 0;
  uint8_t complete = 0;
};

struct InputQueueItem {
  uint8_t kind = 0;  // 0 note to match, 1 reported only
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  int32_t hostMusicTime = 0;  // the host's position when the message arrived
  int32_t unused = 0;
  int32_t timeStamp = 0;
};

struct PerformancePoint {
  int32_t realTime = 0;
  int32_t musicTime = 0;
  Fixed tempo = 0;
};

struct PlayedChord {
  int32_t realTime = 0;
  int32_t firstNote = 0;
  uint8_t noteCount = 0;
  std::array<uint64_t, 2> pitches{};  // bit p set when the chord holds pitch p
};

// Adds a pitch (0-127) to a chord's pitch set: bit p of the two words.
inline void AddPitch(std::array<uint64_t, 2>& pitches, int32_t pitch) {
  pitches[(pitch >> 6) & 1] |= uint64_t{1} << (pitch & 63);
}

struct PlayedNote {
  uint8_t pitch = 0;
  uint8_t velocity = 0;
};

struct StartCandidate {
  int32_t chord = 0;
  Fixed tempo = 0;
};

struct TimeWindows {
  int32_t chordGrouping = 0;
  int32_t noteNearby = 0;
  int32_t halfBeatTolerance = 0;
  int32_t slowBeat = 0;
  int32_t windowMinimum = 0;
  int32_t windowMaximum = 0;
  int32_t firstWindow = 0;
  int32_t jumpSearchRadius = 0;
  int32_t autoStartMinimumSpan = 0;
  int32_t intervalToleranceFloor = 0;
  int32_t intervalToleranceCap = 0;
  int32_t resyncRadius = 0;
  int32_t spanScoringStep = 0;
};

struct FollowerState {
  // Control.
  bool tracking = false;
  bool autoStarted = false;
  bool clockStartPending = false;
  KvCallback callback = nullptr;
  TimeWindows windows;

  // Options.
  Fixed sensitivity = 0;
  float tempoScale = 0;
  float minimumFactor = 0;
  float maximumFactor = 0;
  Fixed lowestTempo = 0;
  Fixed highestTempo = 0;
  Fixed jump = 0;
  uint8_t observeMarkers = 0;
  uint8_t followSoloist = 0;
  uint8_t waitForFirstNote = 0;
  uint8_t reserved = 0;
  uint8_t autoStartAllowed = 0;
  uint8_t jumpAFewBeatsOnly = 0;
  uint8_t learnMode = 0;
  float markerTempoFactor = 0;
  bool adaptive = false;              // Adaptive following (kvSetAdaptiveFollowing)
  float pieceTempoScale = 0;          // the tempo scale before an adaptive start centred the limits
  bool limitsCentredOnStart = false;  // an adaptive automatic start centred them

  // Score.
  std::vector<ScoreNote> notes;
  std::vector<ScoreChord> chords;
  std::vector<std::array<uint64_t, 2>> chordPitches;  // per chord, bit p set when it holds pitch p
  int32_t pitchCount[128] = {};
  int32_t pitchStart[128] = {};
  std::vector<int32_t> pitchChords;
  std::vector<int32_t> beats;
  int32_t beatCursor = 0;
  int32_t partCount = 0;
  int32_t middlePitch[2] = {};
  int32_t performancePointBudget = 0;  // performance-point capacity computed by kvSubmitScore

  // Points.
  std::vector<int32_t> waitForPoints;
  int32_t waitForCursor = 0;
  std::vector<int32_t> specialSignalPoints;
  int32_t specialSignalCursor = 0;
  int32_t specialSignal = -1;

  // Tempo and position.
  Fixed curTempo = 0;
  int32_t refMusicTime = 0;
  int32_t refRealTime = 0;
  int32_t dontGetToTime = 0;
  int32_t endMusicTime = 0;
  int32_t anchorMusicTime = 0;
  int32_t anchorRealTime = -1;
  int32_t maxWeight = 0;
  Fixed initialTempo = 0;
  Fixed startTempo = 0;
  Fixed steadyTempo = 0;
  int32_t firstNoteWaitTime = 0;
  int32_t nextSoloNoteWaitTime = 0;
  std::vector<PerformancePoint> performancePoints;
  int32_t performanceCapacity = 0;
  int32_t tempoLookupKey = 0;  // cached lookups of kvGetOnePerformanceTempo and kvRealTimeToMusicTime
  int32_t tempoLookupIndex = 0;
  int32_t realLookupKey = 0;
  int32_t realLookupIndex = 0;

  // Matching.
  int32_t nextChord = 0;
  int32_t lastMatchedChord = 0;
  int32_t lastMatchRealTime = -1;
  int32_t unmatchedCount = 0;
  int32_t unmatchedInRow = 0;  // unmatched notes since the last match (Adaptive following)
  bool blocked = false;
  bool jumpMatch = false;
  Fixed volumeRatio = 0;
  uint8_t partOfNote[128] = {};

  // Automatic start and jumps.
  bool historyReady = false;  // the start-search lists exist (a score was submitted)
  std::vector<PlayedChord> playedChords;
  std::vector<PlayedNote> playedNotes;
  std::vector<StartCandidate> candidates;
  std::vector<StartCandidate> keptCandidates;  // the decision's scratch list, reserved with the others
  int32_t searchDepth = 0;
  int32_t autoStartMusicTime = 0;
  int32_t autoStartRealTime = 0;
  Fixed autoStartTempo = 0;
};

// The one engine state; State() keeps call sites short without a function-local static's guard.
extern FollowerState gFollowerState;
inline FollowerState& State() { return gFollowerState; }

// Fixed-point helpers.
Fixed FloatToFixed(double value);  // x 65536, + 0.5, truncated; saturates and maps NaN to 0
Fixed MarkerFactorFixed();
Fixed EffectiveTempo();
Fixed ClampTempo(Fixed tempo);
void ComputeLimits(FollowerState& s);  // the tempo limits from the factors and the tempo scale
int32_t SaturatingAdd(int64_t a);

// Calls the host; 0 when no callback is registered.
int32_t Callback(int32_t code, int32_t a, int32_t b, int32_t c);
int32_t Now();
int32_t PackMessage(uint8_t status, uint8_t data1, uint8_t data2);

// Score (KelvoLibScore.cpp).
bool IsThereANoteHere(int32_t time);
void FreeScoreLists();
int32_t FirstChordAtOrAfter(int32_t time);  // chord count when none
int32_t FirstChordAfter(int32_t time);      // chord count when none

// Tempo and position (KelvoLibTempo.cpp).
int32_t MusicTimeFrom(int32_t refMusic, int32_t refReal, int32_t now);
int32_t GetMusicTime();
void SetDontGetToTime();
void SavePerformancePoint();
void ApplyMatchUpdate(int32_t chord, int32_t now);
uint8_t StartTracking(int32_t start, int32_t end, Fixed tempo);

// Matching (KelvoLibMatching.cpp).
void ProcessQueuedInput(const InputQueueItem& item);
bool SpecialSignalPointsActive();

// Automatic start and waiting (KelvoLibAutoStart.cpp).
void SaveAutoStartChord(const InputQueueItem& item, int32_t now);
void CheckForAutoStart(int32_t musicTime, const InputQueueItem& item, int32_t now);
void DoAutoStart(int32_t chord, int32_t now, Fixed tempo);
void RemoveOrphanWaitForPoints();
void ClearJumpSearch();

// Adaptive following (KelvoLibAdaptive.cpp).
// The constants were each chosen on one half of the follow-eval pieces and checked on the other
// (README, Following accuracy). Starting tempo from rest, either way of the piece tempo (a slow
// movement written at a default 120 is played at a third of it):
constexpr int64_t kAdaptiveStartRatioLimit = 4 * int64_t{kFixedOne};
// The soft hold: how far (music ms) the position may run past the next unplayed solo chord, and for
// how long (real ms) it waits there before it goes on at the tempo.
constexpr int32_t kSoftHoldMargin = 0;
constexpr int32_t kSoftHoldGiveWay = 1000;
// Unmatched notes in a row that release the soft hold at once.
constexpr int32_t kSoftHoldReleaseUnmatched = 2;
// Unmatched notes in a row before the place search may move the follower beyond the resync radius.
constexpr int32_t kFarJumpUnmatchedNotes = 2;
// The soft hold's limit at `now`: the music time the position does not pass, or kKvNoTime when
// nothing holds it (Adaptive following off, not tracking, no unplayed solo chord ahead).
int64_t SoftHoldLimit(const FollowerState& s, int32_t now);
// Real ms that the soft hold adds before the position reaches `musicTime` (0 when it does not).
int64_t SoftHoldDelay(const FollowerState& s, int32_t musicTime, int32_t now);
// An automatic start from rest: the limits go round the tempo found, not the piece tempo (undone by
// RestorePieceLimits when tracking stops).
void CentreLimitsOnStartTempo(FollowerState& s, Fixed tempo);
void RestorePieceLimits(FollowerState& s);

// Entry serialisation and the input queue (KelvoLibEntry.cpp).
class Entry {
 public:
  // Waits until no other thread is inside the engine. From inside a callback (the same thread is
  // already inside) it runs nested: no wait, and the outer entry drains the queue.
  Entry();
  ~Entry();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  bool nested() const { return nested_; }

 private:
  bool nested_ = false;
};

bool QueueAppend(const InputQueueItem& item);  // false when full or absent
uint64_t QueueDropped();                       // appends refused because the queue was full
// kvMidiInput's hand-over: when no thread is inside, enter, drain and leave; otherwise return at once.
void TryEnterAndDrain();
bool InsideEngineOnThisThread();
void ResetQueue(int32_t capacity);  // 0 frees it
std::atomic<bool>& SignedInFlag();

}  // namespace kelvo
