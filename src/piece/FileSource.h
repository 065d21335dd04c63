// The reader's view of a file: open, read, skip forward, close, and how many bytes remain (so that a
// chunk claiming more than the file holds is refused before anything is allocated for it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class FileSource {
 public:
  virtual ~FileSource() = default;
  virtual bool Open(const std::string& path) = 0;
  // Reads up to n bytes; returns how many were read.
  virtual size_t Read(void* destination, size_t n) = 0;
  // Moves forward n bytes, clamped to the end of the file.
  virtual void Skip(uint64_t n) = 0;
  virtual uint64_t Remaining() const = 0;
  virtual void Close() = 0;
};

// A file on disk.
class DiskFileSource final : public FileSource {
 public:
  DiskFileSource() = default;
  DiskFileSource(const DiskFileSource&) = delete;
  DiskFileSource& operator=(const DiskFileSource&) = delete;
  ~DiskFileSource() override;
  bool Open(const std::string& path) override;
  size_t Read(void* destination, size_t n) override;
  void Skip(uint64_t n) override;
  uint64_t Remaining() const override;
  void Close() override;

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

// Bytes already in memory (the fuzzer, the benchmark and tests). The path given to Open is ignored.
// The bytes are not copied: the caller keeps them alive while the source is used.
class MemoryFileSource final : public FileSource {
 public:
  MemoryFileSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit MemoryFileSource(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}
  bool Open(const std::string& path) override;
  size_t Read(void* destination, size_t n) override;
  void Skip(uint64_t n) override;
  uint64_t Remaining() const override;
  void Close() override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool open_ = false;
};
