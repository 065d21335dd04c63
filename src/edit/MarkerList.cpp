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

SVRMarker* InsertMarker(Piece& piece, std::unique_ptr<SVRMarker> node) {
  if (!node) return nullptr;
  const bool isEnd = node->endTime < 0;
  std::unique_ptr<SVRMarker>* link = &piece.markerList;
  while (*link && ((*link)->time < node->time || (!isEnd && (*link)->time == node->time))) {
    link = &(*link)->next;
  }
  node->next = std::move(*link);
  *link = std::move(node);
  return link->get();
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

bool DeleteMarker(Piece& piece, const SVRMarker* node) { return UnlinkMarker(piece, node) != nullptr; }

bool MoveMarker(Piece& piece, const SVRMarker* node, int32_t time) {
  std::unique_ptr<SVRMarker> taken = UnlinkMarker(piece, node);
  if (!taken) return false;
  taken->time = time;
  taken->unquantizedTime = time;
  InsertMarker(piece, std::move(taken));
  return true;
}
