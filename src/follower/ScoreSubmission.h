// The host's side of handing the solo part to the follower: the staff note arrays become the
// engine's event lists, the click track its beat words, and the following preferences its options.
// User-interface thread, never while the follower tracks.
#pragma once

#include <functional>
#include <vector>

#include "follower/engine/KelvoLib.h"
#include "piece/Piece.h"

// Submits the open piece (gPiece): staff notes rebuilt, the score, the piece tempo, the tracking
// options and the play cursors. True on success and when no piece is open. On failure, when asked
// to report errors, the message proc gets message 6026 and the piece is closed.
bool SubmitTheScore(bool reportErrors);

// Tells the follower which remote control is the special signal (the settings'; -1 when none).
void PassSpecialSignalToFollower();

// Hands the open piece (gPiece) to the signed-in follower as opening a piece does: the special
// signal from the settings, the score, the wait-for and special-signal points. False when the
// follower refuses any of them.
bool SubmitPieceToFollower();

// Chooses the engine's twelve options from the following mode and the piece's tempo values.
void SetTrackingOptions(const Piece& piece);

// The piece's wait-for and special-signal point lists; false, after the fatal memory error, when
// the engine refused them.
bool SubmitWaitForPoints(Piece& piece);
bool SubmitSpecialSignalPoints(Piece& piece);

// The two lists SubmitTheScore hands to kvSubmitScore, for the piece's current staff notes.
struct SubmittedScore {
  std::vector<KvScoreEvent> parts[2];
  std::vector<uint32_t> beatWords;
};
SubmittedScore BuildSubmittedScore(const Piece& piece);

// Where SubmitTheScore's failure message goes (none by default).
void SetScoreSubmissionMessageProc(std::function<void(const char* text)> proc);
