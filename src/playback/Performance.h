// Performance recording and playback: every Play and Follow records what the soloist plays on the
// followed tracks, with the follower's tempo curve, and keeps the last ten recordings of the open
// piece for Play Back Performance.
//
// Threads. The user-interface thread prepares, finishes, stores and discards performances and runs
// Play Back Performance. Appends come from whichever thread is inside the follower (the MIDI input
// thread for matches, the user-interface thread for Play and Follow's opening releases) and from the
// MIDI input routine's volume tracking; the idle loop grows the buffers meanwhile. The recording
// buffers (playback/PerformanceBuffer.h) are chunked lists whose appends never race with growth.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "follower/engine/KelvoLib.h"
#include "piece/Piece.h"

constexpr int kNumberOfPerformanceSlots = 11;  // slot 0 records, slots 1-10 are stored
constexpr int kMaxStoredPerformances = 10;
constexpr int32_t kPerformanceMenuBaseId = 2324;  // menu command id = base + n

// One recording. While recording, the events live in the recording buffers and tracksData is
// empty; the finished recording holds them in tracksData[k].midiDataHandle, in music time.
struct Performance {
  int32_t numberOfTracks = 0;  // 0 (empty slot), 1 or 2
  std::array<TrackData, 2> tracksData{};
  std::array<int32_t, 2> capacity{};  // room of each recording buffer while recording
  int32_t startRealTime = 0;
  int32_t startMusicTime = 0;
  int32_t endMusicTime = 0;
  int32_t tempo = 0x10000;  // the piece tempo when following started (gSaveTempo)
  std::vector<KvTempoPair> temposHandle;
  int32_t numberOfTempos = 0;
  int16_t transposeKeyboardPlays = 0;
  std::array<int16_t, 2> trackNumber{-1, -1};  // [0] is the right-hand track when two are followed
  std::string timeString;                      // "%I:%M:%S %p" of the stop; empty = none
  // Not part of the played record: each event's wall-clock ms from startRealTime, parallel to
  // tracksData[k].midiDataHandle, so the performance can be written in the soloist's own timing.
  std::array<std::vector<int32_t>, 2> realTimes{};
};

// Slot 0 is the recording in progress, 1 the most recent stored one. UI thread only, except that
// the play routine reads the slot gPlayingPerformance names while it plays back.
extern Performance gRecordedPerformances[kNumberOfPerformanceSlots];
// Always slot 0.
extern Performance* const gRecordingPerformance;
// The performance being (or last) played back; written by the UI thread while nothing plays.
extern std::atomic<Performance*> gPlayingPerformance;
// Recording tracks still accepting events; 0 stops recording for the rest of the performance.
// Written by the UI thread (prepare, finish) and by any appender that finds a track full.
extern std::atomic<int32_t> gOKToRecordTracks;
// Play Back Performance plays only the recorded span (set by an Alt-click on its button). Written
// by the UI thread, read by the play routine.
extern std::atomic<bool> gOldStylePlayback;
// The soloist volume at the start of Play and Follow, and the volume a performance playback starts
// with (the last volume mark before the position). UI thread; read by the play routine.
extern std::atomic<int16_t> gStartPerformanceVolume;
extern std::atomic<int16_t> gStartPlaybackVolume;

// ---- Recording --------------------------------------------------------------------------------
// Play and Follow, before the engine starts: slot 0 set up for the followed tracks of `piece`,
// 1024 events of room per track (gOKToRecordTracks = tracks that got it). startMusicTime = the
// current position, startRealTime = now. rightHandTrack picks which followed track comes first.
void PreparePerformanceRecording(const Piece& piece, int32_t rightHandTrack);
// Play and Follow, after the engine started: each recording track takes its solo track's channel,
// and the release of every note and pedal the solo part holds at the start is recorded at the
// recording's start time, so a playback first releases what the file held there.
void RecordOpeningReleases(const Piece& piece);

// The follower's code 5: a soloist message (status | data1 << 8 | data2 << 16) for solo part 0, 1
// or 2. Any thread; never blocks or allocates.
void RecordSoloistEvent(int32_t timeStamp, int32_t packedMessage, int32_t part);
// The soloist's latest value of controller c, as the recording's finish reads it: the input routine
// reports every controller here as well as in gIncomingControllerValue, which Stop clears for the
// keyboard display before the recording may have been finished. Any thread.
void RecordIncomingController(uint8_t controller, uint8_t value);
// A volume mark (status 0, volume in data2/extra) on every recording track. Any thread.
void RecordVolumeMark(int32_t timeStamp, int16_t volume);
// The idle loop: adds room to a buffer with fewer than 512 free entries. A failed allocation stops
// recording. UI thread.
void GrowPerformanceBuffers();
// Stop, after following: turns slot 0 into a stored performance ending at `stop` (or drops it when
// nothing was recorded, no piece is given, or memory fails). UI thread, after the engine stopped.
void FinishPerformanceRecording(const Piece* piece, int32_t stop);

// ---- The stored performances -------------------------------------------------------------------
void SaveNewPerformance();
// Rebuilds the Play Back Performance submenus through the installed menu procedure.
void SetupPerformanceMenus();
// The submenu's items now: "%d. %s" (running number, timeString or "Performance"), with the slot
// each one plays.
struct PerformanceMenuItem {
  std::string text;
  int32_t commandId = 0;  // kPerformanceMenuBaseId + slot
};
std::vector<PerformanceMenuItem> PerformanceMenuItems();
using PerformanceMenuProc = void (*)(const std::vector<PerformanceMenuItem>& items);
void SetPerformanceMenuProc(PerformanceMenuProc proc);
// Discards every performance (start-up, opening and closing a piece).
void DisposePerformanceData();
// Whether any stored performance exists (the Play Back Performance availability).
bool HavePerformance();

// ---- Playing back ------------------------------------------------------------------------------
// Play back performance n (1-10) with the accompaniment. UI thread.
void ControlsPlayPerformance(int32_t n);

// ---- Writing -----------------------------------------------------------------------------------
// Writes a stored performance as a format-1 MIDI file in the soloist's own timing: 1 ms a tick
// (1000 ticks per quarter at 1,000,000 us per quarter), counted from the moment following started,
// one track per recorded track on its channel. Volume marks are not MIDI and are left out; so the
// file can be played in again as a soloist. False with a reason when there is nothing to write or writing
// fails.
bool WritePerformanceFile(const Performance& performance, const std::string& path, std::string& error);

// Tests: every slot empty, recording off, the buffers released, the menu procedure removed.
void ResetPerformanceState();

// ---- The schedule's side of Play Back Performance ---------------------------------------------
// SetIndexes runs SetPerformanceIndexes at every repositioning (the performance tracks are chased
// whatever plays next); the schedule builder and the play routine use the others while gAction is
// PlayingBack.
// Piece track t is one the playing performance was recorded over.
bool IsPlayingPerformanceSoloTrack(const Piece& piece, int32_t t);
// After the piece tracks are repositioned at `time`: each performance track's cursor and chase state
// at `time`; each replaced solo track moved past the recorded span when `time` lies in
// [startMusicTime, endMusicTime) (from its very start, so a playback starting exactly there does not
// play the first solo event besides the recording's); the performance tracks' programs from the
// display tracks; the start volume.
void SetPerformanceIndexes(Piece& piece, int32_t time);
// SetUpPlayPackets' part while gAction is PlayingBack: one packet for each track of the playing
// performance that still has events at its cursor, appended in track order (the room the schedule
// reserves, numberOfTracks + 5, holds them).
struct PlayPacket;
void AddPerformancePackets(std::vector<PlayPacket>& packets);
// The play routine, after it advanced a replaced solo track: when the next event lies in the
// recorded span, skips it (every event before endMusicTime and every non-note-on at it).
void SkipRecordedSpan(TrackData& track);
