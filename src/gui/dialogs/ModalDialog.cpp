/*
 * Shows a dialog modally: it counts the dialog as open, clears the error state, places the dialog
 * and blocks until it closes.
 */
#include "ModalDialog.h"

#include <QScreen>
#include <QWidget>

#include "DialogOperations.h"

int gModalDialogDepth = 0;

namespace {
std::function<QWidget*()> sgOwner;
}

void SetDialogOwnerProc(std::function<QWidget*()> proc) { sgOwner = std::move(proc); }

void PositionDialog(QDialog& dialog) {
  // The size must be final before centring uses it.
  dialog.adjustSize();
  QWidget* owner = sgOwner ? sgOwner() : nullptr;
  QRect frame = owner && owner->isVisible() ? owner->frameGeometry() : QRect();
  // With no visible owner the dialog is centred on its screen's available area.
  if (frame.isNull()) {
    const QScreen* screen = dialog.screen();
    if (!screen) return;
    frame = screen->availableGeometry();
  }
  QRect r(QPoint(0, 0), dialog.frameGeometry().size());
  r.moveCenter(frame.center());
  if (r.top() < 20) r.moveTop(20);
  dialog.move(r.topLeft());
}

bool RunModalDialog(QDialog& dialog) {
  ModalScope scope;
  ResetDialogErrorState();
  PositionDialog(dialog);
  return dialog.exec() == QDialog::Accepted;
}
