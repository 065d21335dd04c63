/*
 * Shows messages and questions to the user, or hands them to an installed answerer. The public
 * functions fetch a text by id, wrap it in a MessageRequest and pass it to RunMessageDialog, or to
 * a QMessageBox for the plain box. They all share sgAnswerer, which is consulted before any window
 * is created.
 */
#include "Messages.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "GuiStrings.h"
#include "ModalDialog.h"
#include "app/Logging.h"

namespace {

// Empty by default, which means that real dialogs are shown.
MessageAnswerer sgAnswerer;

// Dialogs 2200, 2300 and 2400: a text, the buttons and for 2400 the check box.
int RunMessageDialog(MessageRequest& request) {
  if (sgAnswerer) return sgAnswerer(request);
  QDialog dialog;
  dialog.setWindowTitle("Sonaverde");
  dialog.setObjectName(QString("dialog%1").arg(request.dialog));
  // The layout and widgets belong to the dialog on the stack and are destroyed with it, so nothing
  // is deleted here.
  auto* column = new QVBoxLayout(&dialog);
  auto* label = new QLabel(QString::fromStdString(request.text), &dialog);
  label->setWordWrap(true);
  label->setMinimumWidth(360);
  column->addWidget(label);
  // Stays null except for 2400, the one case that reads it after the dialog closes.
  QCheckBox* dontShow = nullptr;
  if (request.dialog == 2400) {
    dontShow = new QCheckBox("Don't show this message again", &dialog);
    column->addWidget(dontShow);
  }
  auto* buttons = new QDialogButtonBox(
      request.dialog == 2300 ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel : QDialogButtonBox::Ok,
      &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  column->addWidget(buttons);
  const bool ok = RunModalDialog(dialog);
  // Closing 2200 or 2300 by the frame counts as Cancel; closing 2400 counts as OK.
  if (request.dialog == 2400) {
    request.dontShowAgain = dontShow->isChecked();
    return 1;
  }
  return ok ? 1 : 2;
}

}  // namespace

// Passing an empty function brings the dialogs back.
void SetMessageAnswerer(MessageAnswerer answerer) { sgAnswerer = std::move(answerer); }

// For a caller that shows its own dialog when this returns false; request is then left unchanged.
bool AnswerThroughSeam(MessageRequest& request) {
  if (!sgAnswerer) return false;
  request.answer = sgAnswerer(request);
  return true;
}

std::string MessageText(int id, size_t limit) {
  const char* text = GuiString(id);
  std::string s = text ? text : "";
  // A text of 300 chars is cut to 255 with the default limit.
  if (s.size() > limit) s.resize(limit);
  return s;
}

int DisplayErrorText(const std::string& text) {
  MessageRequest request{2200, text};
  return RunMessageDialog(request);
}
int DisplayError(int id) { return DisplayErrorText(MessageText(id)); }

int winOKCancelDialogText(const std::string& text) {
  MessageRequest request{2300, text};
  // Any answer other than 1 counts as Cancel, including a 0 from the answerer.
  return RunMessageDialog(request) == 1 ? 1 : 2;
}
int winOKCancelDialog(int id) { return winOKCancelDialogText(MessageText(id)); }

void DoMessageDontDoAgainDialog(int id, bool& dontShow) {
  // Returns before the text is even looked up, and the answerer is not asked either.
  if (dontShow) return;
  MessageRequest request{2400, MessageText(id)};
  if (RunMessageDialog(request) == 1) dontShow = request.dontShowAgain;
}

void DisplayMessageBoxText(const std::string& text) {
  MessageRequest request{0, text.substr(0, 2047)};
  if (sgAnswerer) {
    // The answer is ignored, as the box has just an OK button.
    sgAnswerer(request);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, "Sonaverde", QString::fromStdString(request.text), QMessageBox::Ok);
  RunModalDialog(box);
}
void DisplayMessageBox(int id) { DisplayMessageBoxText(MessageText(id, 2047)); }
