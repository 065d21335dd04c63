// The Standard MIDI File reader: one format 0 or 1 file becomes a new Piece.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "piece/FileSource.h"
#include "piece/Piece.h"

// Result codes of LoadStandardMidiFile. A user message is string 6003 + code (none for 0 and 5).
enum LoadCode : int {
  kLoadOk = 0,
  kLoadCannotOpen = 1,
  kLoadReadFailed = 2,
  kLoadUnexpectedEnd = 3,
  kLoadBadFormat = 4,
  kLoadUserCancelled = 5,
  kLoadWrongType = 6,
  kLoadNoNotes = 7,
  kLoadUnusualMeter = 8,
  kLoadOutOfMemory = 9,
};

// The question asked when a track lacks End-of-Track or has bytes after it. Returns true for Yes.
// It is asked at most once per load.
using ProceedQuestion = std::function<bool(const std::string& question)>;

// The text of that question.
extern const char* const kProceedQuestionText;

struct LoadResult {
  int code = kLoadOk;
  bool askedProceed = false;
  int format = -1;  // the header's format, once read
};

// Reads fileSpec.path through `source`. On success `piece` holds the new piece; on failure it is null,
// everything built was released without sending anything, and the source is closed.
LoadResult LoadStandardMidiFile(const FileSpec& fileSpec, std::unique_ptr<Piece>& piece, FileSource& source,
                                const ProceedQuestion& askProceed);
// The same from the disk.
LoadResult LoadStandardMidiFile(const FileSpec& fileSpec, std::unique_ptr<Piece>& piece,
                                const ProceedQuestion& askProceed);
