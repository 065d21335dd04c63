/*
 * Builds a form of two text fields and a scroll bar, and reruns the validation on each text
 * change. Each run parses both fields and passes the combined outcome to the shared OK button
 * logic.
 */
#include "TestDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>

TestDialog::TestDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Sonaverde");
  auto* form = new QFormLayout(this);
  note_ = new QLineEdit("C5", this);
  number_ = new QLineEdit("4", this);
  bar_ = new QScrollBar(Qt::Horizontal, this);
  bar_->setRange(0, 150);
  bar_->setValue(100);
  percent_ = new QLabel("100%", this);
  info_ = {percent_, 0, 100, 150, -1};
  form->addRow("&Note:", note_);
  form->addRow("&Beats:", number_);
  form->addRow("&Volume:", bar_);
  form->addRow("", percent_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(note_, &QLineEdit::textChanged, this, [this] { validate(); });
  connect(number_, &QLineEdit::textChanged, this, [this] { validate(); });
  // Brings OK in line with the initial texts; it needs ok_ set, so it comes last.
  validate();
}

void TestDialog::validate() {
  int note = 0;
  bool noError = true;
  const bool noteOk = ParseNoteName(note_->text().toStdString(), note, noError);
  // An incomplete text leaves the last valid note in place.
  if (noteOk) noteValue_ = note;
  const bool numberOk = GetRangedNumberItem(number_, 1, 16, false, false);
  // An empty number disables OK silently, while 17 is above the limit of 16 and also counts as an
  // error.
  UpdateOKButton(ok_, !noError || (!numberOk && !number_->text().isEmpty()), noteOk && numberOk);
}
