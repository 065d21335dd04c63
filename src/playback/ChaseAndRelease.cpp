/*
 * Sets the instruments up to match the tracks before notes sound, and silences them when playing
 * ends. Both directions share one track selector and one guard: a negative index walks the play
 * packets and runs directly, while a piece track index touches one track, under the play guard
 * unless the transport rests. What ties them together is the soundingVelocity table. The full
 * release turns its note counts into velocities, and the full chase plays those velocities and
 * turns them back into counts of one. The play switch and the volume setters change their fields
 * under the same protection.
 */
#include "playback/ChaseAndRelease.h"

#include <algorithm>
#include <cstdint>

#include "app/Logging.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "platform/Multimedia.h"
#include "platform/midi/MidiVocabulary.h"
#include "playback/PlayClock.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/PlayRoutine.h"

namespace {

// A short message goes out as a four-byte buffer with length 0; only a system exclusive message is
// sent with its real size.
void Send3(uint8_t status, uint8_t data1, uint8_t data2, int32_t port) {
  uint8_t message[4] = {status, data1, data2, 0};
  SendMidiEvent(message, 0, port);
}

int32_t OutputOf(const TrackData& track) { return OutputOfChannel(track.channel); }
uint8_t ChannelOf(const TrackData& track) { return ChannelOnOutput(track.channel); }

// The tracks a chase or release applies to: every track that has a packet, or one piece track.
template <typename Visit>
void ForSelectedTracks(Piece& piece, int which, Visit visit) {
  if (which >= 0) {
    // Checked against both the count and the vector's size, so a count larger than the stored
    // tracks cannot index past the end.
    if (which < piece.numberOfTracks && which < static_cast<int>(piece.trackDataHandle.size()))
      visit(piece.trackDataHandle[which]);
    return;
  }
  if (!piece.playPacketHandle) return;
  // Tracks are reached through their packets, so a full chase or release passes over a track that
  // has none.
  for (const PlayPacket& packet : piece.playPacketHandle->packets) {
    if (packet.source == kSourceTrack && packet.track) visit(*packet.track);
  }
}

// One track's chase or release while playing runs with the play routine held off (it owns the
// tracks' cursors and sounding notes then); the full chase and release at start and stop run while
// no routine can run anyway.
template <typename Work>
void GuardedWhilePlaying(int which, Work work) {
  if (which < 0 || gAction.load() == Resting) {
    work();
    return;
  }
  // The guard takes a plain function and a context pointer, so the closure travels by address. It
  // lives in this stack frame and must have run by the time the call returns.
  RunWithPlayGuard([](void* context) { (*static_cast<Work*>(context))(); }, &work);
}

}  // namespace

void SendStartupMidiData(int which) {
  Piece* piece = gPiece.get();
  if (!piece) return;
  const GlobalSettings& settings = gGlobalSettings;
  // Read once, so the echo decision and the velocity scaling further down judge by the same action
  // even if it changes in between.
  int16_t action = gAction.load();
  if (action == PlayingSmart && settings.echoMidiInput && settings.echoChannel != -3) {
    // The echoed soloist gets the solo part's instrument.
    auto soloTrack = [&](int i) -> TrackData* {
      int32_t t = piece->followTrack[i];
      return t >= 0 && t < piece->numberOfTracks ? &piece->trackDataHandle[t] : nullptr;
    };
    TrackData* solo = soloTrack(0);
    // 255 marks a program that is not set. A first solo track with neither a current nor an
    // initial program gives way to the second; if that one does not exist, nothing is echoed.
    if (solo && solo->currentProgram == 255 && solo->initialProgram == 255) solo = soloTrack(1);
    if (solo) {
      auto echo = [](uint8_t status, uint8_t d1, uint8_t d2) {
        uint8_t message[4] = {status, d1, d2, 0};
        SendMidiEchoEvent(message);
      };
      // The program in force at the play position wins over the track's initial one. Bank select
      // goes out ahead of the program change because a synthesizer applies the bank when the
      // program change arrives.
      if (solo->currentProgram != 255) {
        if (solo->controllerValue[kBankSelect] != 255)
          echo(kControlChange, kBankSelect, solo->controllerValue[kBankSelect]);
        if (solo->controllerValue[kBankSelectLsb] != 255)
          echo(kControlChange, kBankSelectLsb, solo->controllerValue[kBankSelectLsb]);
        echo(kProgramChange, solo->currentProgram, 0);
      } else if (solo->initialProgram != 255) {
        echo(kControlChange, kBankSelect, solo->initialBankMSB);
        echo(kControlChange, kBankSelectLsb, solo->initialBankLSB);
        echo(kProgramChange, solo->initialProgram, 0);
      }
    }
  }
  // Without the map the controllers are skipped, but program, pitch bend and notes still go out.
  if (!ctlmapFilled) LOG("ctlmap not initialized in SendStartupMidiData");
  int32_t bytes = 0;
  GuardedWhilePlaying(which, [&] {
    ForSelectedTracks(*piece, which, [&](TrackData& track) {
      if (!track.play) return;
      uint8_t channel = ChannelOf(track);
      int32_t port = OutputOf(track);
      if (ctlmapFilled) {
        // The map decides which controllers are restored and in what order; a value of 255 means
        // the track has not set that controller.
        for (int32_t c : ctlmap) {
          if (track.controllerValue[c] == 255) continue;
          Send3(kControlChange | channel, static_cast<uint8_t>(c), track.controllerValue[c], port);
          bytes += 3;
        }
      }
      if (track.currentProgram != 255) Send3(kProgramChange | channel, track.currentProgram, 0, port);
      // The low byte alone tells whether a bend is set; 255 there means leave the channel's bend
      // as it is.
      if (track.pitchBendLSB != 255) {
        Send3(kPitchBend | channel, track.pitchBendLSB, track.pitchBendMSB, port);
        bytes += 3;
      }
    });
  });
  // Give the instruments time to take in the controllers before notes resume.
  if (bytes > 0) PlaybackWait((bytes + 49) / 50);
  // A second pass, so that the controllers and programs of all selected tracks are out before the
  // first note is struck.
  GuardedWhilePlaying(which, [&] {
    ForSelectedTracks(*piece, which, [&](TrackData& track) {
      if (!track.play) return;
      for (int key = 0; key < 128; ++key) {
        if (track.soundingVelocity[key] == 0) continue;
        // Only the full chase strikes notes again. For a single track the table is just brought
        // back to counts, and the track is heard from its next note on.
        if (which < 0) {
          // Both volumes are 8.8, so the product has 16 fraction bits and 0x8000 rounds it.
          // Velocity 100 at track volume 128 and piece volume 256 gives 3276800 + 32768, shifted
          // to 50; fast forward or preview halves that to 25. The sum is 64-bit because three
          // large factors can pass 32 bits.
          int64_t v = (int64_t{track.soundingVelocity[key]} * track.volume * piece->volume + 0x8000) >> 16;
          if (action == FastForwarding || action == Previewing) v = (v + 1) >> 1;
          // The floor of 1 matters: a note-on with velocity 0 is a note-off in MIDI.
          v = std::clamp<int64_t>(v, 1, 127);
          int mapped = MapOutputKey(*piece, track, key);
          if (mapped >= 0)
            Send3(kNoteOn | ChannelOf(track), static_cast<uint8_t>(mapped), static_cast<uint8_t>(v),
                  OutputOf(track));
        }
        track.soundingVelocity[key] = 1;  // one sounding note, as the play routine counts
      }
    });
  });
}

void SendConcludingMidiData(int which) {
  Piece* piece = gPiece.get();
  if (!piece) return;
  bool thru = gGlobalSettings.echoMidiInput;
  // With no input echoed, the channels of all piece tracks can be silenced, including tracks that
  // are switched off or have no packet.
  if (which < 0 && !thru) {
    int tracks = std::min<int>(piece->numberOfTracks, static_cast<int>(piece->trackDataHandle.size()));
    for (int t = 0; t < tracks; ++t) {
      const TrackData& track = piece->trackDataHandle[t];
      Send3(kControlChange | ChannelOf(track), kAllSoundOff, 0, OutputOf(track));
      Send3(kControlChange | ChannelOf(track), kAllNotesOff, 0, OutputOf(track));
    }
  }
  GuardedWhilePlaying(which, [&] {
    ForSelectedTracks(*piece, which, [&](TrackData& track) {
      if (!track.play) return;
      uint8_t channel = ChannelOf(track);
      int32_t port = OutputOf(track);
      // When input is not echoed, a single-track release gets no channel-wide message and relies
      // on the note-offs below.
      if (thru) {
        // Only the playing tracks' channels, so an echoed soloist on a solo channel keeps sounding.
        Send3(kControlChange | channel, kAllSoundOff, 0, port);
        Send3(kControlChange | channel, kAllNotesOff, 0, port);
      }
      for (int key = 0; key < 128; ++key) {
        // Taken before the velocity overwrites the table entry, since it sets how many note-offs
        // are sent.
        int count = track.soundingVelocity[key];
        if (count <= 0) continue;
        if (which < 0) {
          // Remember the velocity so that a resumed play re-attacks the note as it was.
          int32_t last =
              std::min<int32_t>(track.eventIndex, static_cast<int32_t>(track.midiDataHandle.size())) - 1;
          for (int32_t i = last; i >= 0; --i) {
            const MidiEvent& e = track.midiDataHandle[i];
            if (IsNoteOn(e.status, e.data2) && (e.data1 & 0x7F) == key) {
              track.soundingVelocity[key] = e.data2;
              break;
            }
          }
        }
        int mapped = MapOutputKey(*piece, track, key);
        if (mapped < 0) continue;
        // One note-off for each counted note, so a key struck twice without a release between is
        // released twice.
        for (int n = 0; n < count; ++n) Send3(kNoteOff | channel, static_cast<uint8_t>(mapped), 64, port);
      }
      // The bend is centred only in a full release and only where one was set. The stored bend
      // stays in the track, so the next chase can send it again.
      if (which < 0 && track.pitchBendLSB != 255)
        Send3(kPitchBend | channel, kPitchBendCentreLsb, kPitchBendCentreMsb, port);
    });
  });
}

void SwitchTrackPlaying(int which, bool play) {
  Piece* piece = gPiece.get();
  if (!piece || which < 0 || which >= piece->numberOfTracks) return;
  TrackData& track = piece->trackDataHandle[which];
  if (track.play == play) return;
  if (!play) SendConcludingMidiData(which);  // releases while the track still plays
  struct Change {
    TrackData* track;
    bool play;
  } change{&track, play};
  if (gAction.load() == Resting) {
    track.play = play;
  } else {
    RunWithPlayGuard(
        [](void* context) {
          auto* c = static_cast<Change*>(context);
          c->track->play = c->play;
        },
        &change);
  }
  // Must follow the switch, because the chase passes over a track whose play flag is off.
  if (play) SendStartupMidiData(which);
}

void SetTrackVolume(int which, int16_t volume) {
  Piece* piece = gPiece.get();
  if (!piece || which < 0 || which >= piece->numberOfTracks) return;
  TrackData& track = piece->trackDataHandle[which];
  GuardedWhilePlaying(which, [&] { track.volume = volume; });
}

// Index 0 only selects the guarded path; no track is touched, and the call works for a piece
// without tracks.
void SetPieceVolume(int16_t volume) {
  Piece* piece = gPiece.get();
  if (!piece) return;
  // The one piece-wide field the play routine reads for every note: changed as a track's is.
  GuardedWhilePlaying(0, [&] { piece->volume = volume; });
}
