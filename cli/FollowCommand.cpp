// sonaverde-cli follow FILE --soloist PERF.mid: the follower alone, following a recorded soloist in
// simulated time. The piece is opened as the program opens it; the simulated follower host
// (follower/SimulatedHost.h) submits it and starts following at 0 with Play and Follow's calls
// (--start press or wait), or lets the follower rest until the soloist's first notes start it
// (--start auto); every channel message of the performance goes through the program's MIDI input
// routine to the follower at its time, and the trace marks what that routine filters. No ports, no
// waiting: the same input gives the same output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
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
#include "follower/SimulatedHost.h"
#include "piece/LoadFile.h"
#include "piece/PieceGlobals.h"
#include "platform/ReplacingFile.h"
#include "playback/Session.h"

namespace {

constexpr const char* kUsage =
    "follow FILE --soloist PERF.mid [--display D0,D1] [--follow upper|lower|both]\n"
    "       [--mode learn|jam|perform] [--jump off|few|anywhere] [--probe TIMES] [--trace TRACE.jsonl]\n"
    "       [--tempo PERCENT] [--start auto|wait|press] [--adaptive] [--log LOGFILE]   follow a recorded\n"
    "       soloist; TIMES holds real times in ms, one a line, and each prints \"REAL MUSIC\" with the\n"
    "       follower's music time then; --tempo sets the piece tempo as the tempo slider does (1-1000,\n"
    "       default the piece's own); --start says how the musician starts (default auto); --adaptive\n"
    "       turns Adaptive following on";

struct FollowOptions {
  std::string file, soloist, probe, trace, log;
  FollowingOptions following;
};

struct Input {
  int32_t time;
  uint8_t bytes[3];
};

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

// --trace: one JSON object a line, put in place whole when the run is done.
void WriteTraceLine(ReplacingFile& trace, const nlohmann::ordered_json& line) {
  const std::string text = line.dump() + "\n";
  trace.write(text.data(), text.size());
}

int RunFollow(const std::vector<std::string>& args) {
  if (FollowAccompanimentRequested(args)) return RunFollowAccompaniment(args);  // the whole Play and Follow
  FollowOptions o;
  if (!ParseArgs(args, o)) {
    std::fprintf(stderr, "usage: sonaverde-cli %s\n", kUsage);
    return kExitUsage;
  }
  if (!CheckOutputFiles("follow", {&o.trace})) return kExitFailure;
  if (!OpenCommandLog("follow", o.log)) return kExitFailure;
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

  std::unique_ptr<Piece> piece = Load(o.file);
  if (!piece) return kExitFailure;
  std::string refusal;
  FollowStart start = FollowStart::kDefault;
  if (!ApplyFollowingOptions(*piece, o.following, false, start, refusal)) {
    std::fprintf(stderr, "sonaverde-cli follow: %s\n", refusal.c_str());
    return kExitUsage;
  }
  ReplacingFile trace;
  if (!o.trace.empty()) {
    std::string error;
    if (!trace.open(o.trace, error)) {
      std::fprintf(stderr, "sonaverde-cli follow: %s\n", error.c_str());
      return kExitFailure;
    }
  }

  // The program without its own follower: the simulated host signs in instead.
  ProgramStartOptions withoutFollower;
  withoutFollower.follower = false;
  StartProgram(withoutFollower);
  OpenPiece(std::move(piece));

  int exitCode = kExitOk;
  SimulatedFollowerHost host;
  host.recordCallbacks(trace.isOpen());
  if (!host.start(start == FollowStart::kAuto)) {
    std::fprintf(stderr, "sonaverde-cli follow: the follower cannot follow this solo part\n");
    exitCode = kExitFailure;
  } else {
    size_t probe = 0;
    auto printProbesBefore = [&](int64_t limit) {
      for (; probe < probes.size() && probes[probe] < limit; ++probe)
        std::printf("%d %d\n", probes[probe], host.musicTimeAt(probes[probe]));
    };
    for (const Input& in : inputs) {
      printProbesBefore(int64_t{in.time} + 1);  // input at a probe's time comes after it
      const int result = host.input(in.bytes, in.time);
      if (trace.isOpen()) {
        nlohmann::ordered_json line = {
            {"type", "input"}, {"time", in.time}, {"bytes", {in.bytes[0], in.bytes[1], in.bytes[2]}}};
        if (result < 0) {
          line["filtered"] = true;  // the input routine kept it from the follower
        } else {
          line["accepted"] = result;
          line["matched"] =
              host.matched() == -2 ? nlohmann::ordered_json() : nlohmann::ordered_json(host.matched());
        }
        WriteTraceLine(trace, line);
        for (const SimulatedFollowerHost::Callback& cb : host.callbacks())
          WriteTraceLine(trace, {{"type", "callback"},
                                 {"time", cb.time},
                                 {"code", cb.code},
                                 {"a", cb.a},
                                 {"b", cb.b},
                                 {"c", cb.c}});
      }
    }
    printProbesBefore(INT64_MAX);
  }
  std::string traceError;
  if (trace.isOpen() && exitCode == kExitOk && !trace.commit(traceError)) {
    std::fprintf(stderr, "sonaverde-cli follow: %s\n", traceError.c_str());
    exitCode = kExitFailure;
  }
  host.stop();
  StopProgram();
  LogFlush();
  return exitCode;
}

const std::string gFollowUsage = std::string(kFollowAccompanimentUsage) + "\n  " + kUsage;
const bool registered = RegisterCliCommand({"follow", gFollowUsage.c_str(), &RunFollow});

}  // namespace
