// The shared dialog operations and the modal runner, through the small test dialog.
#include <gtest/gtest.h>

#include <QTimer>

#include "DialogOperations.h"
#include "ModalDialog.h"
#include "TestDialog.h"

// Checks how typed text becomes a note, how field contents drive the OK button and the error
// state, how scroll bar actions become percentages, and how a modal run ends. The parser reports
// success and error separately, because unfinished text such as "D" is no note yet but no mistake
// either. C5 is 60, so octave n starts at 12 * n: Db4 is 48 + 1 = 49 and G10 is 120 + 7 = 127. The
// error state and the modal depth live outside the dialog and carry over from one use to the next.
TEST(DialogOperations, NoteNames) {
  struct Case {
    const char* text;
    bool ok;
    int note;
    bool noError;
  };
  const Case cases[] = {
      {"c5", true, 60, true},   {"C5", true, 60, true},   {" C5", true, 60, true},   {"60", true, 60, true},
      {"db4", true, 49, true},  {"G10", true, 127, true}, {"G#10", false, 0, false}, {"H5", false, 0, false},
      {"D", false, 0, true},    {"D-", false, 0, true},   {"", false, 0, true},      {"C11", false, 0, false},
      {"127", true, 127, true}, {"128", false, 0, true},  {"Bb0", true, 10, true},   {"C-1", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int note = -1;
    // Starts as the opposite of the expected value, so a parser that leaves the flag unset fails
    // the row.
    bool noError = !c.noError;
    EXPECT_EQ(ParseNoteName(c.text, note, noError), c.ok);
    EXPECT_EQ(noError, c.noError);
    if (c.ok) {
      EXPECT_EQ(note, c.note);
    }
  }
}

TEST(DialogOperations, OkFollowsTheFieldsAndTheErrorStateChangesOncePerNewError) {
  TestDialog dialog;
  // The error state is shared, so an earlier dialog's error must be cleared before the checks.
  ResetDialogErrorState();
  dialog.validate();
  EXPECT_TRUE(dialog.okButton()->isEnabled());
  dialog.noteField()->setText("D");  // incomplete: OK off, no error
  EXPECT_FALSE(dialog.okButton()->isEnabled());
  EXPECT_FALSE(DialogInError());
  dialog.noteField()->setText("H5");  // wrong: an error
  EXPECT_TRUE(DialogInError());
  dialog.noteField()->setText("H55");
  EXPECT_TRUE(DialogInError());
  dialog.noteField()->setText("A4");
  EXPECT_FALSE(DialogInError());
  EXPECT_TRUE(dialog.okButton()->isEnabled());
  EXPECT_EQ(dialog.note(), 57);
  dialog.numberField()->setText("17");  // out of 1..16
  EXPECT_FALSE(dialog.okButton()->isEnabled());
}

TEST(DialogOperations, PercentScrollBarStepsLimitsAndDoubleClickReset) {
  TestDialog dialog;
  PercentScrollInfo& info = dialog.percentInfo();
  QScrollBar* bar = dialog.percentBar();
  EXPECT_EQ(TrackPercentScrollBar(bar, kLineRight, 0, info, false, 0), 102);
  // Every call goes on from the value the last one left: a page step takes 102 to 112, and the
  // next page step at the end stays at 150.
  EXPECT_EQ(TrackPercentScrollBar(bar, kPageRight, 0, info, false, 0), 112);
  EXPECT_EQ(TrackPercentScrollBar(bar, kToEnd, 0, info, false, 0), 150);
  EXPECT_EQ(TrackPercentScrollBar(bar, kPageRight, 0, info, false, 0), 150);
  EXPECT_EQ(TrackPercentScrollBar(bar, kToStart, 0, info, false, 0), 0);
  EXPECT_EQ(TrackPercentScrollBar(bar, kThumbTrack, 40, info, false, 0), 40);
  // Two clicks on the thumb without moving it, within the double-click time: back to 100 %.
  EXPECT_EQ(TrackPercentScrollBar(bar, kThumbPosition, 40, info, false, 1000), 40);
  EXPECT_EQ(TrackPercentScrollBar(bar, kThumbPosition, 40, info, false, 1100), 100);
  // The second click, 100 ms after the first, also forgets the click time, so a third click cannot
  // pair with it.
  EXPECT_EQ(info.lastThumbClickTime, -1);
}

TEST(DialogOperations, RunModalDialogCountsTheDialogAndReportsOk) {
  TestDialog dialog;
  int depthInside = -1;
  // Queued before the modal run, which blocks until the dialog closes; the timer fires inside its
  // event loop and ends it.
  QTimer::singleShot(0, &dialog, [&] {
    depthInside = gModalDialogDepth;
    dialog.accept();
  });
  EXPECT_TRUE(RunModalDialog(dialog));
  EXPECT_EQ(depthInside, 1);
  EXPECT_EQ(gModalDialogDepth, 0);
  QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
  EXPECT_FALSE(RunModalDialog(dialog));
}
