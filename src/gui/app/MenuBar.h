// Builds a window's menu bar from the menu definition, registering every item by command id.
#pragma once

#include <QMenuBar>
#include <functional>

#include "WinMenus.h"

struct BuiltMenuBar {
  QMenu* fileList = nullptr;      // recent files and the MIDI folder's files
  QMenu* performances = nullptr;  // Play Back Performance
};

BuiltMenuBar BuildMenuBar(QMenuBar* bar, QWidget* window, WinMenuCommands& commands,
                          const std::function<void(int id)>& dispatch);
