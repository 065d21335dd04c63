// The example pieces load as the program loads any file, with the settings and markers the generator
// wrote applied; the soloist performance plays the melody's keys with modest rubato.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "../../examples/generator/ExamplePieces.h"
#include "piece/LoadFile.h"
#include "piece/PieceGlobals.h"

namespace {

const std::string kExamplesDir = std::string(SONAVERDE_SOURCE_DIR) + "/examples/";

class ExamplesLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPieceGlobals(); }
  void TearDown() override {
    if (piece_) {
      piece_->sendConcludingMidi = false;
      DisposePiece(piece_);
    }
    ResetPieceGlobals();
  }

  void Load(const std::string& name) {
    const FileSpec fileSpec{kExamplesDir + name, name};
    result_ = LoadStandardMidiFile(fileSpec, piece_, [](const std::string&) { return false; });
    ASSERT_EQ(result_.code, kLoadOk) << name;
    ASSERT_FALSE(result_.askedProceed) << name;
  }

  static std::vector<const MidiEvent*> NoteOns(const TrackData& track) {
    std::vector<const MidiEvent*> notes;
    for (const MidiEvent& event : track.midiDataHandle)
      if (GetStatusType(event) == 0x90) notes.push_back(&event);
    return notes;
  }

  LoadResult result_;
  std::unique_ptr<Piece> piece_;
};

TEST_F(ExamplesLoadTest, OdeToJoyCarriesItsSettingsAndMarkers) {
  Load("ode-to-joy.mid");
  const Piece& piece = *piece_;
  ASSERT_EQ(piece.numberOfTracks, 2);
  const TrackData& melody = piece.trackDataHandle[0];
  const TrackData& accompaniment = piece.trackDataHandle[1];
  EXPECT_EQ(melody.trackNameHandle, "Melody");
  EXPECT_EQ(accompaniment.trackNameHandle, "Accompaniment");
  EXPECT_EQ(melody.fileChannel, 0);
  EXPECT_EQ(accompaniment.fileChannel, 1);
  EXPECT_EQ(melody.initialProgram, 0);
  EXPECT_EQ(accompaniment.initialProgram, 24);
  EXPECT_EQ(NoteOns(melody).size(), examples::OdeToJoyMelody().size());
  EXPECT_EQ(NoteOns(accompaniment).size(), examples::OdeToJoyAccompaniment().size());
  EXPECT_TRUE(piece.sawGMReset);

  // The melody is the solo part: shown and followed, with no second track.
  EXPECT_EQ(piece.displayTrack, (std::array<int32_t, 2>{0, -1}));
  EXPECT_EQ(piece.followTrack, (std::array<int32_t, 2>{0, -1}));
  EXPECT_EQ(piece.customTitleHandle, "Ode to Joy (melody and accompaniment)");
  EXPECT_EQ(piece.nameToUse, 2);
  EXPECT_EQ(accompaniment.volume, 205);  // 0.8 x 256, rounded
  EXPECT_FLOAT_EQ(piece.maximumTempo, 1.3f);
  EXPECT_FLOAT_EQ(piece.minimumTempo, 0.7f);

  // 100 quarter notes a minute: a bar is 2400 ms. Points at bars 1, 5, 9 and 13.
  EXPECT_EQ(piece.originalWaitForPointsHandle, (std::vector<int32_t>{0, 28800}));
  EXPECT_EQ(piece.originalRehearsalPointsHandle, (std::vector<int32_t>{9600, 19200, 28800}));
  // The ritardando: bar 15 at 95, bar 16 at 90; the piece ends on the downbeat of bar 17.
  EXPECT_EQ(piece.endTime, 33600 + 2526 + 2667);
}

TEST_F(ExamplesLoadTest, SoloistPlaysTheMelodyWithRubato) {
  Load("ode-to-joy-soloist.mid");
  ASSERT_EQ(piece_->numberOfTracks, 1);
  const std::vector<const MidiEvent*> played = NoteOns(piece_->trackDataHandle[0]);
  const std::vector<examples::ScoreNote> written = examples::OdeToJoyMelody();
  ASSERT_EQ(played.size(), written.size());
  int away = 0;  // onsets that are not where a metronomic player would put them
  for (size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(played[i]->data1, written[i].key) << i;
    if (i == 0) continue;
    // At the written tempo an eighth lasts 300 ms. Rubato of a few per cent and jitter of a few
    // ms keep every gap near it; a tempo slip or a lost note would not.
    const int writtenGap = (written[i].startEighth - written[i - 1].startEighth) * 300;
    const int playedGap = played[i]->time - played[i - 1]->time;
    EXPECT_GT(playedGap, writtenGap * 80 / 100) << i;
    EXPECT_LT(playedGap, writtenGap * 125 / 100) << i;
    if (playedGap != writtenGap) ++away;
  }
  EXPECT_GT(away, static_cast<int>(written.size()) / 2);
}

// A key struck again comes up well before: a gap under the input's bounce filter (50 ms) made the
// program swallow the repeated D4 of the last bar.
TEST_F(ExamplesLoadTest, SoloistReleasesARepeatedKeyAtLeast60MsBeforeStrikingItAgain) {
  Load("ode-to-joy-soloist.mid");
  std::array<int32_t, 128> releasedAt{};
  releasedAt.fill(-1);
  int repeats = 0;
  for (const MidiEvent& e : piece_->trackDataHandle[0].midiDataHandle) {
    const uint8_t key = e.data1 & 0x7F;
    if (GetStatusType(e) == 0x90) {
      if (releasedAt[key] >= 0) {
        ++repeats;
        EXPECT_GE(e.time - releasedAt[key], 60) << "key " << int{key} << " at " << e.time;
      }
    } else if (GetStatusType(e) == 0x80) {
      releasedAt[key] = e.time;
    }
  }
  EXPECT_GT(repeats, 10);
}

}  // namespace
