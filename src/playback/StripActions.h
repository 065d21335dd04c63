// What the control strip's buttons do, for the strip, the remote commands and the mixer alike:
// ButtonSuccessfullyPressed runs one button's action on the user-interface thread. The actions
// that belong to the windows (views, pages, dialogs, preferences) go through the user-interface seam
// (playback/UiSeam.h); headless runs leave it empty and those buttons do nothing.
#pragma once

#include <cstdint>
#include <string>

#include "piece/Piece.h"

// Button i's action (0-21). `option` is Alt held at the press (Play Back Performance: old style;
// page turns: partial turn).
void ButtonSuccessfullyPressed(int button, bool option = false);

// Mute Accompaniment was toggled (gGlobalSettings.muteAccompaniment holds the new value): set, it
// saves every track's play flag and switches off the non-solo tracks; clear, it switches back on
// those whose saved flag was set. Releases or chases their notes when playing.
void HandleMuteAccompChange();

// The hand buttons: follow the left-hand track alone (kFollowLower), both display tracks
// (kFollowBoth) or the right-hand track alone (kFollowUpper). A single followed track becomes the
// first display track. False when that hand has no track (the lower hand needs a second display
// track). Does not resubmit the score. The CLI's --follow uses it too.
enum FollowHands : int { kFollowLower = 10, kFollowBoth = 11, kFollowUpper = 12 };
bool ChooseFollowedTracks(Piece& piece, FollowHands hands);

// Sets the following mode (0 Learn, 1 Jam, 2 Perform) and resubmits the score. UI thread, resting.
void SetFollowingMode(int mode);

// The held Preview button: playing starts while the pointer is on the held button and stops at once
// when it leaves (keeping the position reached). Both do nothing unless the state allows them.
void StartHeldPreview();
void StopHeldPreview();
