// The MIDI port slots and the play timer: every contact the rest of the program has with MIDI
// devices and timers goes through these functions.
//
// Slots: outputs 0 Output A, 1 Output B, 2 sync output; inputs 0 soloist, 1 sync input. A track's
// output channel 0-31 names Output A (0-15) or Output B (16-31). Slots of one direction that name
// the same device share one open port, which is closed when the last of them lets go.
//
// Devices are numbered across every installed backend (in installation order, each backend's ports
// in its own order); a device's name is its port name as the backend reports it.
//
// Threads: ConnectMidiPort, DisconnectMidiPorts, MidiDeviceLookup and CheckMIDIStatus belong to the
// main thread. SendMidiEvent may be called from any thread at any time (timer thread, MIDI input
// thread, main thread); each message is handed to the port whole. Incoming messages are dispatched
// on the program's MIDI input thread (or, with a simulated clock, on the thread that delivers them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi/MidiBackend.h"

constexpr int kMidiOutputSlots = 3;
constexpr int kMidiInputSlots = 2;
constexpr int16_t kOutputA = 0, kOutputB = 1, kSyncOutput = 2;
constexpr int16_t kSoloistInput = 0, kSyncInput = 1;

// The smallest timer period in ms (1 on Linux); every one-shot timer is created with it.
// Written once at start-up, read by the playback code.
extern int32_t gTimerResolution;

// ---- Backends -------------------------------------------------------------------------------
// Adds a backend whose ports join the device list (main thread, before connecting slots).
void InstallMidiBackend(std::shared_ptr<MidiBackend> backend);
// Disconnects every slot and removes every backend.
void UninstallMidiBackends();
std::vector<std::shared_ptr<MidiBackend>> InstalledMidiBackends();
// The current device list of one direction (what winGetMidiPortName numbers). The numbers change
// only when a backend is installed or MidiDeviceLookup re-reads the backends' port lists.
std::vector<MidiPortDescription> MidiDeviceList(bool isOutput);

// ---- The port operations the program calls ----------------------------------------------------------------
// Sends one message now (delayMs = 0) or after delayMs (short messages only; the metronome's
// note-offs) to output slot `port` 0-2, or to A and B when port < 0 (each open port once).
// `size` bounds the bytes read: a SysEx message is sent up to and including its first F7 within
// `size` bytes, and not at all when it has none; a short message takes its natural length from the
// status byte. Messages with a bad status or a data byte above 127 are dropped.
void SendMidiEvent(const uint8_t* bytes, size_t size, int32_t delayMs, int32_t port);
// A 4-byte short message (status, data1, data2, spare).
inline void SendMidiEvent(const uint8_t (&bytes)[4], int32_t delayMs, int32_t port) {
  SendMidiEvent(bytes, 4, delayMs, port);
}
// Makes the slot refer to the named device ("" or "<none>": no device). A name that no backend
// offers is reported (the device message) and leaves the slot unconnected, but returns 0: the
// caller keeps the name, so a device that was only unplugged is used again when it is back. 0 =
// success or nothing to do; otherwise a kMidiError... code from opening the device, and the slot is
// left unconnected (its old port closed under the sharing rule), so the caller's fall-back to
// "<none>" finds a consistent state.
int16_t ConnectMidiPort(const char* name, bool isOutput, int16_t slot);
// Closes every slot (at program exit).
void DisconnectMidiPorts();
// Finds the device index for a name, case-insensitively; "" and "<none>" give -1 and true. On
// failure logs, and with `report` tells the user and sets the direction's warning flag.
bool MidiDeviceLookup(const char* name, int32_t* out, bool isOutput, bool report);
// The slot has an open port.
bool MidiOK(bool isOutput, int16_t slot);
// Tells the user, once per run, when MIDI input or both outputs are none.
void CheckMIDIStatus();
void PresetAlreadyDisplayedFlag(bool isOutput);
// Device name by index (at most 255 characters); index < 0 gives "<none>"; false past the end.
bool winGetMidiPortName(std::string& name, int16_t index, bool isOutput);
// The output used by default settings: the built-in synthesizer when installed, else device 0.
int16_t GetDefaultOutputPort();
// The device index a slot is connected to, -1 for none.
int32_t MidiSlotDevice(bool isOutput, int16_t slot);

// ---- Lost devices ---------------------------------------------------------------------------
// Asks every open slot's port whether its device is still there (main thread; the idle pass calls
// it, and it looks at most every 250 ms of clock time). A slot whose device went away (a stopped
// JACK server, an unplugged interface) is closed and marked lost, and the user is told once, so
// the program goes on with the other slots.
void CheckForLostMidiPorts();
// The slot's device went away while it was open; cleared when the slot is connected again.
bool MidiSlotLost(bool isOutput, int16_t slot);
// Any slot lost since the last reset (a headless run's failure).
bool AnyMidiSlotLost();

// ---- The play timer -------------------------------------------------------------------------
// The play routine that SchedulePlayRoutine runs (installed by the playback module).
void SetPlayRoutineProc(void (*proc)());
// Runs the play routine at wakeTime (ms on MultimediaClock()); at once on this thread when the
// time has come. A play routine that asks for itself again while it runs on this thread is run
// again after it returns, not inside itself, so lateness never deepens the stack.
void SchedulePlayRoutine(int32_t wakeTime);
// Makes any pending play-routine timer harmless (a timer already started still fires, and does
// nothing).
void CancelPlayRoutine();
// CancelPlayRoutine, then waits until no play routine started by a timer is still running (does
// not wait for itself when called from inside one).
void CancelPlayRoutineAndWait();

// ---- Input ----------------------------------------------------------------------------------
// What the input slots feed: MIDI thru and the soloist routine for input 0, the sync routine for
// system messages of input 1. Installed by the follower's host side; any may be null.
struct MidiInputHooks {
  void (*midiInputRoutine)(const uint8_t* bytes, int32_t timeMs) = nullptr;  // 4 bytes
  void (*sendMidiEchoEvent)(const uint8_t* bytes) = nullptr;                 // 4 bytes
  void (*syncInputRoutine)(const uint8_t* bytes, int32_t timeMs) = nullptr;  // 4 bytes
  bool (*processFirst)() = nullptr;  // the setting: run the soloist routine before the echo
};
void SetMidiInputHooks(const MidiInputHooks& hooks);
// Messages the input thread's queues had no room for (a backend delivering faster than the input
// routines keep up), since the last ResetMultimediaState. Any thread. The idle pass logs each new
// count (CheckForLostMidiPorts).
uint64_t MidiInputDropped();
// Waits until every message received so far has been dispatched (tests, orderly stops).
void FlushMidiInput();

// ---- Observing and messages -----------------------------------------------------------------
// Called for every message handed to an output slot's port, in the order sent, with the slot, the
// bytes and the clock (the capture of Play File). Runs on the sending thread while the send lock is
// held: it must neither block nor send.
using MidiSendObserver = std::function<void(int slot, const uint8_t* bytes, size_t size, int32_t timeMs)>;
void SetMidiSendObserver(MidiSendObserver observer);
// Where the device messages for the user go (message boxes in the desktop program). Default: the
// standard error stream.
void SetMidiUserMessageProc(std::function<void(const std::string& text)> proc);

// Back to the state at start: slots closed, backends removed, flags and timer ids cleared, hooks
// and observer removed, the real clock. For tests.
void ResetMultimediaState();
