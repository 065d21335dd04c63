// Names of real files as the reader loads them: the naming type the reader picks from the file's
// reset messages, and the patch the first program change selects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestData.h"
#include "piece/LoadFile.h"
#include "shared/Names.h"

namespace {

struct Loaded {
  std::unique_ptr<Piece> piece;
  int firstTrackWithNotes = -1;
};

Loaded Load(const std::string& name) {
  Loaded loaded;
  FileSpec spec{SharedDataDir() + "/smf-corpus/" + name, name};
  LoadResult result = LoadStandardMidiFile(spec, loaded.piece, [](const std::string&) { return true; });
  EXPECT_EQ(result.code, kLoadOk) << name;
  if (!loaded.piece) return loaded;
  for (int i = 0; i < loaded.piece->numberOfTracks; ++i) {
    if (!loaded.piece->trackDataHandle[i].hasNoNotes) {
      loaded.firstTrackWithNotes = i;
      break;
    }
  }
  return loaded;
}

TEST(LoadedNames, ResetMessagesChooseTheListAndBanksTheName) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  struct Row {
    const char* file;
    const char* title;  // the sequence name
    int loadedType;     // as the reader decides it
    const char* trackName;
    int otherType;
    const char* otherName;
  };
  // The "doggy" files select bank MSB/LSB and program from their names: 01-00-7b is GS bank 1
  // program 123, 79-01-7b GM2 bank 121,1 program 123, 78-00-38 GM2 bank 120 program 56. The GS
  // file's reset has device id 7F where the reset the reader knows has 10, so it is named by GM.
  const Row rows[] = {
      {"test-gs-doggy-01-00-7b.mid", "GS Doggy", kTrackNamesGM, "Tweet", kTrackNamesGS, "Dog"},
      {"test-gm2-doggy-79-01-7b.mid", "GM2 Doggy", kTrackNamesGM2, "Dog", kTrackNamesXG, "Tweet"},
      {"test-gm2-doggy-78-00-38-4c.mid", "GM2 Doggy", kTrackNamesGM2, "SFXSet", kTrackNamesGM, "Trumpet"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    Loaded loaded = Load(row.file);
    ASSERT_TRUE(loaded.piece);
    ASSERT_GE(loaded.firstTrackWithNotes, 0);
    EXPECT_EQ(GetTitle(loaded.piece.get()), row.title);
    EXPECT_EQ(loaded.piece->trackDefaultNameType, row.loadedType);
    EXPECT_EQ(GetTrackName(loaded.piece.get(), loaded.firstTrackWithNotes), row.trackName);
    loaded.piece->trackDefaultNameType = static_cast<int16_t>(row.otherType);
    EXPECT_EQ(GetTrackName(loaded.piece.get(), loaded.firstTrackWithNotes), row.otherName);
  }
}

// The sweeps' first track with notes starts on the first sound of its standard, so each list names
// it by its first entry (GM names are the XG list's bank 0,0); the percussion file's drum track
// selects no program and is called "Percussion". A name is never empty (a failed look-up falls
// back to "(Track N)"), so the names themselves are compared.
TEST(LoadedNames, TheSoundSweepsFirstTrackIsNamedByEachList) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  struct Row {
    const char* file;
    int type;
    const char* name;
  };
  const Row rows[] = {
      {"test-all-xg-sounds.mid", kTrackNamesXG, "GrandPno"},
      {"test-all-gs-sounds.mid", kTrackNamesGS, "Piano 1"},
      {"test-all-gm2-sounds.mid", kTrackNamesGM2, "GrandPiano"},
      {"test-all-gm-sounds.mid", kTrackNamesGM, "GrandPno"},
      {"test-all-gm-percussion.mid", kTrackNamesGM2, "Percussion"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    Loaded loaded = Load(row.file);
    ASSERT_TRUE(loaded.piece);
    ASSERT_GE(loaded.firstTrackWithNotes, 0);
    loaded.piece->trackDefaultNameType = static_cast<int16_t>(row.type);
    EXPECT_EQ(GetTrackName(loaded.piece.get(), loaded.firstTrackWithNotes), row.name);
  }
}

}  // namespace
