/*
 * Supplies a file's bytes to the reader, from disk or from memory. Both sources keep a position
 * that only moves forward between one Open and the next, and Remaining is worked out from it and
 * the size. Open must succeed first: until then, and after Close, reads and skips do nothing and
 * Remaining gives 0.
 */
#include "piece/FileSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

DiskFileSource::~DiskFileSource() { Close(); }

bool DiskFileSource::Open(const std::string& path) {
  Close();
  // Without O_NONBLOCK a FIFO with no writer would hold the open for ever. A directory or a device
  // opens on Linux but is no file to read: only regular files count.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  // Clearing the flags restores blocking reads. Once fdopen succeeds the stream owns the
  // descriptor, so only the failure path closes it directly.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0 ||
      !(file_ = ::fdopen(fd, "rb"))) {
    ::close(fd);
    return false;
  }
  size_ = static_cast<uint64_t>(info.st_size);
  position_ = 0;
  return true;
}

size_t DiskFileSource::Read(void* destination, size_t n) {
  if (!file_) return 0;
  size_t got = std::fread(destination, 1, n, file_);
  position_ += got;
  return got;
}

void DiskFileSource::Skip(uint64_t n) {
  if (!file_) return;
  uint64_t target = position_ + std::min(n, Remaining());
  if (std::fseek(file_, static_cast<long>(target), SEEK_SET) == 0) position_ = target;
}

// The size is fixed at Open; if the file grows and reading passes it, the subtraction would wrap
// around.
uint64_t DiskFileSource::Remaining() const { return position_ < size_ ? size_ - position_ : 0; }

void DiskFileSource::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  size_ = position_ = 0;
}

bool MemoryFileSource::Open(const std::string&) {
  position_ = 0;
  open_ = true;
  return true;
}

size_t MemoryFileSource::Read(void* destination, size_t n) {
  if (!open_) return 0;
  size_t got = std::min(n, size_ - position_);
  if (got) std::memcpy(destination, data_ + position_, got);
  position_ += got;
  return got;
}

void MemoryFileSource::Skip(uint64_t n) {
  if (open_) position_ += static_cast<size_t>(std::min<uint64_t>(n, size_ - position_));
}

uint64_t MemoryFileSource::Remaining() const { return open_ ? size_ - position_ : 0; }

void MemoryFileSource::Close() { open_ = false; }
