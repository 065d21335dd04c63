/*
 * Checks the compiled-in patch-name lists for XG, GS and GM2 against sizes and names written out
 * by hand. A list is one flat array of program and name pairs, cut into banks by start indexes, so
 * the tests look at both the cuts and the entries. ExpectBanks and ExpectWellFormed verify the
 * structure of a list, while NameOf goes through the public lookups, bank first and then program
 * within its range. The closing test covers lookups that must find nothing or be clipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/PatchNames.h"

namespace {

// One expected row: the two numbers that select a bank and how many programs it holds. A list
// stores only start indexes, so the count has to be derived from two neighbouring banks.
struct BankCount {
  int msb;
  int lsb;
  int count;
};

// Every bank's size, in map order.
void ExpectBanks(const PatchNameList& list, const std::vector<BankCount>& expected, int total) {
  // The extra entry is the end marker. This stops the helper on a mismatch, because the loop below
  // indexes the banks by the expected rows.
  ASSERT_EQ(list.bankCount, static_cast<int>(expected.size()) + 1);
  int first = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("bank " + std::to_string(expected[i].msb) + "," + std::to_string(expected[i].lsb));
    EXPECT_EQ(list.banks[i].msb, expected[i].msb);
    EXPECT_EQ(list.banks[i].lsb, expected[i].lsb);
    // The expected start is the sum of the sizes before it: in XG, bank 0,1 starts at 128 and,
    // with its 10 programs, bank 0,3 at 138.
    EXPECT_EQ(list.banks[i].first, first);
    int begin = 0;
    int end = 0;
    // Without a found bank, begin and end would say nothing about the size, so the helper ends
    // here.
    ASSERT_TRUE(FindPatchBank(list, expected[i].msb, expected[i].lsb, begin, end));
    EXPECT_EQ(end - begin, expected[i].count);
    first += expected[i].count;
  }
  // The marker closes the last real bank: its start index is the total, which gives that bank an
  // end just as the next bank's start does for the others.
  const PatchBank& last = list.banks[list.bankCount - 1];
  EXPECT_EQ(last.msb, 255);
  EXPECT_EQ(last.lsb, 255);
  EXPECT_EQ(last.first, total);
  EXPECT_EQ(list.count, total);
}

// Within each bank the programs rise strictly (so each program has one name); every name is
// non-empty and fits the list's width.
void ExpectWellFormed(const PatchNameList& list) {
  // Stops before the end marker, which has no range of its own. A list whose banks are null must
  // have a bankCount below 2, or this loop would read through the null pointer.
  for (int b = 0; b + 1 < list.bankCount; ++b) {
    // Starts at the bank's second entry and looks back one, so a bank of one program needs no
    // comparison and no pair spans two banks.
    for (int i = list.banks[b].first + 1; i < list.banks[b + 1].first; ++i) {
      EXPECT_LT(list.names[i - 1].program, list.names[i].program) << "index " << i;
    }
  }
  for (int i = 0; i < list.count; ++i) {
    std::string name = list.names[i].name;
    EXPECT_FALSE(name.empty()) << i;
    EXPECT_LE(static_cast<int>(name.size()), list.width) << name;
    EXPECT_LE(list.names[i].program, 127) << name;
  }
}

// Returns a text in angle brackets when a step fails, so a failed comparison shows whether the
// bank or the program was not found.
std::string NameOf(const PatchNameList& list, int msb, int lsb, int program) {
  int first = 0;
  int end = 0;
  if (!FindPatchBank(list, msb, lsb, first, end)) return "<no bank>";
  int index = FindPatchProgram(list, first, end, program);
  return index < 0 ? "<no program>" : PatchNameAt(list, index);
}

TEST(PatchNameLists, XGBanksHaveTheMappedSizes) {
  ExpectBanks(
      kXGVoices,
      {{0, 0, 128}, {0, 1, 10},  {0, 3, 3},   {0, 6, 4},   {0, 8, 7},   {0, 12, 4},  {0, 14, 3},  {0, 16, 7},
       {0, 17, 2},  {0, 18, 13}, {0, 19, 4},  {0, 20, 4},  {0, 24, 7},  {0, 25, 3},  {0, 27, 7},  {0, 28, 2},
       {0, 32, 18}, {0, 33, 4},  {0, 34, 3},  {0, 35, 14}, {0, 36, 2},  {0, 37, 4},  {0, 38, 2},  {0, 39, 1},
       {0, 40, 27}, {0, 41, 15}, {0, 42, 4},  {0, 43, 7},  {0, 45, 12}, {0, 64, 50}, {0, 65, 30}, {0, 66, 15},
       {0, 67, 8},  {0, 68, 3},  {0, 69, 3},  {0, 70, 2},  {0, 71, 2},  {0, 72, 2},  {0, 96, 27}, {0, 97, 11},
       {0, 98, 5},  {0, 99, 2},  {0, 100, 2}, {0, 101, 2}, {64, 0, 49}, {126, 0, 2}, {127, 0, 9}},
      545);
  EXPECT_EQ(kXGVoices.width, 8);
  ExpectWellFormed(kXGVoices);
}

TEST(PatchNameLists, GSBanksHaveTheMappedSizes) {
  ExpectBanks(kGSTones,
              {{0, 0, 128},
               {1, 0, 16},
               {2, 0, 8},
               {3, 0, 6},
               {4, 0, 4},
               {5, 0, 4},
               {6, 0, 1},
               {7, 0, 1},
               {8, 0, 37},
               {9, 0, 3},
               {16, 0, 12},
               {24, 0, 2},
               {32, 0, 4}},
              226);
  EXPECT_EQ(kGSTones.width, 12);
  ExpectWellFormed(kGSTones);
  // The drum sets are a plain list without banks, so ExpectBanks does not apply and only the count
  // and the entries are checked.
  EXPECT_EQ(kGSDrumSets.count, 9);
  EXPECT_EQ(kGSDrumSets.banks, nullptr);
  ExpectWellFormed(kGSDrumSets);
}

// The GM2 standard has 256 melodic sounds (bank 121, LSB 0-9) and 9 percussion sets (bank 120).
// Each bank's first and last sound, and every percussion set, is found in its own bank: a map whose
// start indexes are one off (for example bank 121,2 at 193) names the first sound of every bank
// after the error from the bank before, and loses a percussion set.
TEST(PatchNameLists, EveryGM2BankHoldsItsOwnFirstAndLastSound) {
  struct Row {
    int msb, lsb, program;
    const char* name;
  };
  const Row rows[] = {
      {121, 0, 0, "GrandPiano"},   {121, 0, 127, "Gunshot"},    {121, 1, 0, "GrandPnoWide"},
      {121, 1, 127, "MachineGun"}, {121, 2, 0, "GrandPnoDark"}, {121, 2, 127, "Lasergun"},
      {121, 3, 4, "60sElecPiano"}, {121, 3, 127, "Explosion"},  {121, 4, 5, "EPPhase"},
      {121, 4, 126, "HeartBeat"},  {121, 5, 122, "Bubble"},     {121, 5, 126, "Footsteps"},
      {121, 6, 125, "Train"},      {121, 7, 125, "Jetplane"},   {121, 8, 125, "Starship"},
      {121, 9, 125, "BurstNoise"}, {120, 0, 0, "StandardSet"},  {120, 0, 8, "RoomSet"},
      {120, 0, 16, "PowerSet"},    {120, 0, 24, "ElectroSet"},  {120, 0, 25, "AnalogSet"},
      {120, 0, 32, "JazzSet"},     {120, 0, 40, "BrushSet"},    {120, 0, 48, "OrchestraSet"},
      {120, 0, 56, "SFXSet"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(NameOf(kGM2Sounds, row.msb, row.lsb, row.program), row.name)
        << row.msb << "," << row.lsb << " program " << row.program;
  }
  // The bank exists but has a gap at this program; the lookup must report that and not return a
  // neighbouring sound.
  EXPECT_EQ(NameOf(kGM2Sounds, 121, 2, 1), "<no program>");  // no variation of program 1 there
  EXPECT_EQ(kGM2Sounds.count, 256 + 9);
  EXPECT_EQ(kGM2Sounds.width, 12);
  ExpectWellFormed(kGM2Sounds);
}

TEST(PatchNameLists, NamesMatchTheStandardsLists) {
  // Each row names its list as well, so one loop can cover all three banked lists.
  struct Row {
    const PatchNameList* list;
    int msb, lsb, program;
    const char* name;
  };
  const Row rows[] = {
      // Quoted by the naming rules.
      {&kXGVoices, 0, 0, 0, "GrandPno"},
      {&kXGVoices, 0, 0, 1, "BritePno"},
      {&kXGVoices, 0, 0, 2, "E.Grand"},
      {&kXGVoices, 127, 0, 0, "StandKit"},
      {&kGSTones, 0, 0, 0, "Piano 1"},
      {&kGSTones, 0, 0, 1, "Piano 2"},
      {&kGSTones, 0, 0, 2, "Piano 3"},
      {&kGM2Sounds, 121, 0, 0, "GrandPiano"},
      {&kGM2Sounds, 121, 0, 1, "BrightPiano"},
      {&kGM2Sounds, 121, 0, 2, "ElecGrandPno"},
      {&kGM2Sounds, 120, 0, 0, "StandardSet"},
      // A sample of the published lists, across banks.
      {&kXGVoices, 0, 0, 127, "Gunshot"},
      {&kXGVoices, 0, 1, 0, "GrndPnoK"},
      {&kXGVoices, 0, 12, 30, "DstRthmG"},
      {&kXGVoices, 0, 39, 61, "BrssFall"},
      {&kXGVoices, 0, 40, 16, "16+2\"2/3"},
      {&kXGVoices, 0, 65, 119, "RevCym3"},
      {&kXGVoices, 0, 96, 24, "Ukulele"},
      {&kXGVoices, 0, 101, 112, "AsianBel"},
      {&kXGVoices, 64, 0, 0, "CuttngNz"},
      {&kXGVoices, 64, 0, 51, "Kitty"},
      {&kXGVoices, 64, 0, 115, "FireWork"},
      {&kXGVoices, 126, 0, 1, "SFX Kit2"},
      {&kXGVoices, 127, 0, 48, "ClascKit"},
      {&kGSTones, 0, 0, 127, "Gun Shot"},
      {&kGSTones, 1, 0, 38, "SynthBass101"},
      {&kGSTones, 3, 0, 127, "Explosion"},
      {&kGSTones, 8, 0, 4, "Detuned EP 1"},
      {&kGSTones, 9, 0, 125, "Burst Noise"},
      {&kGSTones, 16, 0, 25, "Mandolin"},
      {&kGSTones, 32, 0, 52, "Choir Aahs 2"},
      {&kGM2Sounds, 121, 1, 24, "Ukulele"},
      {&kGM2Sounds, 121, 9, 125, "BurstNoise"},
      {&kGM2Sounds, 120, 0, 56, "SFXSet"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(NameOf(*row.list, row.msb, row.lsb, row.program), row.name)
        << row.msb << "," << row.lsb << " program " << row.program;
  }
  const char* drumSets[] = {"Standard Kit", "Room Kit",  "Power Kit",    "Electron.Kit", "TR-808 Kit",
                            "Jazz Kit",     "Brush Kit", "OrchestraKit", "SFX Kit"};
  // With no banks to search, these are compared by position, which also fixes the order of the
  // sets.
  const int drumPrograms[] = {0, 8, 16, 24, 25, 32, 40, 48, 56};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(kGSDrumSets.names[i].program, drumPrograms[i]);
    EXPECT_EQ(PatchNameAt(kGSDrumSets, i), drumSets[i]);
  }
}

TEST(PatchNameLists, LookupsOutsideTheListsFindNothing) {
  int first = -1;
  int end = -1;
  // Bank 0,2 falls in the gap between 0,1 and 0,3, so a search that settles for the nearest bank
  // would fail here.
  EXPECT_FALSE(FindPatchBank(kXGVoices, 0, 2, first, end));
  EXPECT_FALSE(FindPatchBank(kXGVoices, 255, 255, first, end));  // the end marker is no bank
  EXPECT_FALSE(FindPatchBank(kGSDrumSets, 0, 0, first, end));
  // 536 to 545 is the range of the last XG bank, 127,0, with its 9 kits; none of them is program
  // 2.
  EXPECT_EQ(FindPatchProgram(kXGVoices, 536, 545, 2), -1);
  EXPECT_EQ(FindPatchProgram(kXGVoices, 540, 9999, 48), 544);  // a range past the end is clipped
  EXPECT_EQ(PatchNameAt(kXGVoices, -1), "");
  // The last valid index is 544, so 545 is the first one past the end.
  EXPECT_EQ(PatchNameAt(kXGVoices, 545), "");
}

}  // namespace
