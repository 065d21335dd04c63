#include "ProbeFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Arguments.h"

namespace {

constexpr size_t kMaxLineLength = 64;   // a time is at most 10 digits; blanks around it allowed
constexpr size_t kMaxProbes = 1000000;  // far more than a run of a piece can ask about
constexpr int kFifoSilenceMs = 3000;    // how long a FIFO's writer may keep us waiting

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool TakeLine(std::string line, size_t number, const std::string& path, std::vector<int32_t>& probes,
              std::string& error) {
  const size_t begin = line.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return true;  // blank lines are allowed
  line = line.substr(begin, line.find_last_not_of(" \t\r") - begin + 1);
  int32_t value = 0;
  if (line[0] == '+' || !ParseInteger(line, 0, INT32_MAX, value)) {
    error = path + " line " + std::to_string(number) + ": not a time in ms from 0 to 2147483647";
    return false;
  }
  if (probes.size() >= kMaxProbes) {
    error = path + ": more than " + std::to_string(kMaxProbes) + " times";
    return false;
  }
  probes.push_back(value);
  return true;
}

}  // namespace

bool ReadProbeFile(const std::string& path, std::vector<int32_t>& probes, std::string& error) {
  probes.clear();
  // Non-blocking, so that opening a FIFO does not wait for a writer; waiting is done below, bounded.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
    error = path + ": not a regular file or FIFO";
    return false;
  }
  const bool fifo = S_ISFIFO(st.st_mode);
  std::string line;
  size_t lineNumber = 1;
  char buffer[4096];
  for (;;) {
    if (fifo) {
      pollfd waiting{file.fd, POLLIN, 0};
      const int ready = ::poll(&waiting, 1, kFifoSilenceMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        error = path + ": nothing written to it for " + std::to_string(kFifoSilenceMs / 1000) + " s";
        return false;
      }
    }
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      error = path + ": " + std::strerror(errno);
      return false;
    }
    // After poll, an empty read of a FIFO means its writer has come and gone: the end.
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n') {
        if (line.size() >= kMaxLineLength) {
          error = path + " line " + std::to_string(lineNumber) + ": longer than " +
                  std::to_string(kMaxLineLength) + " characters";
          return false;
        }
        line.push_back(buffer[i]);
        continue;
      }
      if (!TakeLine(line, lineNumber, path, probes, error)) return false;
      line.clear();
      ++lineNumber;
    }
  }
  if (!TakeLine(line, lineNumber, path, probes, error)) return false;
  std::stable_sort(probes.begin(), probes.end());
  return true;
}
