/*
 * Gets the path of a file to open and the answer about unsaved changes. Both questions can be
 * answered without a window: OpenFileDialog asks sgOpenAnswerer when one is set, and
 * AskToSaveChanges first offers its request to AnswerThroughSeam. An empty path ends the opening
 * with nothing changed.
 */
#include "FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "GuiStrings.h"
#include "MainWindow.h"
#include "Messages.h"
#include "ModalDialog.h"
#include "Shell.h"
#include "app/Settings.h"

namespace {
std::function<std::string()> sgOpenAnswerer;
QString sgLastFolder;
}  // namespace

void SetOpenFileAnswerer(std::function<std::string()> answerer) { sgOpenAnswerer = std::move(answerer); }

void OpenFileDialog() {
  std::string path;
  if (sgOpenAnswerer) {
    path = sgOpenAnswerer();
  } else {
    QString folder = sgLastFolder;
    if (folder.isEmpty()) folder = QString::fromStdString(gGlobalSettings.midiFolder);
    ModalScope scope;
    const QString chosen = QFileDialog::getOpenFileName(CurrentWindow(), "Open", folder,
                                                        QString("%1;;All files (*)").arg(GuiString(2032)));
    path = chosen.toStdString();
  }
  if (path.empty()) return;
  // The folder is remembered before the file is opened, so the next dialog starts there whatever
  // comes of the opening; /a/b.mid leaves /a.
  sgLastFolder = QFileInfo(QString::fromStdString(path)).absolutePath();
  OpenTheFile(path);
}

SaveAnswer AskToSaveChanges() {
  MessageRequest request{2014, MessageText(2014)};
  if (AnswerThroughSeam(request)) return static_cast<SaveAnswer>(request.answer);
  QMessageBox box(QMessageBox::Question, "Sonaverde", QString::fromStdString(request.text),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, CurrentWindow());
  box.setDefaultButton(QMessageBox::Save);
  RunModalDialog(box);
  // A box closed without choosing Save or Discard counts as Cancel.
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Save:
      return kSaveAnswerSave;
    case QMessageBox::Discard:
      return kSaveAnswerDiscard;
    default:
      return kSaveAnswerCancel;
  }
}
