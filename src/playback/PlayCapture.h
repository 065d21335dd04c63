// A record of everything sent to the three outputs, in the order sent, written as a format-1 MIDI
// file: one track per output (A, B, sync), 1000 ticks a quarter at 1,000,000 us a quarter, so one
// tick is one millisecond from the capture's start. Channel messages and SysEx are stored as
// usual; system real-time and common messages (clock, start, continue, stop, song position,
// quarter frames, reset) as F7 escape events. Each metronome click is labelled with the beat it
// sounds: a text event "click INDEX MUSIC" (its index in the piece's click track and its music time)
// just before the click's note on the click's output track.
//
// It observes the device layer's sends (SetMidiSendObserver), which may come from the timer
// thread: the list is guarded, room is reserved up front so that a run seldom grows it, and short
// messages are kept inline, so only SysEx allocates on the sending thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "piece/WriteFile.h"

struct CapturedMessage {
  int slot = 0;  // 0 Output A, 1 Output B, 2 sync output
  int32_t timeMs = 0;
  std::vector<uint8_t> bytes;
};

class PlayCapture {
 public:
  // Starts observing; times count from `startTimeMs` on the program's clock.
  void start(int32_t startTimeMs, size_t expectedMessages = 1 << 16);
  // Stops observing (the messages stay).
  void stop();
  std::vector<CapturedMessage> messages();
  // The clicks' labels: index in the click track, music time, and how many messages were sent
  // before the click's note.
  struct ClickLabel {
    int32_t clickIndex = 0;
    int32_t musicTime = 0;
    size_t before = 0;
  };
  std::vector<ClickLabel> clickLabels();
  // The capture as a MIDI file description, and written to `path`.
  SmfFile toFile();
  bool write(const std::string& path, std::string& error);

 private:
  struct Raw {
    int slot;
    int32_t timeMs;
    uint8_t size;  // bytes kept inline (0 = a long message in `longs`)
    uint8_t bytes[11];
    int32_t longIndex;
  };
  struct Shared {
    std::mutex lock;
    std::vector<Raw> sent;
    std::vector<std::vector<uint8_t>> longs;
    std::vector<ClickLabel> clicks;
  };
  static void ObserveClick(void* context, int32_t clickIndex, int32_t musicTime);
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  int32_t startTimeMs_ = 0;
};
