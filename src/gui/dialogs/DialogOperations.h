// The operations all dialogs share: note names and numbers read from fields, the OK button kept
// enabled only while every field is acceptable (with one beep per new error), track lists and the
// percentage scroll bar. UI thread.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cstdint>
#include <string>
#include <vector>

#include "piece/Piece.h"

// Whether the last validation of the open dialog found an error (RunModalDialog clears it).
void ResetDialogErrorState();
bool DialogInError();

// A MIDI note number (0-127, blanks before it allowed) or a name with an octave ("C5" is 60).
// Returns whether the text is a complete valid note; noError says whether the text is at least a
// good start (empty, a name without an octave, a lone sign).
bool ParseNoteName(const std::string& text, int& note, bool& noError);

// Beeps when `error` is new, remembers it, and enables OK exactly when `valid`.
void UpdateOKButton(QPushButton* ok, bool error, bool valid);

// A number field: empty gives emptyResult; otherwise a number within minimum..maximum.
bool GetRangedNumberItem(const QLineEdit* field, int32_t minimum, int32_t maximum, bool allowSign,
                         bool emptyResult);

// Appends the strings firstString, firstString + 1, ... up to the first missing one.
void FillListFromStrings(QComboBox* list, int firstString);
// The tracks a track list admits: 0 tracks with events, 1 tracks with notes, other values all.
void FillTrackList(QComboBox* list, int mode, const std::vector<TrackData>& tracks, int count, int nameType);
int TrackToListIndex(const std::vector<TrackData>& tracks, int track);
int ListIndexToTrack(const std::vector<TrackData>& tracks, int index);

// A percentage scroll bar with its label: line steps of 2, page steps of 10, a double click on
// the thumb resets to the normal value.
struct PercentScrollInfo {
  QWidget* label = nullptr;  // a QLabel showing "N%"
  int32_t minimum = 0;
  int32_t normal = 100;
  int32_t maximum = 150;
  int32_t lastThumbClickTime = -1;
};
enum PercentScrollCode {
  kLineLeft,
  kLineRight,
  kPageLeft,
  kPageRight,
  kThumbTrack,
  kThumbPosition,
  kToStart,
  kToEnd
};
// Returns the new position. `now` is the time in ms (for the thumb's double click).
int32_t TrackPercentScrollBar(QScrollBar* bar, int code, int32_t position, PercentScrollInfo& info,
                              bool force, int32_t now);
