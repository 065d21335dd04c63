#include "app/Logging.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr size_t kLineBufferSize = 10240;  // a longer line is cut to this size, terminator included

std::string StateFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return std::string(state) + "/sonaverde/";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/state/sonaverde/";
  return "./";
}

void MakeFoldersFor(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
    ::mkdir(file.substr(0, slash).c_str(), 0755);  // an existing folder is fine
  }
}

std::string FormatTime(std::time_t when, const char* format) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[257];
  const size_t length = std::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

// Everything the log keeps between calls. Config and queue share one mutex that is held only while
// a line is built and queued, never during file I/O, so the real-time threads wait at most for
// another thread's queueing.
struct LogState {
  std::mutex mutex;
  std::condition_variable wake;     // writer: lines queued or shutting down
  std::condition_variable drained;  // LogFlush: the queue is empty and nothing is being written
  std::string logBaseName, logExtension, logFileName, logLastDate;
  bool logMonthlyFiles = false;
  bool exactFile = false;  // set by LogToFile: logFileName is a full path, not built from the parts
  std::function<std::time_t()> clock;
  std::deque<std::pair<std::string, std::string>> queue;  // (file, line)
  bool writing = false;
  bool stopping = false;
  std::thread writer;

  ~LogState() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    if (writer.joinable()) writer.join();
  }
};

LogState& State() {
  static LogState state;
  return state;
}

std::time_t Now(LogState& s) { return s.clock ? s.clock() : std::time(nullptr); }

void WriterLoop() {
  LogState& s = State();
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
    if (s.queue.empty()) return;  // stopping with nothing left to write
    auto [file, line] = std::move(s.queue.front());
    s.queue.pop_front();
    s.writing = true;
    lock.unlock();
    // Opened and closed per line, so the log survives a crash. Its folders are made only when the
    // file cannot be opened; a file that still cannot be opened is skipped.
    std::FILE* f = std::fopen(file.c_str(), "a");
    if (!f) {
      MakeFoldersFor(file);
      f = std::fopen(file.c_str(), "a");
    }
    if (f) {
      std::fputs(line.c_str(), f);
      std::fclose(f);
    }
    lock.lock();
    s.writing = false;
    if (s.queue.empty()) s.drained.notify_all();
  }
}

void ConstructLogFilenameLocked(LogState& s) {
  if (s.exactFile) return;
  if (s.logBaseName.empty()) {
    s.logFileName.clear();
    return;
  }
  std::string name = s.logBaseName[0] == '-' ? "" : StateFolder();
  name += s.logBaseName;
  if (s.logMonthlyFiles) name += "_" + FormatTime(Now(s), "%d%b%y").substr(2);
  if (!s.logExtension.empty()) name += "." + s.logExtension;
  s.logFileName = name;
}

void LogInitLocked(LogState& s, const char* baseName, const char* extension, bool monthlyFiles) {
  s.exactFile = false;
  s.logBaseName = baseName ? baseName : "";
  s.logExtension = extension ? extension : "";
  s.logMonthlyFiles = monthlyFiles;
  ConstructLogFilenameLocked(s);
  s.logLastDate = FormatTime(Now(s), "%D");
}

// Takes the default configuration when none was made; false when writing is off. Every call checks
// this before it builds its line: a normal run switches the log off at start-up, and the MIDI input
// and timer threads then neither format nor allocate for it.
bool WritingLocked(LogState& s) {
  if (s.logFileName.empty()) LogInitLocked(s, "Logging", "log", false);
  return !s.logFileName.empty() && s.logFileName[0] != '-';
}

bool Writing() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  return WritingLocked(s);
}

// Queues one line; the caller has found writing on.
void QueueLineLocked(LogState& s, std::string text) {
  text += '\n';
  s.queue.emplace_back(s.logFileName, std::move(text));
  if (!s.writer.joinable()) s.writer = std::thread(WriterLoop);
  s.wake.notify_one();
}

// A new day writes the date alone first; with monthly files a new month also starts a new file.
void DateCheckLocked(LogState& s) {
  const std::string today = FormatTime(Now(s), "%D");
  if (today == s.logLastDate) return;
  if (s.logMonthlyFiles && today.compare(0, 2, s.logLastDate, 0, 2) != 0) ConstructLogFilenameLocked(s);
  QueueLineLocked(s, today);
  s.logLastDate = today;
}

std::string Format(const char* format, va_list args) {
  char line[kLineBufferSize];
  std::vsnprintf(line, sizeof line, format, args);
  return line;
}

}  // namespace

void LogInit(const char* /*ignoredPath*/, const char* baseName, const char* extension, bool monthlyFiles) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  LogInitLocked(s, baseName, extension, monthlyFiles);
}

void LogToFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  LogInitLocked(s, path.empty() ? "-" : path.c_str(), nullptr, false);
  if (!path.empty()) {
    s.exactFile = true;
    s.logFileName = path;
  }
}

void LOG(const char* text) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (!WritingLocked(s)) return;
  std::string line(text ? text : "");
  if (line.size() >= kLineBufferSize) line.resize(kLineBufferSize - 1);
  QueueLineLocked(s, std::move(line));
}

void LOGt(const char* text) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (!WritingLocked(s)) return;
  DateCheckLocked(s);
  std::string line = FormatTime(Now(s), "%T") + " " + (text ? text : "");
  if (line.size() >= kLineBufferSize) line.resize(kLineBufferSize - 1);
  QueueLineLocked(s, std::move(line));
}

void LOGf(const char* format, ...) {
  if (!Writing()) return;
  va_list args;
  va_start(args, format);
  std::string line = Format(format, args);
  va_end(args);
  LOG(line.c_str());
}

void LOGtf(const char* format, ...) {
  if (!Writing()) return;
  va_list args;
  va_start(args, format);
  std::string line = Format(format, args);
  va_end(args);
  LOGt(line.c_str());
}

std::string NowAsString(int mode, const char* suffix) {
  static const char* const kFormats[] = {"%D", "%T", "%D %T", "%T %a, %b %d, %Y", "%d%b%y", "%H%M%S"};
  LogState& s = State();
  std::time_t now;
  {
    std::lock_guard lock(s.mutex);
    now = Now(s);
  }
  std::string text = (mode >= 1 && mode <= 6) ? FormatTime(now, kFormats[mode - 1]) : "";
  if (suffix) text += suffix;
  return text;
}

void LogFlush() {
  LogState& s = State();
  std::unique_lock lock(s.mutex);
  s.drained.wait(lock, [&] { return s.queue.empty() && !s.writing; });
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
  LogFlush();
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.logBaseName.clear();
  s.logExtension.clear();
  s.logFileName.clear();
  s.logLastDate.clear();
  s.logMonthlyFiles = false;
  s.exactFile = false;
  s.clock = nullptr;
}
