// What the playback logic asks of the user interface, as plain function pointers. The desktop
// program installs its windows' operations; headless runs (the CLI, tests) leave them null, and a
// null hook does nothing (a null askYesNo answers yes).
//
// All hooks are called on the user-interface thread only; real-time code sets the gUpdate... flags
// instead.
#pragma once

struct PlaybackUiHooks {
  void (*updateLocation)() = nullptr;         // the location indicator
  void (*updateTempo)() = nullptr;            // the tempo indicator
  void (*updateKeyboard)() = nullptr;         // the on-screen keyboard
  void (*monitorView)() = nullptr;            // let the current view follow the play position
  void (*resyncPlayPoint)() = nullptr;        // force the notation's play point to resynchronise
  void (*invalidateView)() = nullptr;         // mark the current view for a redraw
  void (*repaint)() = nullptr;                // repaint now
  void (*manageMenusAndButtons)() = nullptr;  // refresh enabled and pressed states
  void (*setButtonCondition)(int button, int condition) = nullptr;
  void (*setWaitCursor)(bool on) = nullptr;
  bool (*askYesNo)(const char* question) = nullptr;
  // Remote commands that are control-strip buttons or view commands.
  void (*pressButton)(int button) = nullptr;
  void (*doViewsMenu)(int item) = nullptr;
  void (*pageBack)(bool partial) = nullptr;
  void (*pageForward)(bool partial) = nullptr;
  // Whether the current view can page back or ahead (null: it cannot).
  bool (*canPageBack)() = nullptr;
  bool (*canPageForward)() = nullptr;
};

// Installs the hooks (null restores "all null"). UI thread, not while playing.
void SetPlaybackUiHooks(const PlaybackUiHooks* hooks);
const PlaybackUiHooks& UiHooks();
