#include "edit/MarkerList.h"

std::unique_ptr<SVRMarker> NewMarker(int32_t time, int32_t endTime, int32_t kind,
                                     const std::vector<int32_t>& args) {
  auto node = std::make_unique<SVRMarker>();
  node->time = time;
  node->unquantizedTime = time;
  node->endTime = endTime;
  node->kind = kind;
  node->args = args;
  return node;
}

namespace {

// Links `node` in at the first place from `link` on that the ordering rule allows.
std::unique_ptr<SVRMarker>* LinkFrom(std::unique_ptr<SVRMarker>* link, std::unique_ptr<SVRMarker> node) {
  const bool isEnd = node->endTime < 0;
  while (*link && ((*link)->time < node->time || (!isEnd && (*link)->time == node->time))) {
    link = &(*link)->next;
  }
  node->next = std::move(*link);
  *link = std::move(node);
  return link;
}

}  // namespace

SVRMarker* InsertMarker(Piece& piece, std::unique_ptr<SVRMarker> node) {
  if (!node) return nullptr;
  return LinkFrom(&piece.markerList, std::move(node))->get();
}

SVRMarker* InsertMarker(Piece& piece, std::unique_ptr<SVRMarker> node, MarkerInsertHint& hint) {
  if (!node) return nullptr;
  // Every node before the hinted one is at or before its time, so the search may start there
  // when the new node goes after it: later, or at the same time and not an end node.
  std::unique_ptr<SVRMarker>* start = &piece.markerList;
  if (hint.link && *hint.link) {
    const int32_t hintTime = (*hint.link)->time;
    if (hintTime < node->time || (hintTime == node->time && node->endTime >= 0)) start = hint.link;
  }
  hint.link = LinkFrom(start, std::move(node));
  return hint.link->get();
}

SVRMarker* AddMarker(Piece& piece, int32_t time, int32_t endTime, int32_t kind,
                     const std::vector<int32_t>& args) {
  return InsertMarker(piece, NewMarker(time, endTime, kind, args));
}

std::unique_ptr<SVRMarker> UnlinkMarker(Piece& piece, const SVRMarker* node) {
  if (!node) return nullptr;
  for (std::unique_ptr<SVRMarker>* link = &piece.markerList; *link; link = &(*link)->next) {
    if (link->get() == node) {
      std::unique_ptr<SVRMarker> taken = std::move(*link);
      *link = std::move(taken->next);
      return taken;
    }
  }
  return nullptr;
}

SVRMarker* AddMarker(Piece& piece, int32_t time, int32_t endTime, int32_t kind,
                     const std::vector<int32_t>& args, MarkerInsertHint& hint) {
  return InsertMarker(piece, NewMarker(time, endTime, kind, args), hint);
}

bool DeleteMarker(Piece& piece, const SVRMarker* node) { return UnlinkMarker(piece, node) != nullptr; }

bool MoveMarker(Piece& piece, const SVRMarker* node, int32_t time) {
  std::unique_ptr<SVRMarker> taken = UnlinkMarker(piece, node);
  if (!taken) return false;
  taken->time = time;
  taken->unquantizedTime = time;
  InsertMarker(piece, std::move(taken));
  return true;
}
