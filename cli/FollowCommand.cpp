// sonaverde-cli follow FILE --soloist PERF.mid: the follower alone, following a recorded soloist in
// simulated time. The piece is loaded and submitted as the program does; tracking starts at 0 with
// Play and Follow's calls (--start press or wait), or the follower rests until the soloist's first
// notes start it (--start auto); every channel message of the performance goes to kvMidiInput at its
// time. The tool stands in for the play routine: at the start and after every new reference point
// (callback 3) it asks kvGetTimeToNextOutput about the next beat, as SetWakeup does about the next
// accompaniment event, and a reported automatic start or jump (callback 1) is taken up the way
// Play and Follow does (stop, kvAutoStart). No ports, no waiting: the same input gives the same output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Command.h"
#include "CommandResults.h"
#include "FollowAccompaniment.h"
#include "FollowingOptions.h"
#include "ProbeFile.h"
#include "app/Logging.h"
#include "follower/ScoreSubmission.h"
#include "follower/engine/KelvoLib.h"
#include "piece/LoadFile.h"
#include "piece/PieceGlobals.h"
#include "platform/ReplacingFile.h"
#include "playback/Position.h"

namespace {

constexpr const char* kUsage =
    "follow FILE --soloist PERF.mid [--display D0,D1] [--follow upper|lower|both]\n"
    "       [--mode learn|jam|perform] [--jump off|few|anywhere] [--probe TIMES] [--trace TRACE.jsonl]\n"
    "       [--tempo PERCENT] [--start auto|wait|press] [--log LOGFILE]   follow a recorded soloist;\n"
    "       TIMES holds real times in ms, one a line, and each prints \"REAL MUSIC\" with the\n"
    "       follower's music time then; --tempo sets the piece tempo as the tempo slider does (1-1000,\n"
    "       default the piece's own); --start says how the musician starts (default auto)";

struct FollowOptions {
  std::string file, soloist, probe, trace, log;
  FollowingOptions following;
};

struct Input {
  int32_t time;
  uint8_t bytes[3];
};

// The simulated host: its clock and what the engine told it during one input.
struct Host {
  int32_t now = 0;
  std::vector<uint32_t> beats;  // the click track's times
  ReplacingFile trace;          // --trace: one JSON object a line
  std::vector<nlohmann::ordered_json> callbacks;
  int32_t matched = -2;  // callback 4's chord time for the current input; -2 none
  bool startReported = false;
  Fixed startTempo = 0;
};

Host* gHost = nullptr;

int32_t NextBeatAtOrAfter(int32_t musicTime) {
  auto it = std::lower_bound(gHost->beats.begin(), gHost->beats.end(),
                             static_cast<uint32_t>(std::max(0, musicTime)));
  return it == gHost->beats.end() ? kKvNoTime : static_cast<int32_t>(*it);
}

// What SetWakeup does while following: ask about the next event, and when the follower holds,
// move its reference point to now so that the hold does not count as elapsed time.
void AskAboutNextBeat(int32_t musicTime) {
  const int32_t next = NextBeatAtOrAfter(musicTime);
  if (next == kKvNoTime) return;
  if (kvGetTimeToNextOutput(next) < 0) kvManuallyChangeTempo(0);
}

int32_t FollowCallback(int32_t code, int32_t a, int32_t b, int32_t c) {
  if (code == 0) return gHost->now;
  if (gHost->trace.isOpen())
    gHost->callbacks.push_back(
        {{"type", "callback"}, {"time", gHost->now}, {"code", code}, {"a", a}, {"b", b}, {"c", c}});
  if (code == 1) {
    gHost->startReported = true;
    gHost->startTempo = c;
  } else if (code == 3) {
    AskAboutNextBeat(a);
  } else if (code == 4) {
    gHost->matched = b;
  }
  return 0;
}

bool ParseArgs(const std::vector<std::string>& args, FollowOptions& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    std::string why;  // this form answers every mistake with its usage
    if (const int taken = ParseFollowingOption(args, i, o.following, why); taken != 0) {
      if (taken < 0) return false;
    } else if (arg == "--soloist" && hasValue) {
      o.soloist = args[++i];
    } else if (arg == "--probe" && hasValue) {
      o.probe = args[++i];
    } else if (arg == "--trace" && hasValue) {
      o.trace = args[++i];
    } else if (arg == "--log" && hasValue) {
      o.log = args[++i];
    } else if (!arg.empty() && arg[0] != '-' && o.file.empty()) {
      o.file = arg;
    } else {
      return false;
    }
  }
  return !o.file.empty() && !o.soloist.empty();
}

std::unique_ptr<Piece> Load(const std::string& path) {
  std::unique_ptr<Piece> piece;
  const LoadResult result =
      LoadStandardMidiFile(FileSpec::ForPath(path), piece, [](const std::string&) { return true; });
  if (result.code != kLoadOk) {
    std::fprintf(stderr, "sonaverde-cli follow: cannot load %s (code %d)\n", path.c_str(), result.code);
    return nullptr;
  }
  piece->sendConcludingMidi = false;  // the tool sends nothing anywhere
  return piece;
}

// Every channel message of the performance in time order (tracks merged, each track's order kept),
// cleaned as the soloist's input routine cleans them: a note-on of velocity 0 is a note-off.
std::vector<Input> PerformanceInputs(const Piece& performance) {
  std::vector<Input> inputs;
  for (const TrackData& track : performance.trackDataHandle) {
    for (const MidiEvent& e : track.midiDataHandle) {
      if (e.status < 0x80 || e.status >= 0xF0) continue;
      Input in{e.time, {e.status, e.data1, e.data2}};
      if (e.status == 0x90 && e.data2 == 0) in.bytes[0] = 0x80;
      if (e.status == 0xC0 || e.status == 0xD0) in.bytes[2] = 0;
      inputs.push_back(in);
    }
  }
  // Gathered track by track, so a stable sort on time keeps tracks in order at equal times.
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const Input& x, const Input& y) { return x.time < y.time; });
  return inputs;
}

// Play and Follow's start: the piece tempo, clamped to the follower's limits, from position 0.
bool StartFollowing(Piece& piece) {
  Fixed tempo = PieceTempo(piece);
  kvNormalizeRelativeTempo(&tempo);
  if (!kvStartTracking(0, -1, tempo)) return false;
  AskAboutNextBeat(0);
  return true;
}

// The idle loop's answer to callback 1: Play and Follow again, from where the soloist was found.
void TakeUpAutomaticStart() {
  gHost->startReported = false;
  Fixed tempo = gHost->startTempo;
  kvStopTracking();
  kvNormalizeRelativeTempo(&tempo);
  if (kvAutoStart(tempo, -1)) AskAboutNextBeat(kvGetMusicTime());
}

void WriteTraceLine(const nlohmann::ordered_json& line) {
  const std::string text = line.dump() + "\n";
  gHost->trace.write(text.data(), text.size());
}

int RunFollow(const std::vector<std::string>& args) {
  if (FollowAccompanimentRequested(args)) return RunFollowAccompaniment(args);  // the whole Play and Follow
  FollowOptions o;
  if (!ParseArgs(args, o)) {
    std::fprintf(stderr, "usage: sonaverde-cli %s\n", kUsage);
    return kExitUsage;
  }
  if (!CheckOutputFiles("follow", {&o.trace})) return kExitFailure;
  if (!StartCommandLog("follow", o.log)) return kExitFailure;
  std::vector<int32_t> probes;
  std::string probeError;
  if (!o.probe.empty() && !ReadProbeFile(o.probe, probes, probeError)) {
    std::fprintf(stderr, "sonaverde-cli follow: --probe %s\n", probeError.c_str());
    return kExitUsage;
  }
  std::unique_ptr<Piece> performance = Load(o.soloist);
  if (!performance) return kExitFailure;
  const std::vector<Input> inputs = PerformanceInputs(*performance);
  DisposePiece(performance);

  gPiece = Load(o.file);
  if (!gPiece) return kExitFailure;
  std::string refusal;
  FollowStart start = FollowStart::kDefault;
  if (!ApplyFollowingOptions(*gPiece, o.following, false, start, refusal)) {
    std::fprintf(stderr, "sonaverde-cli follow: %s\n", refusal.c_str());
    DisposePiece(gPiece);
    return kExitUsage;
  }

  Host host;
  gHost = &host;
  for (const ClickEntry& c : gPiece->clickTrackHandle)
    host.beats.push_back(static_cast<uint32_t>(std::max(0, c.time)));
  if (!o.trace.empty()) {
    std::string error;
    if (!host.trace.open(o.trace, error)) {
      std::fprintf(stderr, "sonaverde-cli follow: %s\n", error.c_str());
      DisposePiece(gPiece);
      return kExitFailure;
    }
  }

  int exitCode = kExitOk;
  kvSignIn(&FollowCallback, 256, 1000);
  // Started automatically, the follower rests until the soloist's notes tell it where they play; it
  // needs solo chords for that as much as a pressed start does.
  const bool started = SubmitPieceToFollower() &&
                       (start == FollowStart::kAuto ? kvIsTrackingSoloist(0) != 0 : StartFollowing(*gPiece));
  if (!started) {
    std::fprintf(stderr, "sonaverde-cli follow: the follower cannot follow this solo part\n");
    exitCode = kExitFailure;
  } else {
    size_t probe = 0;
    auto printProbesBefore = [&](int64_t limit) {
      for (; probe < probes.size() && probes[probe] < limit; ++probe) {
        host.now = probes[probe];
        std::printf("%d %d\n", probes[probe], kvGetMusicTime());
      }
    };
    for (const Input& in : inputs) {
      printProbesBefore(int64_t{in.time} + 1);  // input at a probe's time comes after it
      host.now = in.time;
      host.callbacks.clear();
      host.matched = -2;
      const uint8_t result = kvMidiInput(in.bytes, in.time, kvGetMusicTime());
      if (host.startReported) TakeUpAutomaticStart();
      if (host.trace.isOpen()) {
        nlohmann::ordered_json line = {{"type", "input"},
                                       {"time", in.time},
                                       {"bytes", {in.bytes[0], in.bytes[1], in.bytes[2]}},
                                       {"accepted", result}};
        line["matched"] =
            host.matched == -2 ? nlohmann::ordered_json() : nlohmann::ordered_json(host.matched);
        WriteTraceLine(line);
        for (const auto& cb : host.callbacks) WriteTraceLine(cb);
      }
    }
    printProbesBefore(INT64_MAX);
    kvStopTracking();
  }
  std::string traceError;
  if (host.trace.isOpen() && exitCode == kExitOk && !host.trace.commit(traceError)) {
    std::fprintf(stderr, "sonaverde-cli follow: %s\n", traceError.c_str());
    exitCode = kExitFailure;
  }
  kvSignOut();
  LogFlush();
  DisposePiece(gPiece);
  gHost = nullptr;
  return exitCode;
}

const std::string gFollowUsage = std::string(kFollowAccompanimentUsage) + "\n  " + kUsage;
const bool registered = RegisterCliCommand({"follow", gFollowUsage.c_str(), &RunFollow});

}  // namespace
