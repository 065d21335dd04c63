// The MIDI vocabulary the program speaks: status bytes, the controllers it sends or reads, the meta
// event types of a Standard MIDI File, and the small rules that go with them. Plain constants, for
// every layer (the device layer, the reader and writer, the play routine, the tests).
#pragma once

#include <cstdint>

// ---- Channel messages (the status byte's high nibble; the low nibble is the channel) -----------
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kPolyPressure = 0xA0;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kChannelPressure = 0xD0;
constexpr uint8_t kPitchBend = 0xE0;

// ---- System messages ---------------------------------------------------------------------------
constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kTimeCodeQuarterFrame = 0xF1;
constexpr uint8_t kSongPositionPointer = 0xF2;
constexpr uint8_t kSongSelect = 0xF3;
constexpr uint8_t kTuneRequest = 0xF6;
constexpr uint8_t kSysExEnd = 0xF7;  // also a Standard MIDI File's escape for arbitrary bytes
constexpr uint8_t kTimingClock = 0xF8;
constexpr uint8_t kStart = 0xFA;
constexpr uint8_t kContinue = 0xFB;
constexpr uint8_t kStop = 0xFC;
constexpr uint8_t kActiveSensing = 0xFE;
constexpr uint8_t kSystemReset = 0xFF;  // on the wire; in a file the same byte starts a meta event

// ---- Controllers -------------------------------------------------------------------------------
constexpr uint8_t kBankSelect = 0;
constexpr uint8_t kVolumeController = 7;
constexpr uint8_t kBankSelectLsb = 32;
constexpr uint8_t kSustainPedal = 64;
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kResetAllControllers = 121;
constexpr uint8_t kAllNotesOff = 123;
// Pitch bend's centre, as its two data bytes.
constexpr uint8_t kPitchBendCentreLsb = 0;
constexpr uint8_t kPitchBendCentreMsb = 64;

// ---- Standard MIDI File meta events (after kMetaEvent) ----------------------------------------
constexpr uint8_t kMetaEvent = 0xFF;
constexpr uint8_t kMetaSequenceNumber = 0x00;
constexpr uint8_t kMetaText = 0x01;
constexpr uint8_t kMetaCopyright = 0x02;
constexpr uint8_t kMetaTrackName = 0x03;
constexpr uint8_t kMetaInstrumentName = 0x04;
constexpr uint8_t kMetaLyric = 0x05;
constexpr uint8_t kMetaMarker = 0x06;
constexpr uint8_t kMetaCuePoint = 0x07;
constexpr uint8_t kMetaChannelPrefix = 0x20;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint8_t kMetaSmpteOffset = 0x54;
constexpr uint8_t kMetaTimeSignature = 0x58;
constexpr uint8_t kMetaKeySignature = 0x59;
constexpr uint8_t kMetaSequencerSpecific = 0x7F;

// ---- Rules ---------------------------------------------------------------------------------------
// The kind of a channel message (its status without the channel) and its channel.
constexpr uint8_t MessageKind(uint8_t status) { return static_cast<uint8_t>(status & 0xF0); }
constexpr uint8_t MessageChannel(uint8_t status) { return static_cast<uint8_t>(status & 0x0F); }
constexpr uint8_t ChannelStatus(uint8_t kind, int channel) {
  return static_cast<uint8_t>(kind | (channel & 0x0F));
}
// A note-on with velocity 0 is a note-off.
constexpr bool IsNoteOff(uint8_t status, uint8_t velocity) {
  return MessageKind(status) == kNoteOff || (MessageKind(status) == kNoteOn && velocity == 0);
}
constexpr bool IsNoteOn(uint8_t status, uint8_t velocity) {
  return MessageKind(status) == kNoteOn && velocity > 0;
}
// A track's output channel 0-31 names Output A (0-15) or Output B (16-31): the output slot, and the
// channel on that output.
constexpr int OutputOfChannel(int outputChannel) { return (outputChannel >> 4) & 1; }
constexpr uint8_t ChannelOnOutput(int outputChannel) { return static_cast<uint8_t>(outputChannel & 0x0F); }
