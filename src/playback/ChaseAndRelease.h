// Chase and release: the MIDI that makes the instruments sound as the piece does at the play
// position when playing starts, the MIDI that silences them when it stops, and the changes the
// mixer and the control strip make to a track while it may be playing (switched on or off, its
// volume). User-interface thread.
#pragma once

#include <cstdint>

// Chase when playing starts (which < 0: every track that has a packet; else that piece track):
// controllers, program and pitch bend, then re-attack of sounding notes.
void SendStartupMidiData(int which);
// Release when playing stops: all-sound-off and all-notes-off, a note-off for every sounding note,
// pitch bend centre.
void SendConcludingMidiData(int which);

// Switches piece track `track` on or off (the mixer's and the control strip's play buttons): off
// releases what it sounds, on chases its controllers and program. Safe while playing: the track
// changes only while the play routine is held off.
void SwitchTrackPlaying(int track, bool play);

// The mixer's volume sliders: a track's volume and the piece's (8.8, 256 = unity). Safe while
// playing, as SwitchTrackPlaying is; the next note the track plays has the new volume.
void SetTrackVolume(int track, int16_t volume);
void SetPieceVolume(int16_t volume);
