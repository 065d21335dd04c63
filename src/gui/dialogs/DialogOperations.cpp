/*
 * Reads notes and numbers from typed text, gates the OK button, fills lists and moves a percentage
 * scroll bar. A dialog's validation feeds the parse results to UpdateOKButton, which remembers the
 * error state between calls so that only a new error beeps. FillTrackList stores the mode that
 * both index conversions read afterwards, so it must run first, and the conversions must get the
 * same tracks for the rows to match.
 */
#include "DialogOperations.h"

#include <QApplication>
#include <QLabel>
#include <QStyleHints>
#include <algorithm>
#include <cctype>

#include "resources/Strings.h"
#include "shared/Names.h"

namespace {

bool sgDialogInError = false;
// The mode of the latest FillTrackList call, whichever list it filled; Admitted applies it.
int sgTrackListMode = 0;

// Sharps fill the first twelve entries and flats the next twelve, so index % 12 is the pitch
// class: "Bb" is entry 22, giving 10.
const char* const kPitchNames[24] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
                                     "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

bool Admitted(const TrackData& t) {
  switch (sgTrackListMode) {
    case 0:
      return !t.midiDataHandle.empty();
    case 1:
      return !t.hasNoNotes;
    default:
      return true;
  }
}

bool EqualNoCase(const std::string& a, const char* b) {
  const std::string bs = b;
  return a.size() == bs.size() && std::equal(a.begin(), a.end(), bs.begin(), [](char x, char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

void ResetDialogErrorState() { sgDialogInError = false; }
bool DialogInError() { return sgDialogInError; }

// `note` is meaningful only when the result is true: it is 0 for empty text, and several other
// failures leave it as it was. "Eb4" matches entry 15, so it becomes 15 % 12 + 4 * 12 = 51.
bool ParseNoteName(const std::string& text, int& note, bool& noError) {
  // An unsigned number below 128, or nothing at all.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::string rest = text.substr(i);
  if (rest.empty()) {
    noError = true;
    note = 0;
    return false;
  }
  if (std::all_of(rest.begin(), rest.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    // The length is tested first because std::stoi throws on a digit run too long for an int.
    if (rest.size() <= 3 && std::stoi(rest) < 128) {
      noError = true;
      note = std::stoi(rest);
      return true;
    }
  }
  // Counts as an error until a later branch finds an acceptable start; an unknown name or a bad
  // octave returns with this value.
  noError = false;
  size_t end = 0;
  while (end < rest.size() && !std::isdigit(static_cast<unsigned char>(rest[end])) && rest[end] != ' ' &&
         rest[end] != '-' && rest[end] != '+')
    ++end;
  const std::string name = rest.substr(0, end);
  int index = -1;
  if (!name.empty()) {
    for (int k = 0; k < 24 && index < 0; ++k)
      if (EqualNoCase(name, kPitchNames[k])) index = k;
    if (index < 0) return false;
  }
  const std::string octaveText = rest.substr(end);
  if (name.empty()) {
    noError = true;
    return false;
  }
  if (octaveText.empty() || octaveText == "-" || octaveText == "+") {
    noError = true;  // not yet complete
    return false;
  }
  int32_t octave = 0;
  if (!VerifyNumberString(octaveText, octave, true, false)) return false;
  if (octave < 0 || octave > 10) return false;
  note = index % 12 + octave * 12;
  // Octave 10 fits only in part: "G10" is 127 and passes, "G#10" is 128 and is an error.
  noError = note < 128;
  return noError;
}

// `error` and `valid` are separate because an unfinished entry is neither: it disables OK without
// a beep. A null button still updates the error state.
void UpdateOKButton(QPushButton* ok, bool error, bool valid) {
  if (error && !sgDialogInError) QApplication::beep();
  sgDialogInError = error;
  if (ok) ok->setEnabled(valid);
}

bool GetRangedNumberItem(const QLineEdit* field, int32_t minimum, int32_t maximum, bool allowSign,
                         bool emptyResult) {
  const std::string text = field->text().toStdString();
  if (text.empty()) return emptyResult;
  int32_t value = 0;
  // Wider limits are cut to the 16-bit range, so a value beyond it is refused whatever the caller
  // allows.
  minimum = std::max<int32_t>(minimum, INT16_MIN);
  maximum = std::min<int32_t>(maximum, INT16_MAX);
  return VerifyNumberString(text, value, allowSign, false) && value >= minimum && value <= maximum;
}

void FillListFromStrings(QComboBox* list, int firstString) {
  for (int id = firstString;; ++id) {
    const char* text = GetString(id);
    // An empty string ends the list as a missing one does, so a group of strings needs such a gap
    // after it.
    if (!text || !*text) break;
    list->addItem(QString::fromUtf8(text));
  }
}

void FillTrackList(QComboBox* list, int mode, const std::vector<TrackData>& tracks, int count, int nameType) {
  list->clear();
  sgTrackListMode = mode;
  for (int t = 0; t < count && t < static_cast<int>(tracks.size()); ++t)
    if (Admitted(tracks[t])) list->addItem(QString::fromStdString(GetTrackName2(t, tracks, count, nameType)));
}

// Counts admitted tracks up to and including `track`. With tracks 0, 2 and 3 admitted, track 3
// gives row 2; track 1, not in the list, gives row 0, that of the admitted track before it. With
// none admitted the result is 0.
int TrackToListIndex(const std::vector<TrackData>& tracks, int track) {
  int admitted = 0;
  for (int t = 0; t <= track && t < static_cast<int>(tracks.size()); ++t) admitted += Admitted(tracks[t]);
  return std::max(0, admitted - 1);
}

int ListIndexToTrack(const std::vector<TrackData>& tracks, int index) {
  // The index drops only on admitted tracks, because && skips the decrement for the others. A
  // negative or too large index runs through to -1.
  for (int t = 0; t < static_cast<int>(tracks.size()); ++t)
    if (Admitted(tracks[t]) && index-- == 0) return t;
  return -1;
}

int32_t TrackPercentScrollBar(QScrollBar* bar, int code, int32_t position, PercentScrollInfo& info,
                              bool force, int32_t now) {
  const int32_t current = bar->value();
  int32_t next = current;
  switch (code) {
    case kLineLeft:
      next = current - 2;
      break;
    case kLineRight:
      next = current + 2;
      break;
    case kPageLeft:
      next = current - 10;
      break;
    case kPageRight:
      next = current + 10;
      break;
    case kThumbTrack:
      next = position;
      break;
    case kThumbPosition:
      next = position;
      // A thumb released where the bar already stands counts as a click. With the bar at 80 and an
      // interval of 400 ms, clicks at 1000 and 1200 return it to the normal value.
      if (position == current) {
        const int32_t doubleClick = QApplication::styleHints()->mouseDoubleClickInterval();
        if (info.lastThumbClickTime >= 0 && now - info.lastThumbClickTime < doubleClick) {
          next = info.normal;
          info.lastThumbClickTime = -1;
        } else {
          info.lastThumbClickTime = now;
        }
      }
      break;
    case kToStart:
      next = info.minimum;
      break;
    case kToEnd:
      next = info.maximum;
      break;
    default:
      return current;
  }
  next = std::clamp(next, info.minimum, info.maximum);
  // Without `force`, a first click leaves here and so keeps its time for the second; a real move
  // goes on and clears it.
  if (next == current && !force) return current;
  bar->setValue(next);
  if (auto* label = qobject_cast<QLabel*>(info.label)) label->setText(QString::number(next) + "%");
  info.lastThumbClickTime = -1;
  return next;
}
