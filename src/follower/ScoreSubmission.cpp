/*
 * Translates the open piece and the global settings into the follower's arrays and options.
 * SubmitPieceToFollower runs the full sequence and stops at the first refusal. Within it,
 * SubmitTheScore rebuilds the staff notes before copying them, and sets the tracking options and
 * play indexes only once the engine has accepted the score.
 */
#include "follower/ScoreSubmission.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "app/Logging.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayPackets.h"
#include "resources/Strings.h"
#include "shared/StaffNotes.h"

namespace {

// A function-local static is constructed on first use, so the proc can be set even during another
// file's static initialisation.
std::function<void(const char*)>& MessageProc() {
  static std::function<void(const char*)> proc;
  return proc;
}

}  // namespace

void SetScoreSubmissionMessageProc(std::function<void(const char* text)> proc) {
  MessageProc() = std::move(proc);
}

SubmittedScore BuildSubmittedScore(const Piece& piece) {
  SubmittedScore score;
  for (int k = 0; k < 2; ++k) {
    score.parts[k].reserve(piece.staffHandle[k].size());
    for (const StaffNote& note : piece.staffHandle[k])
      score.parts[k].push_back(KvScoreEvent{note.start, 0x90, note.pitch, note.velocity});
  }
  // A bar start at 2000 ms becomes 0x800007D0, any other beat there 0x000007D0. Times must not be
  // negative, or their top bit would read as a bar start.
  score.beatWords.reserve(piece.clickTrackHandle.size());
  for (const ClickEntry& click : piece.clickTrackHandle)
    score.beatWords.push_back(static_cast<uint32_t>(click.time) | (click.beat == 1 ? kKvBarStartBit : 0u));
  return score;
}

void SetTrackingOptions(const Piece& piece) {
  const GlobalSettings& settings = gGlobalSettings;
  const int32_t mode = settings.followingMode;  // 0 Learn, 1 Jam, 2 Perform
  const float scale = static_cast<float>(piece.tempo / 65536.0);
  // Jam passes zero sensitivity, does not follow the soloist, and replaces the piece's tempo
  // limits with 0.01 to 3.
  if (mode == 1) {
    kvSetTrackingOptions(0.0f, scale, 0.01f, 3.0f, 0, settings.jamObserveMarkers ? 1 : 0, 0, 0, 0, 0, 0, 0);
    kvSetAdaptiveFollowing(0);
    return;
  }
  // automaticJumping 0 disables jumps, 1 allows them over a few beats only, and other values allow
  // them without that restriction. Automatic start needs Perform mode as well as its setting.
  kvSetTrackingOptions(piece.tempoSensitivity, scale, piece.minimumTempo, piece.maximumTempo,
                       settings.automaticJumping != 0 ? kFixedOne : 0, settings.performObserveMarkers ? 1 : 0,
                       1, settings.performWaitForFirstNote ? 1 : 0, 0,
                       settings.startAutomatically && mode == 2 ? 1 : 0,
                       settings.automaticJumping == 1 ? 1 : 0, mode == 0 ? 1 : 0);
  // The engine refuses this while tracking, and the answer is not checked, so call it only when
  // stopped.
  kvSetAdaptiveFollowing(settings.adaptiveFollowing && mode == 2 ? 1 : 0);
}

bool SubmitWaitForPoints(Piece& piece) {
  const std::vector<int32_t>& points = piece.waitForPointsHandle;
  // Clamping before the cast matters: 70000 points would otherwise wrap to 4464, whereas now the
  // first 65535 are sent.
  const uint16_t count = static_cast<uint16_t>(std::min<size_t>(points.size(), UINT16_MAX));
  const bool ok = kvSetWaitForPoints(count ? points.data() : nullptr, count) != 0;
  if (!ok) DisplayFatalMemoryError("the follower refused the wait-for points");
  // The indexes are set again even when the engine refused the points.
  SetIndexes(piece);
  return ok;
}

bool SubmitSpecialSignalPoints(Piece& piece) {
  const std::vector<int32_t>& points = piece.specialSignalPointsHandle;
  const uint16_t count = static_cast<uint16_t>(std::min<size_t>(points.size(), UINT16_MAX));
  const bool ok = kvSetSpecialSignalPoints(count ? points.data() : nullptr, count) != 0;
  if (!ok) DisplayFatalMemoryError("the follower refused the special-signal points");
  SetIndexes(piece);
  return ok;
}

namespace {

// The engine's part of SubmitTheScore: the staff notes and beats as its lists. Throws
// std::bad_alloc when the lists cannot be built.
bool SubmitScore(Piece& piece) {
  const SubmittedScore score = BuildSubmittedScore(piece);
  const std::vector<KvScoreEvent>& upper = score.parts[0];
  const std::vector<KvScoreEvent>& lower = score.parts[1];
  // An empty upper staff is still a list: the engine reads "no first list" as "no score".
  static const KvScoreEvent kNoEvent{};
  // The engine copies what it needs, so these local lists may go when the function returns.
  const bool ok = kvSubmitScore(upper.empty() ? &kNoEvent : upper.data(), static_cast<int32_t>(upper.size()),
                                lower.empty() ? nullptr : lower.data(), static_cast<int32_t>(lower.size()),
                                score.beatWords.data(), static_cast<int32_t>(score.beatWords.size()), 0,
                                gGlobalSettings.keyboardLowestNote, gGlobalSettings.keyboardHighestNote) != 0;
  // While stopped this sets the tempo and rescales the limits to it.
  kvManuallyChangeTempo(piece.tempo);
  return ok;
}

}  // namespace

bool SubmitTheScore(bool reportErrors) {
  if (!gPiece) return true;
  Piece& piece = *gPiece;
  bool ok = false;
  try {
    // The order is essential, because SubmitScore reads the staff notes that BuildScoreStaffNotes
    // has just rebuilt.
    ok = BuildScoreStaffNotes(piece) && SubmitScore(piece);
  } catch (const std::bad_alloc&) {
    ok = false;  // the staff notes, the marker housekeeping or the lists had no memory
  }
  if (ok) {
    SetTrackingOptions(piece);
    SetIndexes(piece);
    return true;
  }
  LOG("SubmitTheScore failed");
  if (reportErrors) {
    if (MessageProc()) MessageProc()(GetString(6026));
    // Disposal comes last, since the local reference to the piece must not be used after it.
    DisposePiece(gPiece);
  }
  return false;
}

void PassSpecialSignalToFollower() {
  const int32_t signal = gGlobalSettings.remoteControls[kSpecialSignalRemoteControl];
  // Note numbers and controllers (256 + n) both lie below 384: 300, controller 44, passes
  // unchanged, while 384 becomes -1, no signal.
  kvSetSpecialSignal(static_cast<int16_t>(signal >= 0 && signal < 384 ? signal : -1));
}

bool SubmitPieceToFollower() {
  PassSpecialSignalToFollower();
  // With false, a refused score leaves the piece open and shows no message; refused points still
  // raise the fatal memory error.
  return SubmitTheScore(false) && SubmitWaitForPoints(*gPiece) && SubmitSpecialSignalPoints(*gPiece);
}
