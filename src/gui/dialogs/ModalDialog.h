// Every modal dialog of the program is shown through RunModalDialog, so the program knows when
// one is open (the idle housekeeping keeps running, but remote commands wait until it closes), the
// error state of its fields starts clear, and it is placed over the current main window.
#pragma once

#include <QDialog>
#include <functional>

// Modal dialogs open now (message boxes included). UI thread.
extern int gModalDialogDepth;

// Counts a modal dialog or message box as open for its scope.
class ModalScope {
 public:
  ModalScope() { ++gModalDialogDepth; }
  ~ModalScope() { --gModalDialogDepth; }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};

// Shows the dialog modally; true when it was closed with OK (accepted).
bool RunModalDialog(QDialog& dialog);

// The window dialogs are placed over (the current main window), set by the shell.
void SetDialogOwnerProc(std::function<QWidget*()> proc);
// Centres the dialog over the owner; a top above y = 20 moves down to y = 20.
void PositionDialog(QDialog& dialog);
