// Draws the on-screen keyboard (keys, highlights, pedals, velocity meters) and the window frame
// around a view's lower part. All artwork is drawn by code in logical pixels: rectangles on whole
// pixels, so the picture is sharp at any device pixel ratio. User-interface thread.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <array>

#include "pianoroll/KeyStates.h"
#include "pianoroll/KeyboardGeometry.h"

// The colour each key state shows through its key's shape (state 0 and -1 show nothing).
QColor KeyHighlightColor(int state);

// The live pedal values (controllers 67, 66, 64; 255 = never received).
using PedalValues = std::array<int, 3>;
PedalValues CurrentPedalValues();

// Draws the keyboard with its highlights into `keyboard` (the keyboard rectangle), when it meets
// `dirty`. Returns whether it drew.
bool DisplayKeyboard(QPainter& painter, const QRect& keyboard, const QRect& dirty,
                     const KeyboardPlacement& placement, const KeyStates& states, const PedalValues& pedals);

// The decorative frame of a window's lower part: side pieces from the top to 20 pixels above the
// bottom, a bottom band 12 pixels high, and corner pieces. `bottomOnly` draws the band and corners.
void DisplayWindowFrame(QPainter& painter, const QRect& rect, bool bottomOnly);
