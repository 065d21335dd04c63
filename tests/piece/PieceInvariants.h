// What every loaded piece must satisfy, checked with gtest expectations.
#pragma once

#include <gtest/gtest.h>

#include <climits>

#include "piece/Piece.h"

inline void ExpectLoadedPieceInvariants(const Piece& piece) {
  ASSERT_EQ(piece.trackDataHandle.size(), static_cast<size_t>(piece.numberOfTracks) + 1);
  ASSERT_FALSE(piece.temposHandle.empty());
  EXPECT_EQ(piece.temposHandle.back().clicks, INT32_MAX);
  ASSERT_FALSE(piece.metersHandle.empty());
  EXPECT_EQ(piece.metersHandle.back().clicks, INT32_MAX);
  for (size_t i = 1; i < piece.temposHandle.size(); ++i)
    EXPECT_LE(piece.temposHandle[i - 1].clicks, piece.temposHandle[i].clicks);
  for (size_t i = 1; i < piece.metersHandle.size(); ++i)
    EXPECT_LE(piece.metersHandle[i - 1].clicks, piece.metersHandle[i].clicks);
  for (int t = 0; t < piece.numberOfTracks; ++t) {
    const auto& events = piece.trackDataHandle[t].midiDataHandle;
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_GE(events[i].time, 0);
      EXPECT_LE(events[i].time, piece.endTime);
      if (i > 0) {
        EXPECT_LE(events[i - 1].time, events[i].time) << "track " << t << " event " << i;
      }
      EXPECT_LT(events[i].data1, 128);
      EXPECT_LT(events[i].data2, 128);
    }
  }
  for (size_t i = 0; i < piece.sysExTrackHandle.size(); ++i) {
    const SysExPacket& p = piece.sysExTrackHandle[i];
    EXPECT_LE(p.time, piece.endTime);
    if (i > 0) {
      EXPECT_LE(piece.sysExTrackHandle[i - 1].time, p.time);
    }
    ASSERT_GE(p.theData.size(), 2u);
    EXPECT_EQ(p.theData.front(), 0xF0);
    EXPECT_EQ(p.theData.back(), 0xF7);
  }
  ASSERT_FALSE(piece.clickTrackHandle.empty());
  EXPECT_EQ(piece.clickTrackHandle.front().time, 0);
  EXPECT_EQ(piece.clickTrackHandle.back().time, piece.endTime);
  for (size_t i = 1; i < piece.clickTrackHandle.size(); ++i)
    EXPECT_LE(piece.clickTrackHandle[i - 1].time, piece.clickTrackHandle[i].time);
  for (const KeySignatureEntry& k : piece.keySignatureHandle) {
    EXPECT_GE(k.sharpsFlats, -7);
    EXPECT_LE(k.sharpsFlats, 7);
  }
  bool shown = false;
  for (int32_t d : piece.displayTrack) {
    EXPECT_GE(d, -1);
    EXPECT_LT(d, piece.numberOfTracks);
    shown |= d >= 0;
  }
  EXPECT_TRUE(shown);
  for (int32_t f : piece.followTrack) {
    EXPECT_GE(f, -1);
    EXPECT_LT(f, piece.numberOfTracks);
  }
  EXPECT_LE(piece.firstMusicalSysEx, static_cast<int32_t>(piece.sysExTrackHandle.size()));
  EXPECT_LE(piece.firstConcludingSysEx, static_cast<int32_t>(piece.sysExTrackHandle.size()));
}
