// Menu items by command id over QAction: the program enables, checks and finds its commands by
// id, whichever of the two windows' menu bars holds them. User-interface thread only.
#pragma once

#include <QAction>
#include <map>
#include <vector>

class WinMenuCommands {
 public:
  // Remembers an action as the item of command `id` (several actions may share an id: one per
  // window).
  void add(int id, QAction* action);
  void clear() { actions_.clear(); }
  // Forgets the commands first..last (their menu was rebuilt).
  void removeRange(int first, int last) {
    actions_.erase(actions_.lower_bound(first), actions_.upper_bound(last));
  }
  // The first action of a command, or null.
  QAction* find(int id) const;
  const std::vector<QAction*>& all(int id) const;

 private:
  std::map<int, std::vector<QAction*>> actions_;
};

void winEnableMenuCmd(const WinMenuCommands& menus, int command, bool enable);
void winCheckMenuCmd(const WinMenuCommands& menus, int command, bool check);
bool winIsMenuCmdEnabled(const WinMenuCommands& menus, int command);
bool winIsMenuCmdChecked(const WinMenuCommands& menus, int command);
