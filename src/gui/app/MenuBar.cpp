/*
 * Turns the menu tables into Qt menus and actions. BuildMenuBar walks each menu's flat entry list,
 * with the sign and value of an id telling separators, submenus and commands apart, and MakeAction
 * makes the commands. Every command action is added to `commands` under its id and calls
 * `dispatch` with that id when triggered.
 */
#include "MenuBar.h"

#include <QKeySequence>
#include <QStringList>
#include <vector>

#include "MenuCommands.h"

namespace {

QAction* MakeAction(QWidget* owner, const MenuEntry& e, const std::function<void(int)>& dispatch) {
  const QString full = QString::fromUtf8(e.text);
  const int tab = full.indexOf('\t');
  auto* action = new QAction(tab < 0 ? full : full.left(tab), owner);
  action->setStatusTip(QString::fromUtf8(e.help));
  if (e.keys) {
    QList<QKeySequence> keys;
    // One entry can bind several shortcuts, separated by semicolons: "A;B" gives two.
    for (const QString& k : QString::fromUtf8(e.keys).split(';')) keys.append(QKeySequence(k));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
  }
  // The menu shows the keys as the table writes them, also where the key bound differs.
  if (tab >= 0) action->setText(full.left(tab) + '\t' + full.mid(tab + 1));
  const int id = e.id;
  // The dispatcher and id are captured by value because the connection outlives this call.
  QObject::connect(action, &QAction::triggered, owner, [dispatch, id] { dispatch(id); });
  return action;
}

}  // namespace

BuiltMenuBar BuildMenuBar(QMenuBar* bar, QWidget* window, WinMenuCommands& commands,
                          const std::function<void(int id)>& dispatch) {
  BuiltMenuBar built;
  for (const MenuDefinition& def : MenuBarDefinition()) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(def.title));
    // The last element is the menu being filled. A submenu entry pushes its menu and kSubmenuEnd
    // pops it, so the table must pair them or later entries land in the wrong menu.
    std::vector<QMenu*> stack{menu};
    for (const MenuEntry& e : def.entries) {
      QMenu* current = stack.back();
      if (e.id == 0) {
        current->addSeparator();
      } else if (e.id == kSubmenuEnd) {
        stack.pop_back();
      } else if (e.id < 0) {
        QMenu* sub = current->addMenu(QString::fromUtf8(e.text));
        sub->menuAction()->setStatusTip(QString::fromUtf8(e.help));
        // A submenu that is also a command carries the negated command id, so it is negated again
        // before being registered.
        if (e.id != kPlainSubmenu) commands.add(-e.id, sub->menuAction());
        if (e.id == -kCmdFileList) built.fileList = sub;
        if (e.id == -kCmdPlayBackPerformance) built.performances = sub;
        stack.push_back(sub);
      } else {
        QAction* action = MakeAction(window, e, dispatch);
        current->addAction(action);
        commands.add(e.id, action);
      }
    }
  }
  for (const MenuEntry& e : HiddenCommands()) {
    QAction* action = MakeAction(window, e, dispatch);
    // These have no menu entry; adding them to the window is what makes their shortcuts work.
    window->addAction(action);
    commands.add(e.id, action);
  }
  // This comes last because the actions must have been registered before they can be looked up by
  // id.
  for (int id : {kCmdNotationView, kCmdPianoRollView, kCmdShowKeyboard, kCmdShowMixer})
    for (QAction* a : commands.all(id)) a->setCheckable(true);
  return built;
}
