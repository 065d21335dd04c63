// Messages to the user: the message dialogs 2200 (OK), 2300 (OK, Cancel) and 2400 (OK with "Don't
// show this message again") and the system message box, each with a text of the string table.
// Tests answer them through the seam instead of showing them.
#pragma once

#include <functional>
#include <string>

// DisplayError: dialog 2200; returns the button pressed (1 OK, 2 closed by the frame).
int DisplayError(int id);
int DisplayErrorText(const std::string& text);
// Dialog 2300: 1 for OK, 2 for Cancel (also when closed by the frame).
int winOKCancelDialog(int id);
int winOKCancelDialogText(const std::string& text);
// Dialog 2400, unless dontShow is set; on OK the check box's state goes to dontShow.
void DoMessageDontDoAgainDialog(int id, bool& dontShow);
// The system message box (up to 2047 characters), caption "Sonaverde", OK.
void DisplayMessageBox(int id);
void DisplayMessageBoxText(const std::string& text);

// The seam: when set, every message goes to it instead of a dialog. It gets the dialog number
// (2200, 2300, 2400, or 0 for the message box) and the text, and returns the button (1 OK, 2
// Cancel); for 2400 it may set `dontShowAgain`.
// Dialog 2014 is the save question (answers: 1 Save, 2 Cancel, 3 Don't Save).
struct MessageRequest {
  int dialog;
  std::string text;
  bool dontShowAgain = false;
  int answer = 0;
};
using MessageAnswerer = std::function<int(MessageRequest& request)>;
void SetMessageAnswerer(MessageAnswerer answerer);
// When a seam is set, asks it (request.answer gets the button) and returns true.
bool AnswerThroughSeam(MessageRequest& request);

// The text of string `id` (at most 255 characters for the dialogs), or "" when there is none.
std::string MessageText(int id, size_t limit = 255);
