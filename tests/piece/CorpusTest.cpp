// Every file of the shared corpus of tricky Standard MIDI Files, and every piece of the follower's
// evaluation set: the result code and note count are pinned, and every loaded piece is sound.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "PieceInvariants.h"
#include "SmfFixture.h"
#include "TestData.h"

namespace {

// Runs the reader over real files on disk and compares each outcome with a pinned row. A row's
// name goes through LoadPath, the resulting code is compared first, and only a load that succeeds
// has its notes counted and its piece checked for soundness. A second test works in the other
// direction, from the directory to the table, so a corpus file without a row is reported. The last
// test loads score and performance pairs and also checks which chunks became tracks.
struct CorpusFile {
  const char* file;
  // Compared with the load's result code; 0 is kLoadOk, and any other value means that no piece
  // may come back.
  int code;
  int notes;  // when it loads
  // Where this differs from the corpus README's count (or the file does not load), why.
  const char* why = nullptr;
};

const char* const kIllegal =
    "README counts 0: its strict parser stops at the system status byte; the reader passes over system "
    "common and real-time bytes (F1/F3 with one data byte, F2 with two, the others alone) and reads on";
const char* const kNoNotes = "no track has a note: code 7";

// Row order does not matter, but each file name must stay unique after FileTestName has replaced
// its punctuation, because gtest refuses two parameters with the same name.
const std::vector<CorpusFile> kCorpus = {
    {"test-2-tracks-type-0.mid", 0, 8,
     "README counts 16 over both chunks; a format 0 file is its first track chunk, the second is never read"},
    {"test-2-tracks-type-1.mid", 0, 16},
    {"test-2-tracks-type-2.mid", 6, 0, "format 2 is not read: code 6"},
    {"test-all-gm-percussion.mid", 0, 183},
    {"test-all-gm-sounds.mid", 0, 512},
    {"test-all-gm2-sounds.mid", 0, 1060},
    {"test-all-gs-sounds.mid", 0, 5044},
    {"test-all-microsoft-gs-wavetable-synth-sounds.mid", 0, 904},
    {"test-all-xg-sounds.mid", 0, 4560},
    {"test-c-major-scale.mid", 0, 8},
    {"test-control-00-20-bank-select.mid", 0, 8},
    {"test-control-40-damper.mid", 0, 8},
    {"test-control-41-portamento.mid", 0, 8},
    {"test-control-54-portamento-control.mid", 0, 1},
    {"test-control-7c-omni-mode-off.mid", 7, 0, kNoNotes},
    {"test-control-7d-omni-mode-on.mid", 7, 0, kNoNotes},
    {"test-control-7e-mono-mode-on.mid", 7, 0, kNoNotes},
    {"test-control-7f-poly-mode-on.mid", 7, 0, kNoNotes},
    {"test-corrupt-file-extra-byte.mid", 0, 8},
    {"test-corrupt-file-missing-byte.mid", 3, 0,
     "the track chunk claims a byte more than the file holds: code 3"},
    {"test-empty-file.mid", 3, 0, "the file ends inside the first chunk header: code 3"},
    {"test-empty.mid", 7, 0, kNoNotes},
    {"test-gm2-doggy-78-00-38-4c.mid", 0, 3},
    {"test-gm2-doggy-79-01-7b.mid", 0, 3},
    {"test-gs-doggy-01-00-7b.mid", 0, 3},
    {"test-illegal-message-all.mid", 0, 8, kIllegal},
    {"test-illegal-message-f1-xx.mid", 0, 8, kIllegal},
    {"test-illegal-message-f2-xx-xx.mid", 0, 8, kIllegal},
    {"test-illegal-message-f3-xx.mid", 0, 8, kIllegal},
    {"test-illegal-message-f4.mid", 0, 8, kIllegal},
    {"test-illegal-message-f5.mid", 0, 8, kIllegal},
    {"test-illegal-message-f6.mid", 0, 8, kIllegal},
    {"test-illegal-message-f8.mid", 0, 8, kIllegal},
    {"test-illegal-message-f9.mid", 0, 8, kIllegal},
    {"test-illegal-message-fa.mid", 0, 8, kIllegal},
    {"test-illegal-message-fb.mid", 0, 8, kIllegal},
    {"test-illegal-message-fc.mid", 0, 8, kIllegal},
    {"test-illegal-message-fd.mid", 0, 8, kIllegal},
    {"test-illegal-message-fe.mid", 0, 8, kIllegal},
    {"test-karaoke-kar.mid", 0, 29},
    {"test-multichannel-chords-0.mid", 0, 24},
    {"test-multichannel-chords-1.mid", 0, 24},
    {"test-multichannel-chords-2.mid", 0, 24},
    {"test-multichannel-chords-3.mid", 0, 24},
    {"test-non-midi-track.mid", 0, 8},
    {"test-not-a-midi-file.mid", 4, 0, "the first chunk is not a header: code 4"},
    {"test-note-on-velocity.mid", 0, 9},
    {"test-rpn-00-00-pitch-bend-range.mid", 0, 5},
    {"test-rpn-00-01-fine-tuning.mid", 0, 25},
    {"test-rpn-00-02-coarse-tuning.mid", 0, 8},
    {"test-rpn-00-05-modulation-depth-range.mid", 0, 5},
    {"test-running-status-metaevent.mid", 0, 8,
     "README counts 4: its strict parser stops where running status continues past a meta event; the reader "
     "keeps running status across meta and SysEx events"},
    {"test-running-status-sysex.mid", 0, 8, "README counts 4: as above, across a SysEx event"},
    {"test-silence-all-notes-off.mid", 7, 0, kNoNotes},
    {"test-silence-end-of-track.mid", 7, 0, kNoNotes},
    {"test-silence-text-metaevent.mid", 7, 0, kNoNotes},
    {"test-smpte-offset.mid", 0, 8},
    {"test-sysex-7e-06-01-id-request.mid", 7, 0, kNoNotes},
    {"test-sysex-7e-09-01-gm1-enable.mid", 7, 0, kNoNotes},
    {"test-sysex-7e-09-02-gm-disable.mid", 7, 0, kNoNotes},
    {"test-sysex-7e-09-03-gm2-enable.mid", 7, 0, kNoNotes},
    {"test-sysex-7f-04-03-master-fine-tuning.mid", 0, 5},
    {"test-sysex-7f-04-04-master-coarse-tuning.mid", 0, 8},
    {"test-sysex-7x-08-0x-scale-tuning.mid", 0, 65},
    {"test-sysex-gs-40-1x-15-drum-part-change.mid", 0, 8},
    {"test-sysex-gs-40-1x-4x-scale-tuning.mid", 0, 3},
    {"test-track-length.mid", 0, 1},
    {"test-vlq-2-byte.mid", 0, 8},
    {"test-vlq-3-byte.mid", 0, 8},
    {"test-vlq-4-byte.mid", 0, 8},
    {"test-xg-doggy-40-00-30.mid", 0, 3},
    {"test-xg-doggy-7e-00-00-54.mid", 0, 3},
};

// Answers yes to every question the reader asks, and counts the questions, so a file that needs
// confirmation still reaches its own result instead of ending as cancelled. The callback holds a
// reference to the local result, so it is valid only during this call.
Loaded LoadPath(const std::string& path) {
  Loaded loaded;
  loaded.result = LoadStandardMidiFile(FileSpec{path, path}, loaded.piece, [&loaded](const std::string&) {
    ++loaded.questions;
    return true;
  });
  return loaded;
}

class Corpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(Corpus, LoadsAsPinned) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  const CorpusFile& c = GetParam();
  // The steady clock never jumps, so a change of system time during the load cannot distort the
  // measurement.
  const auto start = std::chrono::steady_clock::now();
  Loaded loaded = LoadPath(SharedDataDir() + "/smf-corpus/" + c.file);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // An expectation, not an assertion: a slow file still gets its code and note count checked.
  EXPECT_LT(seconds, 1.0);
  // Must stop the test on a mismatch, since the lines below either dereference the piece or
  // require it to be null.
  ASSERT_EQ(loaded.result.code, c.code) << (c.why ? c.why : "");
  // For a row such as {7, 0} the notes column is never compared; what matters is that a failed
  // load leaves no half-built piece behind.
  if (c.code != kLoadOk) {
    EXPECT_EQ(loaded.piece, nullptr);
    return;
  }
  EXPECT_EQ(NoteCount(*loaded.piece), c.notes) << (c.why ? c.why : "");
  ExpectLoadedPieceInvariants(*loaded.piece);
}

// Gtest allows only letters, digits and underscores in a parameter name, so "test-vlq-2-byte.mid"
// becomes "test_vlq_2_byte".
std::string FileTestName(const char* file) {
  std::string name;
  // Compares the whole remainder with ".mid", so only a final extension ends the loop:
  // "a.midi.mid" would give "a_midi". The cast keeps isalnum defined for bytes above 127, which
  // can be negative as plain char.
  for (const char* p = file; *p && std::string(p) != ".mid"; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// Makes one test per row, named after its file, so a single file can be selected with a filter.
// The prefix makes the suite "SmfCorpus/Corpus", which keeps it apart from the plain "Corpus" test
// below.
INSTANTIATE_TEST_SUITE_P(SmfCorpus, Corpus, ::testing::ValuesIn(kCorpus),
                         [](const auto& info) { return FileTestName(info.param.file); });

TEST(Corpus, TableCoversEveryFile) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  const std::string dir = SharedDataDir() + "/smf-corpus";
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      // Copied at once, because the next readdir may overwrite the entry.
      std::string name = entry->d_name;
      // The length test comes first because size() - 4 would wrap around for shorter names such as
      // "." and "..". The match is case-sensitive and passes over other files, such as the README.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".mid") files.push_back(name);
    }
    closedir(d);
  }
  for (const std::string& file : files) {
    bool pinned = false;
    // The comparison binds tighter than |=, and it compares text, not pointers, because the left
    // side is a std::string.
    for (const CorpusFile& c : kCorpus) pinned |= file == c.file;
    // Does not stop at the first miss, so one run lists all the files that still need a row.
    EXPECT_TRUE(pinned) << file << " is not in the table";
  }
}

// Scores keep the upper staff and the tempo map in their first chunk: it must become a track.
TEST(FollowEval, ScoresAndPerformancesLoad) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  // Directory names under follow-eval; each directory holds a score.mid and a perf.mid.
  const std::vector<std::string> pieces = {"bach_fugue_bwv846_Shi05M", "beethoven_sonata24-2_Lisiecki05M",
                                           "chopin_etude10-4_Knoll03M", "liszt_transcendental1_LuoJ05M",
                                           "schubert_moment_musical3_Tetzloff09M"};
  for (const std::string& name : pieces) {
    // Adds the piece's name to every failure in this pass, including those raised inside the
    // invariant helper.
    SCOPED_TRACE(name);
    Loaded score = LoadPath(SharedDataDir() + "/follow-eval/" + name + "/score.mid");
    ASSERT_EQ(score.result.code, kLoadOk);
    // Asserted because the next lines index tracks 0 and 1. A first chunk taken for a mere
    // conductor track would leave only one.
    ASSERT_EQ(score.piece->numberOfTracks, 2);
    EXPECT_FALSE(TrackOf(*score.piece, 0).hasNoNotes);
    EXPECT_FALSE(TrackOf(*score.piece, 1).hasNoNotes);
    EXPECT_EQ(score.piece->displayTrack[0], 0);
    // The list ends with a sentinel entry, so a size of 1 would mean that no real tempo was read.
    EXPECT_GT(score.piece->temposHandle.size(), 1u);
    ExpectLoadedPieceInvariants(*score.piece);

    Loaded perf = LoadPath(SharedDataDir() + "/follow-eval/" + name + "/perf.mid");
    ASSERT_EQ(perf.result.code, kLoadOk);
    // Only a lower bound: it catches a performance that loads but loses much of its content,
    // without pinning the exact count.
    EXPECT_GT(NoteCount(*perf.piece), 500);
    ExpectLoadedPieceInvariants(*perf.piece);
  }
}

}  // namespace
