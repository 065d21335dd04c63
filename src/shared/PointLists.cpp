/*
 * Edits the sorted point lists and the two loop ends of a piece. Removal finds a point by its
 * quantized time but erases the entry as entered, so each list edit is followed by
 * QuantizeAllSpecialMarkers to bring the working lists back in step. The returned outcome collects
 * the messages and resubmissions left to the caller.
 */
#include "shared/PointLists.h"

#include <algorithm>
#include <new>
#include <utility>

#include "time/Quantization.h"

namespace {

constexpr int kMessageWaitReplacesSignal = 6019;
constexpr int kMessageSignalReplacesWait = 6018;
constexpr int kMessageSignalUndefined = 6021;

void MarkResubmission(PointEditOutcome& outcome, int type) {
  if (type == kWaitForPoints) outcome.resubmitWaitForPoints = true;
  if (type == kSpecialSignalPoints) outcome.resubmitSpecialSignalPoints = true;
}

// Removes the unquantized point that quantizes to `time`; false when there is none.
bool RemovePoint(Piece& piece, int32_t time, int type) {
  std::vector<int32_t>* list = UnquantizedPointList(piece, type);
  if (!list) return false;
  for (auto it = list->begin(); it != list->end(); ++it) {
    const int32_t q = QuantizeTime(piece, -1, *it);
    // Points that quantize earlier are passed over and the first one beyond `time` ends the
    // search, which relies on a sorted list whose order survives quantizing.
    if (q < time) continue;
    if (q != time) return false;
    list->erase(it);
    list->shrink_to_fit();
    return true;
  }
  return false;
}

}  // namespace

std::vector<int32_t>* UnquantizedPointList(Piece& piece, int type) {
  switch (type) {
    case kRehearsalPoints:
      return &piece.originalRehearsalPointsHandle;
    case kWaitForPoints:
      return &piece.originalWaitForPointsHandle;
    case kSpecialSignalPoints:
      return &piece.originalSpecialSignalPointsHandle;
    case kRestoreTempoPoints:
      return &piece.originalRestoreTempoPointsHandle;
    default:
      return nullptr;
  }
}

bool IsSpecialPoint(int32_t time, const std::vector<int32_t>& list, int* parity) {
  if (list.empty()) return false;
  const auto at = std::lower_bound(list.begin(), list.end(), time);
  // In {10, 20, 30}, time 20 gives index 1 and parity 1, and time 25 gives index 2 and parity 0;
  // an empty list returns earlier and leaves *parity as it was.
  if (parity) *parity = static_cast<int>((at - list.begin()) % 2);
  return at != list.end() && *at == time;
}

PointEditOutcome SetNewSpecialMarkerOrLoop(Piece& piece, int32_t time, int type, bool specialSignalDefined) {
  PointEditOutcome outcome;
  if (type == kLoopBegin || type == kLoopEnd) {
    (type == kLoopBegin ? piece.loopStartPoint : piece.loopEndPoint) = time;
    // With a loop of 10 to 30, setting the begin to 50 gives 30 to 50.
    if (piece.loopEndPoint < piece.loopStartPoint) std::swap(piece.loopStartPoint, piece.loopEndPoint);
    piece.settingsChanged = true;
    outcome.done = true;
    return outcome;
  }
  std::vector<int32_t>* list = UnquantizedPointList(piece, type);
  if (!list) return outcome;
  if (type == kWaitForPoints && IsSpecialPoint(time, piece.specialSignalPointsHandle)) {
    outcome.messages.push_back(kMessageWaitReplacesSignal);
    RemovePoint(piece, time, kSpecialSignalPoints);
    outcome.resubmitSpecialSignalPoints = true;
  }
  if (type == kSpecialSignalPoints) {
    if (IsSpecialPoint(time, piece.waitForPointsHandle)) {
      outcome.messages.push_back(kMessageSignalReplacesWait);
      RemovePoint(piece, time, kWaitForPoints);
      outcome.resubmitWaitForPoints = true;
    }
    // This only adds a message; the point is still stored.
    if (!specialSignalDefined) outcome.messages.push_back(kMessageSignalUndefined);
  }
  const auto at = std::lower_bound(list->begin(), list->end(), time);
  // Tells the handler below whether there is an entry to take back: if quantizing throws after the
  // insert succeeded, the point is already in the list, and `at` may be invalid by then, so the
  // handler searches again.
  bool inserted = false;
  try {
    if (at == list->end() || *at != time) {
      list->insert(at, time);
      inserted = true;
    }
    QuantizeAllSpecialMarkers(piece);
  } catch (const std::bad_alloc&) {
    // The list as it was; the caller shows the fatal memory error, which ends the program.
    if (inserted) list->erase(std::lower_bound(list->begin(), list->end(), time));
    outcome.outOfMemory = true;
    return outcome;
  }
  MarkResubmission(outcome, type);
  outcome.done = true;
  return outcome;
}

PointEditOutcome DeleteSpecialMarker(Piece& piece, int32_t time, int type) {
  PointEditOutcome outcome;
  if (!UnquantizedPointList(piece, type)) return outcome;
  // The result is not used: deleting where no point matches still requantizes and reports done.
  RemovePoint(piece, time, type);
  QuantizeAllSpecialMarkers(piece);
  MarkResubmission(outcome, type);
  outcome.done = true;
  return outcome;
}
