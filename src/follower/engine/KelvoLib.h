// KelvoLib: the score-following engine. It keeps its own compact copy of the solo part, matches the
// soloist's notes against it, models position and tempo, starts and jumps on its own, and holds the
// accompaniment at wait points. It knows nothing of files, windows, devices or the piece: the host
// hands it arrays and option values and is told everything through one callback.
//
// Threads: every entry point may be called from any thread. Entry points are serialised: a caller
// waits while another thread is inside the engine, except kvMidiInput, which never waits: it queues
// the message (bounded by the capacity given to kvSignIn; a full queue drops it and answers 0) and
// the thread inside the engine processes it before leaving. The callback runs on whichever thread
// is inside the engine and may call back into the engine: queries and kvMidiInput work there;
// calls that replace the score or point lists are refused from inside a callback (they answer 0).
//
// Units: music time and real time in milliseconds (int32); tempos and ratios 16.16 fixed point.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/MacWinLib.h"

// result = callback(code, a, b, c). Codes: 0 real time now; 1 automatic start or jump (music time,
// real time, tempo); 2 volume ratio; 3 new reference point (music time, real time, tempo); 4 note
// handled (real time, matched chord time or -1, packed message); 5 soloist event for the performance
// (time stamp, packed message, solo part 0/1/2). A packed message holds status | data1 << 8 | data2 << 16.
using KvCallback = int32_t (*)(int32_t code, int32_t a, int32_t b, int32_t c);
// The callback's codes (the values are the engine's interface and never change).
enum KvCallbackCode : int32_t {
  kKvAskRealTime = 0,
  kKvAutomaticStart = 1,
  kKvVolumeRatio = 2,
  kKvReferencePoint = 3,
  kKvNoteHandled = 4,
  kKvSoloistEvent = 5,
};

// One event of a solo part handed to kvSubmitScore. Only note-ons with non-zero velocity count.
struct KvScoreEvent {
  int32_t time = 0;  // music time
  uint8_t status = 0;
  uint8_t pitch = 0;
  uint8_t velocity = 0;
};

// Beat words for kvSubmitScore: a beat's music time in bits 0-30, bit 31 set on the first beat of a bar.
constexpr uint32_t kKvBarStartBit = 0x80000000u;

constexpr int32_t kKvNoTime = INT32_MAX;  // "none" for dontGetToTime and the wait times

// One (music time, tempo) pair of the exported tempo curve.
struct KvTempoPair {
  int32_t musicTime = 0;
  Fixed tempo = 0;
};

// Lifecycle and options.
uint8_t kvSignIn(KvCallback callback, int32_t queueCapacity, int32_t timeUnit);
uint8_t kvSignOut();
uint8_t kvSetTrackingOptions(float sensitivity, float tempoScale, float minimumFactor, float maximumFactor,
                             Fixed jump, uint8_t observeMarkers, uint8_t followSoloist,
                             uint8_t waitForFirstNote, uint8_t reserved, uint8_t autoStartAllowed,
                             uint8_t jumpAFewBeatsOnly, uint8_t learnMode);

// Adaptive following, our own addition to the classic follower and off by default (off, the engine
// behaves exactly as without it). On, in Perform mode: while stopped the place search takes starting
// tempos up to 4 times the piece tempo either way and centres the tempo limits on the tempo it found;
// a soft hold keeps the position from running more than a short margin past the next unplayed solo
// chord (it gives way after about a second, or at once when the soloist plays on with notes that
// match nothing); the matching window always reaches back to the last
// matched chord; and a far jump needs several unmatched notes in a row. Refused (0) while tracking.
uint8_t kvSetAdaptiveFollowing(uint8_t on);

// Score and points.
uint8_t kvSubmitScore(const KvScoreEvent* firstPart, int32_t firstCount, const KvScoreEvent* secondPart,
                      int32_t secondCount, const uint32_t* beatWords, int32_t beatCount,
                      int32_t transposition, int32_t lowestPitch, int32_t highestPitch);
uint8_t kvSetWaitForPoints(const int32_t* times, uint16_t count);
uint8_t kvSetSpecialSignalPoints(const int32_t* times, uint16_t count);
// -1 undefined, 0-127 a note number, 256 + n controller number n.
void kvSetSpecialSignal(int16_t signal);
// Non-positive or non-finite factors are refused (logged) and the previous factor kept.
void kvSetMarkerTempoFactor(float factor);

// Input: one channel message (status, data 1, data 2) with its real-time stamp and the host's music
// time. Answers 0 only when the queue is full (or the engine is signed out).
uint8_t kvMidiInput(const uint8_t message[3], int32_t timeStamp, int32_t hostMusicTime);
// How many messages kvMidiInput has dropped because its queue was full, since the program started
// (for the host, which reports lost input with it). Any thread.
uint64_t kvDroppedInputCount();

// Tempo and position.
uint8_t kvStartTracking(int32_t startMusicTime, int32_t endMusicTime, Fixed tempo);
void kvStopTracking();
int32_t kvGetMusicTime();
int32_t kvGetTimeToNextOutput(int32_t musicTime);
int32_t kvGetDontGetToTime();
void kvManuallyChangeTempo(Fixed tempo);
uint8_t kvNormalizeRelativeTempo(Fixed* tempo);
uint8_t kvIsTrackingSoloist(int32_t musicTime);
int32_t kvGetPreviousSoloTime(int32_t musicTime);
// Empty when tracking or when there are no points; *count gets the number of pairs.
std::vector<KvTempoPair> kvGetPerformanceTempos(int32_t* count);
void kvSetPerformanceTempos(const KvTempoPair* pairs, int32_t count);
Fixed kvGetOnePerformanceTempo(int32_t fromMusicTime, int32_t toMusicTime);
int32_t kvRealTimeToMusicTime(int32_t realTime);

// Automatic start and waiting.
uint8_t kvAutoStart(Fixed tempo, int32_t endMusicTime);
int32_t kvWaitForNextSoloNote(int32_t ignored);

// Releases a block the engine handed out and clears the reference.
template <class T>
void kvGetRidOfHandle(std::vector<T>* block) {
  if (block) std::vector<T>().swap(*block);
}

// Tests: stop, sign out and return every field to its program-start value.
void ResetKelvoLibForTesting();
