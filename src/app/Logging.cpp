#include "app/Logging.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr size_t kLineBufferSize = 10240;  // a longer line is cut to this size, terminator included
// Lines the real-time threads may have waiting at once; a line that finds the ring full is dropped
// and counted, and the count is written with the next line.
constexpr size_t kRingLines = 64;

std::string StateFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return std::string(state) + "/sonaverde/";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/state/sonaverde/";
  return "./";
}

std::string FormatTime(std::time_t when, const char* format) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[257];
  const size_t length = std::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

// Whether lines are written: not configured yet (the first line takes the default file), on, or off.
// Read without a lock by the real-time threads.
enum Mode : int { kUnconfigured, kOn, kOff };

// One line from a real-time thread: its text and, for a timestamped line, its time.
struct RingSlot {
  std::atomic<uint64_t> sequence{0};
  std::time_t when = 0;
  bool timestamped = false;
  char text[kLineBufferSize] = {};
};

// Everything the log keeps between calls.
//
// A line from an ordinary thread (the user-interface thread, the CLI) is written before its call
// returns, under `mutex`, after the real-time lines queued before it. The MIDI input and timer
// threads never take `mutex` and never allocate: their lines go into a fixed ring (a bounded
// multi-producer queue with a sequence number per slot), which the writer thread, or the next
// ordinary line, takes out and writes. Every write opens and closes the file, so the log survives
// a crash.
struct LogState {
  std::mutex mutex;  // configuration, the file, and taking lines out of the ring
  std::string logBaseName, logExtension, logFileName, logLastDate;
  bool logMonthlyFiles = false;
  bool exactFile = false;  // set by LogToFile: logFileName is a full path, not built from the parts
  std::function<std::time_t()> clock;
  std::atomic<int> mode{kUnconfigured};

  std::array<RingSlot, kRingLines> ring;
  std::atomic<uint64_t> enqueuePosition{0};
  uint64_t dequeuePosition = 0;  // under `mutex`
  std::atomic<uint32_t> dropped{0};

  std::mutex writerMutex;  // only for the writer's sleep
  std::condition_variable wake;
  std::atomic<bool> stopping{false};
  std::thread writer;

  LogState() {
    for (size_t i = 0; i < kRingLines; ++i) ring[i].sequence.store(i, std::memory_order_relaxed);
  }
  ~LogState() {
    stopping = true;
    wake.notify_all();
    if (writer.joinable()) writer.join();
  }
};

LogState& State() {
  static LogState state;
  return state;
}

thread_local bool tlRealTimeThread = false;

std::time_t NowLocked(LogState& s) { return s.clock ? s.clock() : std::time(nullptr); }

void ConstructLogFilenameLocked(LogState& s) {
  if (s.exactFile) return;
  if (s.logBaseName.empty()) {
    s.logFileName.clear();
    return;
  }
  std::string name = s.logBaseName[0] == '-' ? "" : StateFolder();
  name += s.logBaseName;
  if (s.logMonthlyFiles) name += "_" + FormatTime(NowLocked(s), "%d%b%y").substr(2);
  if (!s.logExtension.empty()) name += "." + s.logExtension;
  s.logFileName = name;
}

void LogInitLocked(LogState& s, const char* baseName, const char* extension, bool monthlyFiles) {
  s.exactFile = false;
  s.logBaseName = baseName ? baseName : "";
  s.logExtension = extension ? extension : "";
  s.logMonthlyFiles = monthlyFiles;
  ConstructLogFilenameLocked(s);
  s.logLastDate = FormatTime(NowLocked(s), "%D");
  s.mode = s.logFileName.empty() ? kUnconfigured : s.logFileName[0] == '-' ? kOff : kOn;
}

// Takes the default configuration when none was made; false when writing is off.
bool WritingLocked(LogState& s) {
  if (s.logFileName.empty()) LogInitLocked(s, "Logging", "log", false);
  return s.mode.load() == kOn;
}

// Appends one line (its "\n" added) to the file. Only the program's own folder in the state folder
// is ever made, and only when the file will not open; an exact file (--log) is written where it was
// asked for or not at all.
void AppendLocked(LogState& s, const char* text, size_t length) {
  std::FILE* f = std::fopen(s.logFileName.c_str(), "a");
  if (!f && !s.exactFile && s.logBaseName[0] != '-') {
    std::error_code ignored;
    std::filesystem::create_directories(StateFolder(), ignored);
    f = std::fopen(s.logFileName.c_str(), "a");
  }
  if (!f) return;
  std::fwrite(text, 1, length, f);
  std::fputc('\n', f);
  std::fclose(f);
}

void AppendLocked(LogState& s, const std::string& line) { AppendLocked(s, line.data(), line.size()); }

// A new day writes the date alone first; with monthly files a new month also starts a new file.
void DateCheckLocked(LogState& s, std::time_t when) {
  const std::string today = FormatTime(when, "%D");
  if (today == s.logLastDate) return;
  if (s.logMonthlyFiles && today.compare(0, 2, s.logLastDate, 0, 2) != 0) ConstructLogFilenameLocked(s);
  AppendLocked(s, today);
  s.logLastDate = today;
}

// Writes every line the real-time threads have queued, in the order they were queued.
void DrainRingLocked(LogState& s) {
  const bool writing = WritingLocked(s);
  for (;;) {
    RingSlot& slot = s.ring[s.dequeuePosition % kRingLines];
    if (slot.sequence.load(std::memory_order_acquire) != s.dequeuePosition + 1) break;
    if (writing) {
      if (slot.timestamped) {
        DateCheckLocked(s, slot.when);
        const std::string line = FormatTime(slot.when, "%T") + " " + slot.text;
        AppendLocked(s, line);
      } else {
        AppendLocked(s, slot.text, std::strlen(slot.text));
      }
    }
    slot.sequence.store(s.dequeuePosition + kRingLines, std::memory_order_release);
    ++s.dequeuePosition;
  }
  if (const uint32_t lost = s.dropped.exchange(0); lost > 0 && writing)
    AppendLocked(s, std::to_string(lost) + " log lines from the real-time threads were lost (queue full)");
}

void WriterLoop() {
  LogState& s = State();
  while (!s.stopping.load()) {
    {
      std::unique_lock sleep(s.writerMutex);
      // A wake-up can be missed (the real-time threads notify without the lock): the timeout
      // bounds how long a line waits then.
      s.wake.wait_for(sleep, std::chrono::milliseconds(20));
    }
    std::lock_guard lock(s.mutex);
    DrainRingLocked(s);
  }
  std::lock_guard lock(s.mutex);
  DrainRingLocked(s);
}

void EnsureWriterLocked(LogState& s) {
  if (!s.writer.joinable()) s.writer = std::thread(WriterLoop);
}

// A real-time thread's line: claims a slot, formats into it and publishes it. No lock, no allocation.
void QueueRealTime(bool timestamped, const char* format, va_list* args, const char* text) {
  LogState& s = State();
  uint64_t position = s.enqueuePosition.load(std::memory_order_relaxed);
  RingSlot* slot = nullptr;
  for (;;) {
    slot = &s.ring[position % kRingLines];
    const uint64_t sequence = slot->sequence.load(std::memory_order_acquire);
    if (sequence == position) {
      if (s.enqueuePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (sequence < position) {
      s.dropped.fetch_add(1, std::memory_order_relaxed);
      return;  // full
    } else {
      position = s.enqueuePosition.load(std::memory_order_relaxed);
    }
  }
  slot->timestamped = timestamped;
  slot->when = timestamped ? std::time(nullptr) : 0;
  if (format) {
    std::vsnprintf(slot->text, sizeof slot->text, format, *args);
  } else {
    std::snprintf(slot->text, sizeof slot->text, "%s", text ? text : "");
  }
  slot->sequence.store(position + 1, std::memory_order_release);
  s.wake.notify_one();
}

// An ordinary thread's line, written before this returns (after the queued real-time lines).
void WriteNow(bool timestamped, const char* format, va_list* args, const char* text) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  DrainRingLocked(s);
  if (!WritingLocked(s)) return;
  char line[kLineBufferSize];
  if (format) {
    std::vsnprintf(line, sizeof line, format, *args);
  } else {
    std::snprintf(line, sizeof line, "%s", text ? text : "");
  }
  if (timestamped) {
    const std::time_t now = NowLocked(s);
    DateCheckLocked(s, now);
    std::string stamped = FormatTime(now, "%T") + " " + line;
    if (stamped.size() >= kLineBufferSize) stamped.resize(kLineBufferSize - 1);
    AppendLocked(s, stamped);
  } else {
    AppendLocked(s, line, std::strlen(line));
  }
}

void Log(bool timestamped, const char* format, va_list* args, const char* text) {
  if (State().mode.load(std::memory_order_relaxed) == kOff) return;
  if (tlRealTimeThread)
    QueueRealTime(timestamped, format, args, text);
  else
    WriteNow(timestamped, format, args, text);
}

}  // namespace

void LogInit(const char* /*ignoredPath*/, const char* baseName, const char* extension, bool monthlyFiles) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  DrainRingLocked(s);
  LogInitLocked(s, baseName, extension, monthlyFiles);
}

bool LogToFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  DrainRingLocked(s);
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!path.empty() && !folder.empty() && !std::filesystem::is_directory(folder, error)) {
    LogInitLocked(s, "-", nullptr, false);
    return false;
  }
  LogInitLocked(s, path.empty() ? "-" : path.c_str(), nullptr, false);
  if (!path.empty()) {
    s.exactFile = true;
    s.logFileName = path;
    s.mode = kOn;
  }
  return true;
}

void LogMarkRealTimeThread() {
  tlRealTimeThread = true;
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  EnsureWriterLocked(s);
}

void LOG(const char* text) { Log(false, nullptr, nullptr, text); }

void LOGt(const char* text) { Log(true, nullptr, nullptr, text); }

void LOGf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Log(false, format, &args, nullptr);
  va_end(args);
}

void LOGtf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Log(true, format, &args, nullptr);
  va_end(args);
}

std::string NowAsString(int mode, const char* suffix) {
  static const char* const kFormats[] = {"%D", "%T", "%D %T", "%T %a, %b %d, %Y", "%d%b%y", "%H%M%S"};
  LogState& s = State();
  std::time_t now;
  {
    std::lock_guard lock(s.mutex);
    now = NowLocked(s);
  }
  std::string text = (mode >= 1 && mode <= 6) ? FormatTime(now, kFormats[mode - 1]) : "";
  if (suffix) text += suffix;
  return text;
}

void LogFlush() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  DrainRingLocked(s);
}

std::string LogFileName() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.logFileName.empty() || s.logFileName[0] == '-') return "";
  return s.logFileName;
}

void LogSetClockForTesting(std::function<std::time_t()> clock) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.clock = std::move(clock);
}

void ResetLoggingState() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  DrainRingLocked(s);
  s.logBaseName.clear();
  s.logExtension.clear();
  s.logFileName.clear();
  s.logLastDate.clear();
  s.logMonthlyFiles = false;
  s.exactFile = false;
  s.clock = nullptr;
  s.mode = kUnconfigured;
  s.dropped = 0;
}
