// sonaverde-cli inspect FILE [--log LOGFILE] [--proceed yes|no] [--beats] [--staff-notes]
//                      [--display D0[,D1]] [--follow upper|lower|both]
//
// Loads a MIDI file exactly as the program opens one and prints the piece as one JSON object.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Command.h"
#include "CommandResults.h"
#include "InspectMusicTime.h"
#include "PieceJson.h"
#include "app/Logging.h"
#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "resources/Strings.h"

namespace {

using piece_json::json;

constexpr const char* kUsage =
    "inspect FILE [--log LOGFILE] [--proceed yes|no] [--beats] [--staff-notes] [--display D0[,D1]]\n"
    "        [--follow upper|lower|both]";

int RunInspect(const std::vector<std::string>& args) {
  std::string file;
  std::string logFile;
  bool proceed = true;
  MusicTimeInspectOptions musicTime;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (const int taken = ParseMusicTimeInspectOption(args, i, musicTime); taken != 0) {
      if (taken < 0) {
        std::fprintf(stderr, "usage: sonaverde-cli %s\n", kUsage);
        return kExitUsage;
      }
    } else if (arg == "--log" && i + 1 < args.size()) {
      logFile = args[++i];
    } else if (arg == "--proceed" && i + 1 < args.size() && (args[i + 1] == "yes" || args[i + 1] == "no")) {
      proceed = args[++i] == "yes";
    } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
      file = arg;
    } else {
      std::fprintf(stderr, "usage: sonaverde-cli %s\n", kUsage);
      return kExitUsage;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: sonaverde-cli %s\n", kUsage);
    return kExitUsage;
  }
  if (!OpenCommandLog("inspect", logFile)) return kExitFailure;

  std::unique_ptr<Piece> piece;
  const LoadResult result =
      LoadStandardMidiFile(FileSpec::ForPath(file), piece, [proceed](const std::string&) { return proceed; });
  LogFlush();

  if (result.code != kLoadOk) {
    const char* message = result.code == kLoadUserCancelled ? "not loaded" : GetString(6003 + result.code);
    std::fprintf(stderr, "sonaverde-cli inspect: %s: %s (code %d)\n", file.c_str(),
                 message ? message : "cannot read", result.code);
    std::cout << piece_json::Dumped(piece_json::LoadErrorJson(result)) << std::endl;
    return kExitFailure;
  }
  // The CLI sends nothing anywhere; closing the piece here is only its release. The flag is cleared
  // only then, so that the JSON shows what the file set.
  auto release = [&piece] {
    piece->sendConcludingMidi = false;
    DisposePiece(piece);
  };
  std::string refusal;
  if (!PrepareMusicTimeInspection(*piece, musicTime, refusal)) {
    std::fprintf(stderr, "sonaverde-cli inspect: %s\n", refusal.c_str());
    release();
    return kExitUsage;
  }
  // The long lists are written as they are made: a file of 400,000 tempo changes must not cost
  // gigabytes of JSON in memory.
  json out = piece_json::PieceJsonWithoutLongLists(*piece, result);
  AddMusicTimeFields(out, *piece, musicTime);
  piece_json::WriteJson(std::cout, out, *piece);
  std::cout << std::endl;
  release();
  return kExitOk;
}

const bool registered = RegisterCliCommand({"inspect", kUsage, &RunInspect});

}  // namespace
