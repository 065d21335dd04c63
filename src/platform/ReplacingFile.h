// An output file that appears whole or not at all. The bytes go to a temporary file created
// exclusively (never through a symlink) in the target's own folder; commit() checks that every write
// and the close succeeded, gives the file the mode the target had (or the mode a new file gets under
// the umask), and renames it over the target. A target that exists and is not a regular file (a
// device node, a FIFO, a directory, a symlink) is refused instead of replaced. An uncommitted file is
// removed, so a failed run leaves the target as it was.
//
// Used from one thread at a time; nothing here is shared.
#pragma once

#include <cstdio>
#include <string>

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() { discard(); }

  // False, with the reason in `error`, when the target is refused or the temporary cannot be made.
  // A new target gets `newFileMode` less the umask.
  bool open(const std::string& path, std::string& error, unsigned newFileMode = 0666);
  bool isOpen() const { return stream_ != nullptr; }
  const std::string& path() const { return path_; }
  // The temporary file's stream, for fwrite, fprintf and fseek. Errors are found by commit().
  std::FILE* stream() const { return stream_; }
  bool write(const void* data, size_t size);
  // Records a failure found by the caller (the file is then never committed).
  void fail(int errorNumber);
  // Finishes the file and puts it in the target's place. False, with the reason, when anything
  // written did not get out; the target is then left untouched.
  bool commit(std::string& error);
  // Drops the temporary file.
  void discard();

 private:
  std::FILE* stream_ = nullptr;
  std::string path_;
  std::string temporary_;
  unsigned mode_ = 0;   // permission bits for the finished file
  int writeErrno_ = 0;  // first failed write
};
