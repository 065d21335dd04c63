// A small dialog that exercises the shared dialog operations: a note-name field, a ranged number
// field and a percentage scroll bar, with OK enabled only while both fields are acceptable. The
// later preference dialogs follow the same pattern.
#pragma once

#include <QDialog>

#include "DialogOperations.h"

class QLabel;

class TestDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TestDialog(QWidget* parent = nullptr);
  QLineEdit* noteField() const { return note_; }
  QLineEdit* numberField() const { return number_; }
  QPushButton* okButton() const { return ok_; }
  QScrollBar* percentBar() const { return bar_; }
  PercentScrollInfo& percentInfo() { return info_; }
  int note() const { return noteValue_; }
  // Checks the fields and refreshes OK (after every change).
  void validate();

 private:
  QLineEdit* note_;
  QLineEdit* number_;
  QPushButton* ok_;
  QScrollBar* bar_;
  QLabel* percent_;
  PercentScrollInfo info_;
  int noteValue_ = 60;
};
