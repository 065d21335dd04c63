/*
 * Maps each command id to its actions in the order they were added. Changes go to every action of
 * an id, while queries read the first one only. The pointers are not owned, so entries must be
 * removed before their actions are destroyed.
 */
#include "WinMenus.h"

void WinMenuCommands::add(int id, QAction* action) { actions_[id].push_back(action); }

QAction* WinMenuCommands::find(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() || it->second.empty() ? nullptr : it->second.front();
}

const std::vector<QAction*>& WinMenuCommands::all(int id) const {
  // Static, so the reference returned for an unknown id stays valid.
  static const std::vector<QAction*> none;
  auto it = actions_.find(id);
  return it == actions_.end() ? none : it->second;
}

void winEnableMenuCmd(const WinMenuCommands& menus, int command, bool enable) {
  for (QAction* a : menus.all(command)) a->setEnabled(enable);
}

void winCheckMenuCmd(const WinMenuCommands& menus, int command, bool check) {
  for (QAction* a : menus.all(command)) {
    // A check mark needs a checkable action, so even unchecking makes it one.
    if (!a->isCheckable()) a->setCheckable(true);
    a->setChecked(check);
  }
}

bool winIsMenuCmdEnabled(const WinMenuCommands& menus, int command) {
  const QAction* a = menus.find(command);
  return a && a->isEnabled();
}

bool winIsMenuCmdChecked(const WinMenuCommands& menus, int command) {
  const QAction* a = menus.find(command);
  return a && a->isChecked();
}
