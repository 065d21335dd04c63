// Chase and release: the MIDI that makes the instruments sound as the piece does at the play
// position when playing starts, the MIDI that silences them when it stops, and a track switched on
// or off while playing. User-interface thread.
#pragma once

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
