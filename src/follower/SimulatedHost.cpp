#include "follower/SimulatedHost.h"

#include <algorithm>

#include "follower/Input.h"
#include "follower/ScoreSubmission.h"
#include "follower/engine/KelvoLib.h"
#include "piece/PieceGlobals.h"
#include "playback/PlayClock.h"

namespace {
SimulatedFollowerHost* sgHost = nullptr;

// The input routine's way into the follower during one input, keeping the engine's answer.
int sgAnswer = -1;
uint8_t AnsweredFollowerInput(const uint8_t message[3], int32_t timeStamp, int32_t hostMusicTime) {
  const uint8_t answer = kvMidiInput(message, timeStamp, hostMusicTime);
  sgAnswer = answer;
  return answer;
}
}  // namespace

SimulatedFollowerHost::~SimulatedFollowerHost() { stop(); }

int32_t SimulatedFollowerHost::EngineCallback(int32_t code, int32_t a, int32_t b, int32_t c) {
  SimulatedFollowerHost* host = sgHost;
  if (!host) return 0;
  if (code == kKvAskRealTime) return host->now_;
  if (host->recording_) host->callbacks_.push_back({host->now_, code, a, b, c});
  if (code == kKvAutomaticStart) {
    host->startReported_ = true;
    host->startTempo_ = c;
  } else if (code == kKvReferencePoint) {
    host->askAboutNextBeat(a);
  } else if (code == kKvNoteHandled) {
    host->matched_ = b;
  }
  return 0;
}

// What SetWakeup does while following: ask about the next event, and when the follower holds,
// move its reference point to now so that the hold does not count as elapsed time.
void SimulatedFollowerHost::askAboutNextBeat(int32_t musicTime) {
  auto it = std::lower_bound(beats_.begin(), beats_.end(), static_cast<uint32_t>(std::max(0, musicTime)));
  if (it == beats_.end()) return;
  if (kvGetTimeToNextOutput(static_cast<int32_t>(*it)) < 0) kvManuallyChangeTempo(0);
}

// The idle loop's answer to callback 1: Play and Follow again, from where the soloist was found.
void SimulatedFollowerHost::takeUpAutomaticStart() {
  startReported_ = false;
  Fixed tempo = startTempo_;
  kvStopTracking();
  kvNormalizeRelativeTempo(&tempo);
  if (kvAutoStart(tempo, -1)) askAboutNextBeat(kvGetMusicTime());
}

bool SimulatedFollowerHost::start(bool startAutomatically) {
  if (!gPiece || sgHost) return false;
  beats_.clear();
  for (const ClickEntry& c : gPiece->clickTrackHandle)
    beats_.push_back(static_cast<uint32_t>(std::max(0, c.time)));
  sgHost = this;
  if (!kvSignIn(&EngineCallback, 256, 1000)) {
    sgHost = nullptr;
    return false;
  }
  signedIn_ = true;
  if (!SubmitPieceToFollower()) return false;
  // Resting, the follower needs solo chords to find the soloist as much as a pressed start does.
  if (startAutomatically) return kvIsTrackingSoloist(0) != 0;
  // Play and Follow's start: the piece tempo, clamped to the follower's limits, from position 0.
  Fixed tempo = PieceTempo(*gPiece);
  kvNormalizeRelativeTempo(&tempo);
  if (!kvStartTracking(0, -1, tempo)) return false;
  askAboutNextBeat(0);
  return true;
}

int SimulatedFollowerHost::input(const uint8_t bytes[3], int32_t time) {
  now_ = time;
  callbacks_.clear();
  matched_ = -2;
  sgAnswer = -1;
  SetFollowerInputProc(&AnsweredFollowerInput);
  MidiInputRoutine(bytes, time);
  SetFollowerInputProc(nullptr);
  if (startReported_) takeUpAutomaticStart();
  return sgAnswer;
}

int32_t SimulatedFollowerHost::musicTimeAt(int32_t time) {
  now_ = time;
  return kvGetMusicTime();
}

void SimulatedFollowerHost::stop() {
  if (!signedIn_) return;
  kvStopTracking();
  kvSignOut();
  signedIn_ = false;
  sgHost = nullptr;
}
