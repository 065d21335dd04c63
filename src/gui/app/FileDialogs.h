// Choosing a file to open, and the question whether to save a changed piece.
#pragma once

#include <functional>
#include <string>

// The Open dialog: Standard MIDI Files from the MIDI folder (or the last folder used); opens the
// chosen file with OpenTheFile.
void OpenFileDialog();

enum SaveAnswer : int { kSaveAnswerSave = 1, kSaveAnswerCancel = 2, kSaveAnswerDiscard = 3 };
// "File not saved. Do you want to save the changes to this file before closing it?" with Save,
// Don't Save and Cancel (through the message seam when one is set, as dialog 2014).
SaveAnswer AskToSaveChanges();

// Tests choose the file instead of the dialog (an empty answer cancels).
void SetOpenFileAnswerer(std::function<std::string()> answerer);
