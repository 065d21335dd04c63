// The JSON that "sonaverde-cli inspect" prints for a loaded piece and for a failed load.
#include <gtest/gtest.h>

#include <sstream>

#include "PieceJson.h"
#include "SmfFixture.h"

namespace {

using piece_json::json;

// Builds small files in memory, loads them and compares the resulting JSON with what went in. The
// same piece is then written a second way, as a head without its long lists plus a stream that
// fills them in, and both texts must match exactly. A separate test covers loads that fail, where
// the JSON is made from the result alone.
TEST(PieceJson, DescribesThePieceWithoutSentinels) {
  Track conductor;
  conductor.Name("Tune")
      .SysEx(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
      .Tempo(0, 600000)
      .Meter(0, 3, 2)
      .Key(0, -2, true)
      .Setting("VolumeSetting 0.5")
      .Setting("CustomNameSetting Title")
      .Marker(0, "WaitForKeyboardAttack 0 -1")
      .Marker(96, "TextComment 0 -1 hush")
      .End();
  Track melody;
  melody.Name("Melody").Program(0, 0, 0).Note(0, 0, 60, 96).Note(0, 0, 62, 96).End();
  // Three chunks give two tracks: the conductor's content goes to the piece as a whole, the empty
  // chunk becomes track 0 and the melody track 1.
  Loaded loaded = LoadBytes(File(1, 96, {conductor, Track().End(), melody}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const json out = piece_json::PieceJson(*loaded.piece, loaded.result);

  EXPECT_EQ(out["result"], 0);
  EXPECT_EQ(out["askedProceed"], false);
  EXPECT_EQ(out["format"], 1);
  EXPECT_EQ(out["division"], 96);
  EXPECT_EQ(out["numberOfTracks"], 2);
  EXPECT_EQ(out["endTime"], loaded.piece->endTime);
  EXPECT_EQ(out["firstNoteTime"], 0);
  ASSERT_EQ(out["tracks"].size(), 2u);
  // A track without a name gives null, not an empty text.
  EXPECT_TRUE(out["tracks"][0]["name"].is_null());
  EXPECT_EQ(out["tracks"][1]["name"], "Melody");
  EXPECT_EQ(out["tracks"][1]["displayName"], "Melody");
  EXPECT_EQ(out["title"], "Tune");  // the sequence name is shown over the custom title by default
  // One program change plus an on and an off for each of two notes: 1 + 2 * 2 = 5.
  EXPECT_EQ(out["tracks"][1]["events"], 5);
  EXPECT_EQ(out["tracks"][1]["notes"], 2);
  EXPECT_EQ(out["tracks"][1]["initialProgram"], 0);
  EXPECT_EQ(out["tracks"][0]["play"], true);
  // One entry, although the piece's own list also holds the closing sentinel.
  ASSERT_EQ(out["tempos"].size(), 1u);
  EXPECT_EQ(out["tempos"][0]["microsecondsPerQuarter"], 600000);
  ASSERT_EQ(out["meters"].size(), 1u);
  EXPECT_EQ(out["meters"][0]["numerator"], 3);
  ASSERT_EQ(out["keys"].size(), 1u);
  EXPECT_EQ(out["keys"][0]["sharps"], -2);
  EXPECT_EQ(out["keys"][0]["minor"], true);
  EXPECT_EQ(out["sysex"]["count"], 1);
  EXPECT_EQ(out["sysex"]["resets"], json::array({"GM"}));
  EXPECT_EQ(out["displayTracks"], json::array({1, -1}));
  EXPECT_EQ(out["trackMap"], json::array({1, -1}));
  EXPECT_EQ(out["points"]["waitFor"], json::array({0}));
  // Without this flag the loop would pass silently if the comment marker were absent.
  bool sawComment = false;
  for (const json& marker : out["markers"]) {
    if (marker["kind"] != "TextComment") continue;
    sawComment = true;
    // The marker stands at click 96, one quarter note at division 96; at 600000 microseconds per
    // quarter that is 600 milliseconds.
    EXPECT_EQ(marker["unquantizedTime"], 600);
    EXPECT_EQ(marker["args"][0], 1);  // the first track with events
    EXPECT_EQ(marker["text"], "hush");
  }
  EXPECT_TRUE(sawComment);
  EXPECT_EQ(out["loop"][1], loaded.piece->endTime);
  // The setting 0.5 is scaled so that 256 is full volume: 0.5 * 256 = 128.
  EXPECT_EQ(out["settings"]["volume"], 128);
  EXPECT_EQ(out["settings"]["tempo"], 65536);
  EXPECT_EQ(out["settings"]["customTitleHandle"], "Title");
  // An exact comparison of doubles. A float 0.65 merely widened would be about 0.649999976 and
  // fail, so the JSON must carry the short decimal value.
  EXPECT_EQ(out["settings"]["minimumTempo"], 0.65);
  EXPECT_EQ(out["settings"]["dontTransposeChannel"].size(), 32u);

  // What inspect streams is what the whole object would dump as, keys added after it included.
  json head = piece_json::PieceJsonWithoutLongLists(*loaded.piece, loaded.result);
  // Placed behind the piece's own keys, with a filled and an empty array, to check commas and
  // indentation after the streamed lists.
  head["after"] = {{"nested", json::array({1, 2})}, {"empty", json::array()}};
  json whole = out;
  whole["after"] = head["after"];
  std::ostringstream streamed;
  piece_json::WriteJson(streamed, head, *loaded.piece);
  // Compares text, not parsed values, so key order, spacing and the indent of 2 all count.
  EXPECT_EQ(streamed.str(), whole.dump(2));
  // An empty list streams as the library writes one.
  Loaded bare = LoadBytes(File(0, 96, {Track().Note(0, 0, 60, 96).End()}));
  ASSERT_EQ(bare.result.code, kLoadOk);
  std::ostringstream bareStreamed;
  piece_json::WriteJson(bareStreamed, piece_json::PieceJsonWithoutLongLists(*bare.piece, bare.result),
                        *bare.piece);
  EXPECT_EQ(bareStreamed.str(), piece_json::PieceJson(*bare.piece, bare.result).dump(2));
}

TEST(PieceJson, FailedLoadsCarryTheirMessage) {
  Loaded noNotes = LoadBytes(File(1, 96, {Track().End(), Track().End()}));
  const json failed = piece_json::LoadErrorJson(noNotes.result);
  EXPECT_EQ(failed["result"], 7);
  EXPECT_EQ(
      failed["message"],
      "The file could not be opened.\n\nIt needs to have at least one MIDI track with notes to work with "
      "Sonaverde.");

  // The first track lacks its end event and the callback answers no, which gives code 5 with
  // askedProceed set.
  Loaded cancelled = LoadBytes(File(1, 96, {Track(), SimpleNotes()}), false);
  const json no = piece_json::LoadErrorJson(cancelled.result);
  EXPECT_EQ(no["result"], 5);
  EXPECT_EQ(no["askedProceed"], true);
  // The user made this choice, so the key is left out altogether.
  EXPECT_FALSE(no.contains("message"));

  // Code 7 has its exact text pinned above and 5 has none; for these codes it is enough that a
  // message exists.
  for (int code : {1, 2, 3, 4, 6, 8, 9})
    EXPECT_TRUE(piece_json::LoadErrorJson(LoadResult{code, false, -1}).contains("message")) << code;
}

}  // namespace
