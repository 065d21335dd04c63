// The one seam between the core and the user interface: everything the core asks of the user
// interface, as plain function pointers in one struct. The desktop program fills it and installs it
// through the session (playback/Session.h); headless runs (the CLI, tests, benchmarks) leave it
// empty, and a null hook does nothing, except where its comment says what happens instead.
//
// Threads: every hook is called on the user-interface thread, except dialogMidiInput, which runs on
// the MIDI input thread and must only post to the user interface. Real-time code never calls a hook:
// it sets the gUpdate... flags, which the idle loop turns into the redraw hooks.
#pragma once

#include <cstdint>
#include <vector>

struct PerformanceMenuItem;

struct UserInterfaceHooks {
  // ---- Redraws --------------------------------------------------------------------------------
  void (*updateLocation)() = nullptr;   // the location indicator
  void (*updateTempo)() = nullptr;      // the tempo indicator
  void (*updateKeyboard)() = nullptr;   // the on-screen keyboard
  void (*monitorView)() = nullptr;      // let the current view follow the play position
  void (*resyncPlayPoint)() = nullptr;  // force the notation's play point to resynchronise
  void (*invalidateView)() = nullptr;   // mark the current view for a redraw
  void (*repaint)() = nullptr;          // repaint now

  // ---- Menus and buttons ----------------------------------------------------------------------
  void (*manageMenusAndButtons)() = nullptr;  // refresh enabled and pressed states
  // A control-strip button's condition: 0 up, 1 pressed, 2 on, 3 pressed while on, 4 disabled.
  void (*setButtonCondition)(int button, int condition) = nullptr;
  void (*setWaitCursor)(bool on) = nullptr;
  // The Play Back Performance submenu's items, whenever the stored performances change.
  void (*performanceMenu)(const std::vector<PerformanceMenuItem>& items) = nullptr;

  // ---- Messages and questions -----------------------------------------------------------------
  // A message for the user (the message box). Null: the standard error stream (the core logs it
  // as well where the design says so).
  void (*showMessage)(const char* text) = nullptr;
  // A yes/no question. Null answers yes.
  bool (*askYesNo)(const char* question) = nullptr;
  // The reader's Proceed question about a damaged file (kProceedQuestionText). Null answers yes.
  bool (*askProceed)(const char* question) = nullptr;
  // Before the open piece is closed or replaced: offer to save it. 0 lets the caller go on (nothing
  // to save, or saved, or not wanted); non-zero cancels. Null answers 0.
  int (*writePieceIfAppropriate)() = nullptr;
  // The open piece changed (opened, replaced or closed): titles and views that show it.
  void (*pieceChanged)() = nullptr;
  // Out of memory while playing: message 6014 and an orderly stop. Null: the message on the
  // standard error stream, then std::abort.
  void (*fatalMemoryError)() = nullptr;

  // ---- MIDI learning --------------------------------------------------------------------------
  // A dialog that learns a key: called on the MIDI input thread after gDialogMidiInput was stored
  // (follower/Input.h).
  void (*dialogMidiInput)() = nullptr;

  // ---- Views and dialogs the core starts ------------------------------------------------------
  // Remote commands that are control-strip buttons or view commands.
  void (*pressButton)(int button) = nullptr;
  void (*doViewsMenu)(int item) = nullptr;
  void (*pageBack)(bool partial) = nullptr;
  void (*pageForward)(bool partial) = nullptr;
  // The Jump To dialog (Controls menu).
  void (*jumpTo)() = nullptr;
  // A preferences dialog (Settings menu item), for the control strip's buttons that open one.
  void (*openPreferences)(int settingsItem) = nullptr;
  // The current view's layout depends on what a strip action changed (followed tracks, mode).
  void (*rebuildView)() = nullptr;
  // Snaps a music time to the nearest event time of the current view (the notation's look-up for a
  // song position from the sync input). Null keeps the time.
  int32_t (*closestEventTime)(int32_t time) = nullptr;
  // Whether the current view can page back or ahead (the Previous and Next Page remotes). Null: it
  // cannot.
  bool (*canPageBack)() = nullptr;
  bool (*canPageForward)() = nullptr;
};

// Installs the hooks (null: all empty). UI thread, not while playing. The session's StartProgram
// does this; tests that drive one module alone may call it directly.
void SetUserInterfaceHooks(const UserInterfaceHooks* hooks);
const UserInterfaceHooks& UiHooks();
