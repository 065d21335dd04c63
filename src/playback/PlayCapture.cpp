/*
 * Gathers outgoing MIDI messages and metronome click labels while a run plays, then lays them out
 * as a three-track MIDI file. start() empties the lists and installs two observers, which append
 * under one mutex; stop() removes the observers and leaves the lists. messages() and clickLabels()
 * hand out copies, from which toFile() builds the tracks that write() saves.
 */
#include "playback/PlayCapture.h"

#include <algorithm>

#include "platform/Multimedia.h"
#include "playback/PlayRoutine.h"

namespace {
SmfEvent CaptureEvent(int64_t ticks, const std::vector<uint8_t>& bytes) {
  // Needs at least one byte; toFile() skips empty messages before it gets here.
  uint8_t status = bytes[0];
  // A two-byte message such as a program change passes 0 as its second data byte.
  if (status >= 0x80 && status < 0xF0 && bytes.size() >= 2)
    return SmfChannelEvent(ticks, status, bytes[1], bytes.size() > 2 ? bytes[2] : 0);
  if (status == 0xF0) return SmfSysEx(ticks, bytes);
  return SmfEscape(ticks, bytes);
}
}  // namespace

void PlayCapture::start(int32_t startTimeMs, size_t expectedMessages) {
  startTimeMs_ = startTimeMs;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->sent.clear();
    shared_->longs.clear();
    shared_->sent.reserve(expectedMessages);
    shared_->longs.reserve(1024);
    shared_->clicks.clear();
    shared_->clicks.reserve(4096);
  }
  SetMetronomeClickObserver(&PlayCapture::ObserveClick, shared_.get());
  // The lambda holds its own share of the lists, so they stay alive for as long as the observer
  // does.
  std::shared_ptr<Shared> shared = shared_;
  SetMidiSendObserver([shared](int slot, const uint8_t* bytes, size_t size, int32_t timeMs) {
    Raw raw{slot, timeMs, 0, {}, -1};
    std::lock_guard<std::mutex> hold(shared->lock);
    // Up to 11 bytes stay inline; a 12-byte SysEx goes to `longs`, leaving size 0 and its index
    // there.
    if (size <= sizeof raw.bytes) {
      raw.size = static_cast<uint8_t>(size);
      std::copy(bytes, bytes + size, raw.bytes);
    } else {
      raw.longIndex = static_cast<int32_t>(shared->longs.size());
      shared->longs.emplace_back(bytes, bytes + size);
    }
    shared->sent.push_back(raw);
  });
}

void PlayCapture::ObserveClick(void* context, int32_t clickIndex, int32_t musicTime) {
  Shared& shared = *static_cast<Shared*>(context);
  std::lock_guard<std::mutex> hold(shared.lock);
  // Taken under the lock that guards `sent`: with 5 messages already stored, `before` is 5, the
  // index the next one will get.
  shared.clicks.push_back(ClickLabel{clickIndex, musicTime, shared.sent.size()});
}

void PlayCapture::stop() {
  SetMidiSendObserver(nullptr);
  SetMetronomeClickObserver(nullptr, nullptr);
}

std::vector<PlayCapture::ClickLabel> PlayCapture::clickLabels() {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->clicks;
}

std::vector<CapturedMessage> PlayCapture::messages() {
  std::lock_guard<std::mutex> hold(shared_->lock);
  std::vector<CapturedMessage> out;
  out.reserve(shared_->sent.size());
  for (const Raw& raw : shared_->sent) {
    CapturedMessage m;
    m.slot = raw.slot;
    m.timeMs = raw.timeMs;
    // Index 0 is a valid long message, so -1 alone marks an inline one.
    if (raw.longIndex >= 0) {
      m.bytes = shared_->longs[raw.longIndex];
    } else {
      m.bytes.assign(raw.bytes, raw.bytes + raw.size);
    }
    out.push_back(std::move(m));
  }
  return out;
}

SmfFile PlayCapture::toFile() {
  SmfFile file;
  file.format = 1;
  file.division = 1000;
  file.conductor.events.push_back(SmfTempo(0, 1000000));
  file.tracks.resize(3);
  file.tracks[0].name = "Output A";
  file.tracks[1].name = "Output B";
  file.tracks[2].name = "Sync";
  const std::vector<ClickLabel> clicks = clickLabels();
  size_t click = 0;
  const std::vector<CapturedMessage> sent = messages();
  for (size_t i = 0; i < sent.size(); ++i) {
    const CapturedMessage& m = sent[i];
    // A skipped message does not consume a waiting label; the label moves on to the next message
    // written.
    if (m.slot < 0 || m.slot > 2 || m.bytes.empty()) continue;
    // With a start at 5000, a message at 5250 lands on tick 250 and one at 4990 on tick 0.
    int64_t ticks = std::max<int64_t>(0, int64_t{m.timeMs} - startTimeMs_);
    // A label goes with the first message sent after it: the click's note.
    for (; click < clicks.size() && clicks[click].before <= i; ++click) {
      const std::string text =
          "click " + std::to_string(clicks[click].clickIndex) + " " + std::to_string(clicks[click].musicTime);
      file.tracks[m.slot].events.push_back(SmfMetaText(ticks, 0x01, text));
    }
    file.tracks[m.slot].events.push_back(CaptureEvent(ticks, m.bytes));
  }
  return file;
}

bool PlayCapture::write(const std::string& path, std::string& error) {
  return WriteStandardMidiFile(toFile(), path, error);
}
