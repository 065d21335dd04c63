// The primitives that edit a piece's marker list (`markerList`, a singly linked list of SVRMarker
// nodes kept in time order). Marker commands, undo and automatic quantization go through these.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "piece/Piece.h"

// A detached node: time and unquantizedTime = `time`, the other fields as given.
std::unique_ptr<SVRMarker> NewMarker(int32_t time, int32_t endTime, int32_t kind,
                                     const std::vector<int32_t>& args);

// Links `node` into the list by time. Among nodes of the same time an end node (endTime < 0) goes
// before all of them, so a region that closes there closes before one that opens; any other node
// goes after all of them. Returns the node, now owned by the piece.
SVRMarker* InsertMarker(Piece& piece, std::unique_ptr<SVRMarker> node);

// Where the previous insertion of a run went. A run that inserts nodes in time order (automatic
// quantization writes whole passages) passes the same hint each time and searches on from there
// instead of from the head; a hint that does not fit the node is ignored.
struct MarkerInsertHint {
  std::unique_ptr<SVRMarker>* link = nullptr;  // the link that holds the node inserted last
};
SVRMarker* InsertMarker(Piece& piece, std::unique_ptr<SVRMarker> node, MarkerInsertHint& hint);

// NewMarker followed by InsertMarker.
SVRMarker* AddMarker(Piece& piece, int32_t time, int32_t endTime, int32_t kind,
                     const std::vector<int32_t>& args);
SVRMarker* AddMarker(Piece& piece, int32_t time, int32_t endTime, int32_t kind,
                     const std::vector<int32_t>& args, MarkerInsertHint& hint);

// Takes the node out of the list and hands it back; null when it was not in the list.
std::unique_ptr<SVRMarker> UnlinkMarker(Piece& piece, const SVRMarker* node);

// Unlinks and frees the node; false when it was not in the list.
bool DeleteMarker(Piece& piece, const SVRMarker* node);

// Moves the node to `time` (both time and unquantizedTime) and re-inserts it; false when it was
// not in the list.
bool MoveMarker(Piece& piece, const SVRMarker* node, int32_t time);
