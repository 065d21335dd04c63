// The notation in its window: a click on a chord moves the play position there, and a picture of
// the window taken during Play File shows the tinted bar where the music is.
#include <QImage>
#include <QMouseEvent>

#include "GuiFixture.h"
#include "NotationContent.h"
#include "NotationPainter.h"
#include "StripGeometry.h"

namespace {

// Sends mouse events to the notation's view area and checks the play position and selection they
// leave in the shared globals, then compares pixels of a grabbed picture during playing. Show has
// to run first, as the layout that all tests read exists only after a piece is open and the window
// has been shown and idled. Points are found from the layout's bars, events and notes, then moved
// up by the strip's height, because the layout counts from the top of the window and the mouse
// from the top of the view area.
class NotationWindowTest : public GuiTest {
 protected:
  NotationContent* notation() {
    // Gives null when window 0 is missing or shows some other content, since a dynamic_cast of
    // null is null.
    return dynamic_cast<NotationContent*>(gWindow[0] ? gWindow[0]->viewArea()->content() : nullptr);
  }
  // The view area's point on the first note of the first chord of a bar.
  QPoint ChordPoint(int barIndex, const NotationEvent** found) {
    const NotationLayout& layout = notation()->Layout();
    // A bar owns a run of neighbouring events, given by its first index and a count, so the search
    // stays inside that run.
    const NotationBar& bar = layout.sgBarHandle[static_cast<size_t>(barIndex)];
    *found = nullptr;
    for (int i = bar.firstEvent; i < bar.firstEvent + bar.eventCount && !*found; ++i)
      if (layout.sgEventHandle[static_cast<size_t>(i)].kind == NotationKind::Chord)
        *found = &layout.sgEventHandle[static_cast<size_t>(i)];
    // Without a chord the point is empty and the found pointer null, so the pointer tells whether
    // the point can be used.
    if (!*found) return {};
    // For a chord, the event's data is the index of its first note.
    const NotationNote& note = layout.sgNoteHandle[static_cast<size_t>((*found)->data)];
    const int line = NotationLineOfTime(layout, (*found)->time);
    return QPoint((*found)->x + 2,
                  NotationStaffTop(layout, line) + note.position * layout.vertical.staffStep - kStripHeight);
  }
  // The last argument is the buttons down after the event: left for a press or a drag, none for a
  // release.
  void Mouse(QEvent::Type type, QPoint local, Qt::MouseButtons held) {
    QWidget* area = gWindow[0]->viewArea();
    QMouseEvent event(type, local, area->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(area, &event);
  }
  void Show() {
    ASSERT_EQ(OpenTheFile(ExamplePiece()), 0);
    gWindow[0]->resize(1280, 900);
    gWindow[0]->show();
    QApplication::processEvents();
    // The idle loop runs after the window is shown and before the layout is checked. A failed
    // assertion here only leaves this helper, not the test that called it.
    RunIdleLoopFor(2);
    QApplication::processEvents();
    ASSERT_NE(notation(), nullptr);
    ASSERT_TRUE(notation()->HasLayout());
  }
};

TEST_F(NotationWindowTest, AClickOnAChordMovesThePlayPosition) {
  Show();
  const NotationLayout& layout = notation()->Layout();
  const NotationBar& bar = layout.sgBarHandle[2];
  const NotationEvent* chord = nullptr;
  for (int i = bar.firstEvent; i < bar.firstEvent + bar.eventCount && !chord; ++i)
    if (layout.sgEventHandle[static_cast<size_t>(i)].kind == NotationKind::Chord)
      chord = &layout.sgEventHandle[static_cast<size_t>(i)];
  ASSERT_NE(chord, nullptr);
  const NotationNote& note = layout.sgNoteHandle[static_cast<size_t>(chord->data)];
  const int line = NotationLineOfTime(layout, chord->time);
  const QPoint client(chord->x + 2,
                      NotationStaffTop(layout, line) + note.position * layout.vertical.staffStep);
  const QPoint local = client - QPoint(0, kStripHeight);
  QWidget* area = gWindow[0]->viewArea();
  QMouseEvent press(QEvent::MouseButtonPress, local, area->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(area, &press);
  // The press alone sets the position; no release has been sent.
  EXPECT_EQ(gMusicTime.load(), chord->time);
}

TEST_F(NotationWindowTest, DraggingRightSelectsToTheChordUnderThePointerInclusive) {
  Show();
  const NotationEvent *from = nullptr, *to = nullptr;
  const QPoint press = ChordPoint(1, &from), release = ChordPoint(3, &to);
  ASSERT_TRUE(from && to);
  Mouse(QEvent::MouseButtonPress, press, Qt::LeftButton);
  Mouse(QEvent::MouseMove, release, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, release, Qt::NoButton);
  EXPECT_EQ(gMusicTime.load(), from->time);
  // The end is the time of the event after the last chord, so that chord is inside the selection.
  EXPECT_EQ(gSelectionEnd.load(), NextEventTime(notation()->Layout(), to->time));
  // Back left of the press point: from the pointer to the press.
  const NotationEvent* earlier = nullptr;
  const QPoint left = ChordPoint(0, &earlier);
  // The second drag reuses the end pointer for its press, which now stands for the chord in the
  // third bar.
  Mouse(QEvent::MouseButtonPress, ChordPoint(2, &to), Qt::LeftButton);
  Mouse(QEvent::MouseMove, left, Qt::LeftButton);
  EXPECT_EQ(gMusicTime.load(), earlier->time);
  // Dragged to the left, the selection ends at the time of the pressed chord, not at the event
  // after it.
  EXPECT_EQ(gSelectionEnd.load(), to->time);
}

TEST_F(NotationWindowTest, QuickClicksSelectTheBarAndFiveTheWholePiece) {
  Show();
  const NotationEvent* chord = nullptr;
  const QPoint point = ChordPoint(2, &chord);
  ASSERT_NE(chord, nullptr);
  const NotationLayout& layout = notation()->Layout();
  Mouse(QEvent::MouseButtonPress, point, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, point, Qt::NoButton);
  // Counts as the second click, as Qt sends a double-click event in place of the second press.
  Mouse(QEvent::MouseButtonDblClick, point, Qt::LeftButton);
  EXPECT_EQ(gMusicTime.load(), layout.sgBarHandle[2].time);
  // The selection runs up to the start of the next bar.
  EXPECT_EQ(gSelectionEnd.load(), layout.sgBarHandle[3].time);
  // Three more presses on the same point bring the count from two to five.
  for (int i = 0; i < 3; ++i) Mouse(QEvent::MouseButtonPress, point, Qt::LeftButton);
  EXPECT_EQ(gMusicTime.load(), 0);
  EXPECT_EQ(gSelectionEnd.load(), NotationLastEventTime(layout));
}

TEST_F(NotationWindowTest, PlayFileShowsTheTintedBarWhereTheMusicIs) {
  Show();
  DoMenuCommand(kCmdPlayFile);
  // Without this check a refused start would show up only later, as music time that never reaches
  // the second bar.
  ASSERT_EQ(gAction.load(), PlayingDumb);
  const NotationLayout& layout = notation()->Layout();
  // Into the second bar.
  for (int i = 0; i < 100 && GetMusicTime() < layout.sgBarHandle[1].time + 200; ++i) RunIdleLoopFor(100);
  QApplication::processEvents();
  const int bar = NotationBarOfTime(layout, GetMusicTime());
  ASSERT_GE(bar, 1);
  const QImage picture = gWindow[0]->viewArea()->grab().toImage();
  // The idle loop does not run between the picture and this scene, so both describe the same
  // moment.
  NotationScene scene = notation()->Scene();
  const QRect rect = NotationPainter().BarRect(layout, scene, bar);
  ASSERT_FALSE(rect.isEmpty());
  const int ratio = static_cast<int>(picture.devicePixelRatio());
  // Turns layout coordinates into picture pixels: the picture starts below the strip, and on a
  // scaled display each unit covers several pixels.
  const auto at = [&](int x, int y) { return picture.pixel(x * ratio, (y - kStripHeight) * ratio); };
  EXPECT_EQ(at(rect.left() + 3, rect.top() + 2), gNotationLightGrayColor.rgb());
  // Four pixels to the left of the bar the paper must be white, so a tint over the whole line
  // would fail.
  EXPECT_EQ(at(rect.left() - 4, rect.top() + 2), QColor(Qt::white).rgb()) << "only the bar of the music";
  DoMenuCommand(kCmdStop);
}

}  // namespace
