// Recording a performance during Play and Follow, finishing it at the stop, and the list of stored
// performances. The append paths (RecordSoloistEvent, RecordVolumeMark) run on whichever thread
// reports them and only touch the recording buffers and atomics.
#include "playback/Performance.h"

#include <algorithm>
#include <ctime>
#include <numeric>

#include "app/Logging.h"
#include "platform/midi/MidiClock.h"
#include "playback/PerformanceBuffer.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"

// Turns live input into stored performances. PreparePerformanceRecording opens one buffer per
// followed track, RecordSoloistEvent and RecordVolumeMark append wall-clock events while
// Recording() holds, and FinishPerformanceRecording converts them to music time, adds closing
// releases and shifts the result into slot 1. gOKToRecordTracks is the shared switch that
// appenders, growth and the stop can set to 0. Buffers must be closed before they are copied or
// released, since close() waits for appends still running.
Performance gRecordedPerformances[kNumberOfPerformanceSlots];
Performance* const gRecordingPerformance = &gRecordedPerformances[0];
std::atomic<Performance*> gPlayingPerformance{&gRecordedPerformances[1]};
std::atomic<int32_t> gOKToRecordTracks{0};
std::atomic<bool> gOldStylePlayback{false};
std::atomic<int16_t> gStartPerformanceVolume{256};
std::atomic<int16_t> gStartPlaybackVolume{256};

namespace {

// With chunks of 1024 events, a new buffer grows once it holds 512 (512 + 512 >= 1024), so half a
// chunk remains for events that arrive before the idle loop comes round.
constexpr int32_t kGrowMargin = 512;
constexpr uint8_t kPedals[3] = {64, 66, 67};

RecordingBuffer sgBuffers[2];
// Tracks that got room when recording was prepared. gOKToRecordTracks drops to 0 when a track runs
// full, but what was recorded until then is still kept at the stop.
int32_t sgPreparedTracks = 0;                 // UI thread
std::atomic<uint8_t> sgControllerValue[128];  // 255 = not received
PerformanceMenuProc sgMenuProc = nullptr;

bool IsPedal(int c) { return c == 64 || c == 66 || c == 67; }

void ClearSlot(Performance& p) { p = Performance{}; }

void StopRecording() { gOKToRecordTracks.store(0); }

// Appends to track k; a full or missing track stops the whole recording.
bool AppendTo(int k, const MidiEvent& event, int32_t realTime) {
  switch (sgBuffers[k].append(event, realTime)) {
    case RecordingBuffer::AppendResult::kOk:
      return true;
    case RecordingBuffer::AppendResult::kFull:
      StopRecording();
      return false;
    // Closed means not started or already stopped, so gOKToRecordTracks is left alone.
    case RecordingBuffer::AppendResult::kClosed:
      return false;
  }
  return false;
}

// Both must hold: input that arrives while gAction is anything but PlayingSmart is dropped even if
// the buffers are open.
bool Recording() { return gAction.load() == PlayingSmart && gOKToRecordTracks.load() > 0; }

std::string LocalTimeString() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%I:%M:%S %p", &local);
  return text;
}

void DropRecording(Performance& p) {
  p.numberOfTracks = 0;
  for (int k = 0; k < 2; ++k) {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity;
    // this also runs after an allocation has failed.
    std::vector<MidiEvent>().swap(p.tracksData[k].midiDataHandle);
    std::vector<int32_t>().swap(p.realTimes[k]);
    p.capacity[k] = 0;
  }
  std::vector<KvTempoPair>().swap(p.temposHandle);
  p.numberOfTempos = 0;
  gUpdateTempo = true;
}

}  // namespace

// ---- Recording ------------------------------------------------------------------------------

void PreparePerformanceRecording(const Piece& piece, int32_t rightHandTrack) {
  // Switched off before the buffers go, so new appends are turned away while close() waits for
  // those already inside.
  StopRecording();
  for (RecordingBuffer& b : sgBuffers) {
    b.close();
    b.release();
  }
  Performance& p = *gRecordingPerformance;
  ClearSlot(p);
  std::vector<int16_t> followed;
  for (int32_t t : piece.followTrack)
    if (t >= 0 && t < piece.numberOfTracks) followed.push_back(static_cast<int16_t>(t));
  // Index 0 is the right hand: followed tracks {3, 5} with rightHandTrack 5 become {5, 3}.
  if (followed.size() == 2 && followed[1] == rightHandTrack) std::swap(followed[0], followed[1]);
  for (size_t k = 0; k < followed.size(); ++k) p.trackNumber[k] = followed[k];
  // This pair is the recording's origin: realTimes count from the first, and the fallback
  // conversion at the stop starts from both.
  p.startRealTime = winGetMilliseconds();
  p.startMusicTime = gMusicTime.load();

  // The second buffer is tried only after the first succeeds. If it gets no memory, ok stays 1 and
  // RecordSoloistEvent sends part 2 to track 0.
  int32_t ok = 0;
  if (!followed.empty() && sgBuffers[0].start()) {
    ok = 1;
    if (followed.size() == 2 && sgBuffers[1].start()) ok = 2;
  }
  for (int k = 0; k < 2; ++k) {
    p.capacity[k] = sgBuffers[k].capacity();
    TrackData& track = p.tracksData[k];
    track.volume = 256;
    track.nameToUse = 0;
    track.channel = track.fileChannel = -1;
    track.soundingVelocity.fill(0);
    track.controllerValue.fill(255);
    track.pitchBendLSB = track.pitchBendMSB = track.currentProgram = track.initialProgram = 255;
    track.play = true;
    track.hasNoNotes = true;
    track.autoQuantized = false;
    track.trackIndex = p.trackNumber[k];
  }
  // Starts from the controllers as they stand, so a pedal pressed before Play and not moved since
  // still gets its release at the stop.
  for (int c = 0; c < 128; ++c) sgControllerValue[c].store(gIncomingControllerValue[c].load());
  sgPreparedTracks = ok;
  // Stored last, because it lets appenders in and the slot must be set up by then.
  gOKToRecordTracks.store(ok);
}

// Goes through RecordSoloistEvent, so gAction must already be PlayingSmart or the releases are
// dropped.
void RecordOpeningReleases(const Piece& piece) {
  Performance& p = *gRecordingPerformance;
  for (int k = 0; k < 2; ++k) {
    const int32_t t = p.trackNumber[k];
    if (t < 0 || t >= static_cast<int32_t>(piece.trackDataHandle.size())) continue;
    const TrackData& solo = piece.trackDataHandle[t];
    p.tracksData[k].channel = solo.channel;
    p.tracksData[k].fileChannel = solo.fileChannel;
    const int32_t part = k + 1;
    // The velocity byte stays 0, and a note-on with velocity 0 is a note-off: key 60 packs to
    // 0x3C90.
    for (int key = 0; key < 128; ++key)
      if (solo.soundingVelocity[key] > 0) RecordSoloistEvent(p.startRealTime, 0x90 | key << 8, part);
    for (uint8_t c : kPedals)
      if (solo.controllerValue[c] != 255) RecordSoloistEvent(p.startRealTime, 0xB0 | c << 8, part);
  }
}

void RecordSoloistEvent(int32_t timeStamp, int32_t packedMessage, int32_t part) {
  if (!Recording()) return;
  // The channel nibble is dropped (0x93 becomes 0x90); part alone decides the track.
  const uint8_t status = static_cast<uint8_t>(packedMessage & 0xF0);
  const uint8_t data1 = static_cast<uint8_t>((packedMessage >> 8) & 0xFF);
  const uint8_t data2 = static_cast<uint8_t>((packedMessage >> 16) & 0xFF);
  // Only channel messages with proper data bytes: status 0 is a volume mark, and data bytes of 0x80
  // and above are no MIDI.
  if (status < 0x80 || status >= 0xF0 || data1 > 127 || data2 > 127) return;
  int k = part == 2 ? 1 : 0;
  // A second track without room hands its events to track 0, because appending to it would return
  // kFull and stop the whole recording.
  if (k == 1 && (!sgBuffers[1].hasRoomAllocated() || sgBuffers[1].count() >= sgBuffers[1].capacity())) {
    LOGf("SavePerformance: overriding track %d=>0, handle[1] %s, len[1] = %d, size[1] = %d", k,
         sgBuffers[1].hasRoomAllocated() ? "OK" : "nil", sgBuffers[1].count(), sgBuffers[1].capacity());
    k = 0;
  }
  // The time is stored twice: the event's own copy becomes music time at the stop, while the other
  // stays wall clock.
  AppendTo(k, MidiEvent{timeStamp, status, data1, data2, 0}, timeStamp);
}

void RecordIncomingController(uint8_t controller, uint8_t value) {
  if (controller < 128) sgControllerValue[controller].store(value);
}

void RecordVolumeMark(int32_t timeStamp, int16_t volume) {
  if (!Recording()) return;
  // Unsigned, so the shift below brings in no sign bits: 300 is 0x012C, giving data2 0x2C and
  // extra 0x01.
  const auto bits = static_cast<uint16_t>(volume);
  // Little-endian like every int16 the schedule carries: data2 the low byte, extra the high one.
  const MidiEvent mark{timeStamp, 0, 0, static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8)};
  // Judged by trackNumber because numberOfTracks is still 0 until the stop.
  const int tracks = gRecordingPerformance->trackNumber[1] >= 0 ? 2 : 1;
  for (int k = 0; k < tracks; ++k)
    if (!AppendTo(k, mark, timeStamp)) return;
}

void GrowPerformanceBuffers() {
  if (!Recording()) return;
  for (int k = 0; k < 2; ++k) {
    RecordingBuffer& b = sgBuffers[k];
    // No room means the track is not followed or its first chunk failed; growing it now would not
    // make it a prepared track.
    if (!b.hasRoomAllocated()) continue;
    if (b.count() + kGrowMargin >= b.capacity()) {
      if (!b.grow()) {
        LOG("SavePerformance: could not grow the recording");
        // Ends recording early, but sgPreparedTracks is untouched, so the events so far are still
        // stored at the stop.
        StopRecording();
        return;
      }
      gRecordingPerformance->capacity[k] = b.capacity();
    }
  }
}

void FinishPerformanceRecording(const Piece* piece, int32_t stop) {
  Performance& p = *gRecordingPerformance;
  gOKToRecordTracks.store(0);
  const int32_t tracks = sgPreparedTracks;
  sgPreparedTracks = 0;
  // From here the contents are settled, which copyOut and release depend on.
  for (RecordingBuffer& b : sgBuffers) b.close();
  const int32_t stopRealTime = winGetMilliseconds();
  p.endMusicTime = stop;
  p.numberOfTracks = tracks;

  bool ok = tracks > 0 && piece != nullptr;
  if (ok) try {
      p.transposeKeyboardPlays = piece->transposeKeyboardPlays;
      // Held keys and pedals are not known by part, so every recorded track gets the releases for
      // all of them.
      std::vector<int> heldKeys;
      for (int key = 0; key < 128; ++key)
        if (gIncomingKeyPressed[key].load() != 0) heldKeys.push_back(key);
      std::vector<int> pedalsDown;
      for (uint8_t c : kPedals) {
        const uint8_t v = sgControllerValue[c].load();
        if (v != 255 && v != 0) pedalsDown.push_back(c);
      }
      // One before the end, so the releases stay inside the span that ends before endMusicTime: a
      // stop at 4800 puts them at 4799.
      const int32_t endTime = stop - 1;
      for (int k = 0; k < tracks && ok; ++k) {
        TrackData& track = p.tracksData[k];
        const int32_t t = p.trackNumber[k];
        const TrackData* solo = (t >= 0 && t < static_cast<int32_t>(piece->trackDataHandle.size()))
                                    ? &piece->trackDataHandle[t]
                                    : nullptr;
        // Controllers the soloist left at another value than the solo track has; the track's value
        // is written back at the end. If it holds 100 and the soloist left 80, 100 is added.
        // Pedals are skipped because they are released to 0.
        std::vector<int> differing;
        if (solo) {
          for (int c : kControllerChaseOrder) {
            if (IsPedal(c)) continue;
            const uint8_t fileValue = solo->controllerValue[c];
            const uint8_t incoming = sgControllerValue[c].load();
            if (fileValue != 255 && incoming != 255 && fileValue != incoming) differing.push_back(c);
          }
        }
        std::vector<MidiEvent> events;
        std::vector<int32_t> realTimes;
        sgBuffers[k].copyOut(events, realTimes);
        events.reserve(events.size() + heldKeys.size() + pedalsDown.size() + differing.size());
        p.tempo = gSaveTempo.load();
        track.volume = 256;
        track.play = true;
        // Wall clock to music time along the follower's record of this performance. Events were
        // claimed by more than one thread, so they are put in time order; none may lie after the
        // releases added at stop - 1.
        for (MidiEvent& e : events) {
          int32_t music = kvRealTimeToMusicTime(e.time);
          // A negative result means no usable music time, so the position is worked out from the
          // start at the saved tempo.
          if (music < 0) music = p.startMusicTime + winFixMul(e.time - p.startRealTime, p.tempo);
          e.time = std::min(music, endTime);
        }
        // Indexes are sorted instead of events so that realTimes can follow the same order. The
        // sort is stable: a note-on and its release both clamped to endTime keep the order they
        // were claimed in.
        std::vector<size_t> index(events.size());
        std::iota(index.begin(), index.end(), size_t{0});
        std::stable_sort(index.begin(), index.end(),
                         [&](size_t a, size_t b) { return events[a].time < events[b].time; });
        std::vector<MidiEvent>& out = track.midiDataHandle;
        std::vector<int32_t>& outReal = p.realTimes[k];
        out.clear();
        outReal.clear();
        // This capacity already includes the releases, so the additions below need no
        // reallocation.
        out.reserve(events.capacity());
        outReal.reserve(events.capacity());
        for (size_t i : index) {
          out.push_back(events[i]);
          outReal.push_back(realTimes[i] - p.startRealTime);
        }
        // Never earlier than the last event: start 1000 and stop 5000 give 3999, but a last event
        // at 4000 makes it 4000.
        const int32_t releaseReal =
            std::max(stopRealTime - p.startRealTime - 1, outReal.empty() ? 0 : outReal.back());
        auto add = [&](uint8_t status, int d1, int d2) {
          out.push_back(MidiEvent{endTime, status, static_cast<uint8_t>(d1), static_cast<uint8_t>(d2), 0});
          outReal.push_back(releaseReal);
        };
        // Appended after the sort, so the releases follow even events that were clamped to the
        // same time.
        for (int key : heldKeys) add(0x80, key, 64);
        for (int c : pedalsDown) add(0xB0, c, 0);
        for (int c : differing) add(0xB0, c, solo->controllerValue[c]);
        for (const MidiEvent& e : out)
          if (e.status == 0x90 && e.data2 > 0) track.hasNoNotes = false;
        p.capacity[k] = static_cast<int32_t>(out.size());
      }
    } catch (const std::bad_alloc&) {
      // Out of memory at the stop drops the whole performance; following itself is unaffected.
      ok = false;
    }
  for (RecordingBuffer& b : sgBuffers) b.release();
  if (!ok) {
    DropRecording(p);
    return;
  }
  int32_t count = 0;
  p.temposHandle = kvGetPerformanceTempos(&count);
  p.numberOfTempos = count;
  // These were released in the recording just made, so they are forgotten and the next one does
  // not release them again.
  for (auto& key : gIncomingKeyPressed) key.store(0);
  for (uint8_t c : kPedals) gIncomingControllerValue[c].store(255);
  for (auto& v : sgControllerValue) v.store(255);
  // Must be set before the record moves to slot 1 and the menu reads its name.
  p.timeString = LocalTimeString();
  SaveNewPerformance();
  SetupPerformanceMenus();
  gUpdateTempo = true;
}

// ---- The stored performances -------------------------------------------------------------------

void SaveNewPerformance() {
  // Whole records move down one place; the oldest falls out, slot 0 starts empty.
  for (int n = kMaxStoredPerformances; n >= 1; --n)
    gRecordedPerformances[n] = std::move(gRecordedPerformances[n - 1]);
  // Moving leaves plain members such as numberOfTracks behind, so the slot is reset explicitly.
  ClearSlot(gRecordedPerformances[0]);
}

std::vector<PerformanceMenuItem> PerformanceMenuItems() {
  std::vector<PerformanceMenuItem> items;
  int number = 1;
  for (int n = 1; n <= kMaxStoredPerformances; ++n) {
    const Performance& p = gRecordedPerformances[n];
    if (p.numberOfTracks <= 0) continue;
    const std::string name = p.timeString.empty() ? "Performance" : p.timeString;
    // The shown number skips empty slots but the id does not: with slots 1 and 3 filled, "2."
    // carries 2327.
    items.push_back({std::to_string(number++) + ". " + name, kPerformanceMenuBaseId + n});
  }
  return items;
}

void SetPerformanceMenuProc(PerformanceMenuProc proc) { sgMenuProc = proc; }

void SetupPerformanceMenus() {
  if (sgMenuProc) sgMenuProc(PerformanceMenuItems());
}

bool HavePerformance() {
  for (int n = 1; n <= kMaxStoredPerformances; ++n)
    if (gRecordedPerformances[n].numberOfTracks > 0) return true;
  return false;
}

void DisposePerformanceData() {
  StopRecording();
  sgPreparedTracks = 0;
  for (RecordingBuffer& b : sgBuffers) {
    b.close();
    b.release();
  }
  for (Performance& p : gRecordedPerformances) ClearSlot(p);
  gPlayingPerformance = &gRecordedPerformances[1];
  SetupPerformanceMenus();
}

void ResetPerformanceState() {
  // Removed first, so the menu rebuild inside DisposePerformanceData calls nothing.
  sgMenuProc = nullptr;
  for (auto& v : sgControllerValue) v.store(255);
  SetRecordingAllocationFailure(false);
  DisposePerformanceData();
  gOldStylePlayback = false;
  gStartPerformanceVolume = 256;
  gStartPlaybackVolume = 256;
}
