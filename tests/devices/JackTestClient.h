// A JACK client for the device tests: a MIDI input port that records what arrives (with the time
// of its frame) and a MIDI output port that plays what the test queues. The process callback only
// touches preallocated memory and atomics.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <array>
#include <atomic>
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

  explicit JackTestClient(const char* name) {
    jack_status_t status{};
    client_ = jack_client_open(name, JackNoStartServer, &status);
    if (!client_) return;
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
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
  jack_nframes_t sampleRate() const { return jack_get_sample_rate(client_); }

  // Plays a short message at the next period.
  void send(std::initializer_list<uint8_t> bytes) {
    uint8_t record[4] = {static_cast<uint8_t>(bytes.size()), 0, 0, 0};
    std::copy(bytes.begin(), bytes.end(), record + 1);
    jack_ringbuffer_write(toSend_, reinterpret_cast<const char*>(record), sizeof record);
  }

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
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
  jack_ringbuffer_t* toSend_ = nullptr;
  std::array<Received, 4096> received_{};
  std::atomic<size_t> count_{0};
};
