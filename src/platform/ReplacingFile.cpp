/*
 * Fills a hidden temporary next to the target, then renames it into place. open() checks the
 * target and sets up the stream, write() and fail() remember the first error, and commit() either
 * renames or removes the temporary. A non-null stream_ means a temporary is pending, so open()
 * must succeed before anything is written.
 */
#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// The temporary has to share the target's folder because rename() cannot cross file systems.
// "song.mid" gives "." and "/song.mid" gives "/".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The umask, read without changing it (umask() would change it for every thread for a moment).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The octal value follows the six characters of "Umask:"; strtoul skips the whitespace before
    // it.
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

std::string Reason(const std::string& path, int errorNumber) {
  return "cannot write " + path + ": " + std::strerror(errorNumber);
}

// Looks at the target without following a symlink. True when it may be replaced; `mode` is then
// the mode the finished file gets.
bool CheckTarget(const std::string& path, mode_t newFileMode, mode_t& mode, std::string& error) {
  if (path.empty() || path.back() == '/') {
    error = Reason(path, EISDIR);
    return false;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      error = "cannot write " + path + ": it exists and is not a regular file";
      return false;
    }
    mode = st.st_mode & 07777;
    return true;
  }
  // Only ENOENT means a new file; after another error the target's state is unknown, so it is
  // refused.
  if (errno != ENOENT) {
    error = Reason(path, errno);
    return false;
  }
  // For example, 0666 under umask 022 gives 0644.
  mode = newFileMode & ~CurrentUmask();
  return true;
}

}  // namespace

bool ReplacingFile::open(const std::string& path, std::string& error, unsigned newFileMode) {
  discard();
  mode_t mode = 0;
  if (!CheckTarget(path, static_cast<mode_t>(newFileMode), mode, error)) return false;
  std::string pattern = FolderOf(path) + "/." + NameOf(path) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp creates with O_EXCL: it never opens an existing file or follows a planted symlink.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = Reason(path, errno);
    return false;
  }
  stream_ = ::fdopen(fd, "w+b");
  if (!stream_) {
    error = Reason(path, errno);
    ::close(fd);
    ::unlink(name.data());
    return false;
  }
  path_ = path;
  temporary_ = name.data();
  mode_ = mode;
  writeErrno_ = 0;
  return true;
}

bool ReplacingFile::write(const void* data, size_t size) {
  if (!stream_) return false;
  if (size == 0) return writeErrno_ == 0;
  if (std::fwrite(data, 1, size, stream_) != size) fail(errno != 0 ? errno : EIO);
  return writeErrno_ == 0;
}

void ReplacingFile::fail(int errorNumber) {
  // Keeps the first error and ignores later ones. Zero becomes EIO, because 0 in writeErrno_ means
  // no failure.
  if (writeErrno_ == 0) writeErrno_ = errorNumber != 0 ? errorNumber : EIO;
}

bool ReplacingFile::commit(std::string& error) {
  if (!stream_) {
    error = Reason(path_, EBADF);
    return false;
  }
  int failure = writeErrno_;
  // stdio may still hold bytes, so they are flushed before fsync; ferror also catches failures of
  // callers that wrote through stream().
  if (failure == 0 && (std::fflush(stream_) != 0 || std::ferror(stream_))) failure = errno != 0 ? errno : EIO;
  const int fd = ::fileno(stream_);
  // mkostemp creates the file as 0600, so the mode chosen in open() is applied here.
  if (failure == 0 && ::fchmod(fd, mode_) != 0) failure = errno;
  // EINVAL means the descriptor does not support syncing, which is not counted as a failure.
  if (failure == 0 && ::fsync(fd) != 0 && errno != EINVAL) failure = errno;
  if (std::fclose(stream_) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  stream_ = nullptr;
  // The target may have changed while the file was written: look again just before replacing it.
  mode_t ignored = 0;
  if (failure == 0 && !CheckTarget(path_, 0666, ignored, error)) {
    ::unlink(temporary_.c_str());
    return false;
  }
  if (failure == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary_.c_str());
    error = Reason(path_, failure);
    return false;
  }
  return true;
}

void ReplacingFile::discard() {
  if (!stream_) return;
  std::fclose(stream_);
  stream_ = nullptr;
  ::unlink(temporary_.c_str());
}
