// The last steps of loading: loop points and the working point lists.
//
// Still to come with quantization and the marker model: marking ignored markers and region end times
// for the display tracks, auto-quantizing the display tracks, checking the special-marker lists,
// quantizing the loop points and every marker's time (except Quantization markers), and muting the
// accompaniment when the program setting asks for it. Until then marker times stay as read and the
// working point lists are copies of the lists as read.
#include "piece/LoadFinish.h"

#include <utility>

#include "app/Logging.h"
#include "piece/LoadFile.h"

int FinishLoadedPiece(Piece& piece) {
  piece.waitForPointsHandle = piece.originalWaitForPointsHandle;
  piece.rehearsalPointsHandle = piece.originalRehearsalPointsHandle;
  piece.specialSignalPointsHandle = piece.originalSpecialSignalPointsHandle;
  piece.restoreTempoPointsHandle = piece.originalRestoreTempoPointsHandle;

  if (piece.loopStartPoint < 0) piece.loopStartPoint = 0;
  if (piece.loopEndPoint < 0) piece.loopEndPoint = piece.endTime;
  if (piece.loopEndPoint < piece.loopStartPoint) std::swap(piece.loopStartPoint, piece.loopEndPoint);

  LOGf("End of time is %d", piece.endTime);
  return kLoadOk;
}
