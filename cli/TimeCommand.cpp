// sonaverde-cli time FILE MS                         prints "BAR BEAT TICK" of a music time
// sonaverde-cli time FILE --bar B --beat N [--tick T] prints the music time of a position
//
// Bars count from 1 at the start of the file (the internal numbering, before barNumbering), beats
// from 1 within the bar, ticks 0..23 (24ths of a beat). The position of a time is where the
// program puts it: on the notation grid of the first display track.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Command.h"
#include "CommandResults.h"
#include "app/Logging.h"
#include "piece/LoadFile.h"
#include "resources/Strings.h"
#include "time/BarBeatTick.h"

namespace {

constexpr const char* kUsage =
    "time FILE MS [--log LOGFILE]\n"
    "time FILE --bar B --beat N [--tick T] [--log LOGFILE]";

int Usage() {
  std::fprintf(stderr, "usage: sonaverde-cli %s\n", "time FILE MS | time FILE --bar B --beat N [--tick T]");
  return kExitUsage;
}

int RunTime(const std::vector<std::string>& args) {
  std::string file, logFile;
  std::vector<std::string> words;
  int32_t bar = 0, beat = 0, tick = 0;
  bool haveBar = false, haveBeat = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--log" && hasValue) {
      logFile = args[++i];
    } else if (arg == "--bar" && hasValue) {
      if (!ParseInteger(args[++i], INT32_MIN, INT32_MAX, bar)) return Usage();
      haveBar = true;
    } else if (arg == "--beat" && hasValue) {
      if (!ParseInteger(args[++i], INT32_MIN, INT32_MAX, beat)) return Usage();
      haveBeat = true;
    } else if (arg == "--tick" && hasValue) {
      if (!ParseInteger(args[++i], 0, 23, tick)) return Usage();
    } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
      return Usage();
    } else {
      words.push_back(arg);
    }
  }
  const bool byPosition = haveBar || haveBeat;
  if (words.empty() || (byPosition ? (!haveBar || !haveBeat || words.size() != 1) : words.size() != 2)) {
    return Usage();
  }
  int32_t ms = 0;
  if (!byPosition && !ParseInteger(words[1], INT32_MIN, INT32_MAX, ms)) return Usage();
  file = words[0];
  if (!OpenCommandLog("time", logFile)) return kExitFailure;

  std::unique_ptr<Piece> piece;
  const LoadResult result =
      LoadStandardMidiFile(FileSpec::ForPath(file), piece, [](const std::string&) { return true; });
  LogFlush();
  if (result.code != kLoadOk) {
    const char* message = GetString(6003 + result.code);
    std::fprintf(stderr, "%s\n", message ? message : "The file could not be loaded.");
    return kExitFailure;
  }
  piece->sendConcludingMidi = false;  // the CLI sends nothing anywhere

  int status = kExitOk;
  if (byPosition) {
    const int32_t index = TimeToBeat(piece.get(), BarBeatToTime(piece.get(), bar, beat));
    if (index < 0 || (tick > 0 && static_cast<size_t>(index) + 1 >= piece->clickTrackHandle.size())) {
      std::fprintf(stderr, "There is no bar %d, beat %d, tick %d in this piece.\n", bar, beat, tick);
      status = kExitFailure;
    } else {
      std::printf("%d\n", BeatTicksToTime(piece->clickTrackHandle, index, tick));
    }
  } else if (ms < 0 || ms > piece->endTime) {
    std::fprintf(stderr, "The time %d lies outside the piece (0 to %d ms).\n", ms, piece->endTime);
    status = kExitFailure;
  } else {
    const BeatPosition position = TimeToBeatsTicks(*piece, -1, ms, 0);
    const ClickEntry& click = piece->clickTrackHandle[static_cast<size_t>(position.beat)];
    std::printf("%d %d %d\n", click.bar, click.beat, position.ticks);
  }
  DisposePiece(piece);
  return status;
}

const bool registered = RegisterCliCommand({"time", kUsage, &RunTime});

}  // namespace
