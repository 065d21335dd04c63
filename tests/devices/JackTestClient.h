// A JACK client for the device tests: a MIDI input port that records what arrives (with the time
// of its frame) and a MIDI output port that plays what the test queues, at the next period, or a
// fixed schedule given at construction, each message at its own frame within the period. The
// process callback only touches memory prepared before activation and atomics.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class JackTestClient {
 public:
  struct Received {
    jack_time_t timeUs;  // jack_get_time() base (the monotonic clock, µs)
    uint32_t size;
    uint8_t bytes[8];
  };

  // One message of a schedule, due `ms` after the start that start() sets.
  struct Scheduled {
    double ms;
    uint8_t bytes[3];
    uint64_t frame = 0;  // the same in frames, set by the client
  };

  explicit JackTestClient(const char* name, std::vector<Scheduled> schedule = {})
      : schedule_(std::move(schedule)) {
    jack_status_t status{};
    client_ = jack_client_open(name, JackNoStartServer, &status);
    if (!client_) return;
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (Scheduled& m : schedule_)
      m.frame = static_cast<uint64_t>(std::llround(m.ms * sampleRate() / 1000.0));
    sentFrames_.assign(schedule_.size(), 0);
    toSend_ = jack_ringbuffer_create(1 << 14);
    jack_set_process_callback(client_, &Process, this);
    if (jack_activate(client_) != 0) close();
  }
  ~JackTestClient() {
    close();
    if (toSend_) jack_ringbuffer_free(toSend_);
  }
  JackTestClient(const JackTestClient&) = delete;
  JackTestClient& operator=(const JackTestClient&) = delete;

  bool ok() const { return client_ && in_ && out_; }
  std::string fullName() const { return client_ ? jack_get_client_name(client_) : ""; }
  jack_nframes_t periodFrames() const { return jack_get_buffer_size(client_); }
  double periodUs() const { return 1e6 * periodFrames() / sampleRate(); }
  jack_nframes_t sampleRate() const { return jack_get_sample_rate(client_); }
  bool connected() const { return jack_port_connected(in_) > 0 && jack_port_connected(out_) > 0; }
  bool outputConnected() const { return jack_port_connected(out_) > 0; }

  // Plays a short message at the next period.
  void send(std::initializer_list<uint8_t> bytes) {
    uint8_t record[4] = {static_cast<uint8_t>(bytes.size()), 0, 0, 0};
    std::copy(bytes.begin(), bytes.end(), record + 1);
    jack_ringbuffer_write(toSend_, reinterpret_cast<const char*>(record), sizeof record);
  }

  // Plays the schedule from `lead` frames after the current frame.
  void start(jack_nframes_t lead) { startFrame_.store(jack_frame_time(client_) + lead + 1); }
  bool finished() const { return next_.load() >= schedule_.size(); }
  // When scheduled message i went out (valid once finished()).
  jack_time_t sentUs(size_t i) const { return jack_frames_to_time(client_, sentFrames_[i]); }

  size_t receivedCount() const { return count_.load(std::memory_order_acquire); }
  std::vector<Received> received() const {
    return std::vector<Received>(received_.begin(), received_.begin() + receivedCount());
  }

 private:
  void close() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
      client_ = nullptr;
    }
  }

  static int Process(jack_nframes_t frames, void* user) {
    auto* self = static_cast<JackTestClient*>(user);
    void* inBuffer = jack_port_get_buffer(self->in_, frames);
    jack_nframes_t cycleStart = jack_last_frame_time(self->client_);
    uint32_t events = jack_midi_get_event_count(inBuffer);
    for (uint32_t i = 0; i < events; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, inBuffer, i) != 0) continue;
      size_t n = self->count_.load(std::memory_order_relaxed);
      if (n >= self->received_.size()) break;
      Received& r = self->received_[n];
      r.timeUs = jack_frames_to_time(self->client_, cycleStart + event.time);
      r.size = static_cast<uint32_t>(std::min<size_t>(event.size, sizeof r.bytes));
      std::memcpy(r.bytes, event.buffer, r.size);
      self->count_.store(n + 1, std::memory_order_release);
    }
    void* outBuffer = jack_port_get_buffer(self->out_, frames);
    jack_midi_clear_buffer(outBuffer);
    uint8_t record[4];
    while (jack_ringbuffer_read_space(self->toSend_) >= sizeof record) {
      jack_ringbuffer_read(self->toSend_, reinterpret_cast<char*>(record), sizeof record);
      jack_midi_event_write(outBuffer, 0, record + 1, record[0]);
    }
    self->playSchedule(outBuffer, frames, cycleStart);
    return 0;
  }

  void playSchedule(void* outBuffer, jack_nframes_t frames, jack_nframes_t cycleStart) {
    const uint64_t start = startFrame_.load();
    if (start == 0) return;
    // This period's first frame counted from the start (negative before it): the frame counter
    // wraps, so the difference is taken modulo 2^32 and read as signed.
    const int64_t cycleFrom = static_cast<int32_t>(static_cast<jack_nframes_t>(cycleStart - start));
    size_t next = next_.load(std::memory_order_relaxed);
    for (; next < schedule_.size(); ++next) {
      const Scheduled& m = schedule_[next];
      const int64_t offset = std::max<int64_t>(0, static_cast<int64_t>(m.frame) - cycleFrom);
      if (cycleFrom < -static_cast<int64_t>(frames) || offset >= frames) break;
      if (jack_midi_event_write(outBuffer, static_cast<jack_nframes_t>(offset), m.bytes,
                                (m.bytes[0] & 0xE0) == 0xC0 ? 2 : 3) != 0)
        break;  // no room left in this period: the rest goes in the next
      sentFrames_[next] = cycleStart + static_cast<jack_nframes_t>(offset);
    }
    next_.store(next, std::memory_order_release);
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
  jack_ringbuffer_t* toSend_ = nullptr;
  std::vector<Scheduled> schedule_;
  std::vector<jack_nframes_t> sentFrames_;
  std::atomic<uint64_t> startFrame_{0};
  std::atomic<size_t> next_{0};
  std::array<Received, 8192> received_{};
  std::atomic<size_t> count_{0};
};
