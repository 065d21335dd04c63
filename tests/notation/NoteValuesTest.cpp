/*
 * Checks how a note or a gap within a bar is split into notated values, by turning each result
 * into short text and comparing it with a table of cases. Both suites also add up the ticks of the
 * returned values, so a split that loses or gains time fails as well. Notes and rests share the
 * case type but run separate tables, because the same span can be written differently for each.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "notation/NoteValues.h"

namespace {

// Values as "code[.][.][t]@beat.tick", e.g. "5.@0.0" for a dotted quarter on the downbeat.
std::string Describe(const std::vector<NotatedValue>& values) {
  std::ostringstream out;
  for (const NotatedValue& v : values) {
    if (out.tellp() > 0) out << " ";
    out << v.code << std::string(static_cast<size_t>(v.dots), '.') << (v.triplet ? "t" : "") << "@" << v.beat
        << "." << v.tick;
  }
  return out.str();
}

// Beats count from 0 in the bar, ticks from 0 within the beat, and length is in ticks, 24 to a
// beat in each meter here. The titles count beats from 1, so "beat 2" is beat 1 in the data.
struct ValueCase {
  const char* what;
  NotationMeter meter;
  int beat, tick, length;
  const char* expected;
};

// Beats per bar, then the beat unit as a power of two: {6, 3} is six beats of 1/8. A quarter is
// thus 24 ticks under k44 but 48 under k68.
constexpr NotationMeter k44{4, 2};
constexpr NotationMeter k34{3, 2};
constexpr NotationMeter k68{6, 3};

class NoteValuesTest : public testing::TestWithParam<ValueCase> {};

TEST_P(NoteValuesTest, SplitsIntoTheseValues) {
  const ValueCase& c = GetParam();
  const std::vector<NotatedValue> values = NoteValuesInBar(c.meter, c.beat, c.tick, c.length);
  EXPECT_EQ(Describe(values), c.expected) << c.what;
  int total = 0;
  for (const NotatedValue& v : values) {
    // The stored length must match what the written value means in this meter: code 5 with one dot
    // is 36 ticks in 4/4 and 72 in 6/8.
    EXPECT_EQ(v.lengthTicks, NotatedLengthTicks(v.code, v.dots, v.triplet, c.meter.exponent)) << c.what;
    total += v.lengthTicks;
  }
  EXPECT_EQ(total, c.length) << c.what;
}

// The start decides the split as much as the length does: 36 ticks from beat 0 are one dotted
// quarter, from beat 1 a quarter and an eighth (24 + 12).
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteValuesTest,
    testing::Values(
        ValueCase{"4/4: a quarter on the second half of beat 1 spans beat 2", k44, 0, 12, 24, "5@0.12"},
        ValueCase{"4/4: the same on beat 2 is an eighth tied to an eighth", k44, 1, 12, 24, "4@1.12 4@2.0"},
        ValueCase{"4/4: 1.5 beats on beat 1 is a dotted quarter", k44, 0, 0, 36, "5.@0.0"},
        ValueCase{"4/4: 1.5 beats on beat 2 is a quarter tied to an eighth", k44, 1, 0, 36, "5@1.0 4@2.0"},
        ValueCase{"4/4: 1.75 beats on beat 1 is double-dotted", k44, 0, 0, 42, "5..@0.0"},
        ValueCase{"4/4: a whole bar", k44, 0, 0, 96, "7@0.0"},
        ValueCase{"4/4: three beats from beat 2", k44, 1, 0, 72, "6.@1.0"},
        ValueCase{"4/4: two beats from beat 2 stay a half", k44, 1, 0, 48, "6@1.0"},
        ValueCase{"4/4: two beats from beat 4 do not reach past the bar", k44, 3, 0, 24, "5@3.0"},
        ValueCase{"4/4: a dotted quarter across the beat from the second half of beat 1", k44, 0, 12, 48,
                  "5.@0.12 4@2.0"},
        ValueCase{"4/4: an eighth and a thirty-second from tick 6", k44, 0, 6, 15, "4@0.6 2@0.18"},
        ValueCase{"triplets: a triplet quarter on the beat", k44, 0, 0, 16, "5t@0.0"},
        ValueCase{"triplets: the third triplet eighth", k44, 0, 16, 8, "4t@0.16"},
        ValueCase{"triplets: a triplet quarter across the beat", k44, 0, 16, 16, "5t@0.16"},
        ValueCase{"triplets: from the second triplet sixteenth to the beat", k44, 0, 4, 20, "3t@0.4 5t@0.8"},
        ValueCase{"triplets: a triplet sixteenth and a dotted triplet eighth", k44, 0, 4, 16,
                  "3t@0.4 4.t@0.8"},
        ValueCase{"triplets: a dotted triplet eighth from the second triplet eighth", k44, 0, 8, 12,
                  "4.t@0.8"},
        ValueCase{"3/4: a whole bar is a dotted half", k34, 0, 0, 72, "6.@0.0"},
        ValueCase{"3/4: two beats from beat 2", k34, 1, 0, 48, "6@1.0"},
        ValueCase{"6/8: a group of three", k68, 0, 0, 72, "5.@0.0"},
        ValueCase{"6/8: a whole bar is a dotted half", k68, 0, 0, 144, "6.@0.0"},
        ValueCase{"6/8: from the second eighth to the end of the group", k68, 1, 0, 48, "5@1.0"},
        ValueCase{"6/8: across the two groups", k68, 2, 0, 48, "4@2.0 4@3.0"}));

class RestValuesTest : public testing::TestWithParam<ValueCase> {};

TEST_P(RestValuesTest, FillsTheGapWithTheseRests) {
  const ValueCase& c = GetParam();
  const int bar = c.meter.beatsPerBar * 24;
  const std::vector<NotatedValue> values = RestValuesInBar(c.meter, c.beat, c.tick, c.length, bar);
  EXPECT_EQ(Describe(values), c.expected) << c.what;
  int total = 0;
  for (const NotatedValue& v : values) total += v.lengthTicks;
  // Just the total is checked here, not each value against its written length: a whole-bar rest in
  // 3/4 is written with code 7, which is 96 ticks as a note in 4/4, yet must count as 72.
  EXPECT_EQ(total, c.length) << c.what;
}

// Rests show the beats more than notes do: 48 ticks from beat 1 in 4/4 are two quarters here, but
// one half as a note.
INSTANTIATE_TEST_SUITE_P(
    Rests, RestValuesTest,
    testing::Values(ValueCase{"4/4: a whole-bar rest", k44, 0, 0, 96, "7@0.0"},
                    ValueCase{"3/4: a whole-bar gap is one whole rest", k34, 0, 0, 72, "7@0.0"},
                    ValueCase{"6/8: a whole-bar gap is one whole rest", k68, 0, 0, 144, "7@0.0"},
                    ValueCase{"4/4: beats 2 to 4 are a quarter and a half", k44, 1, 0, 72, "5@1.0 6@2.0"},
                    ValueCase{"4/4: beats 2 and 3 are two quarters", k44, 1, 0, 48, "5@1.0 5@2.0"},
                    ValueCase{"4/4: beats 1 to 3 are a half and a quarter", k44, 0, 0, 72, "6@0.0 5@2.0"},
                    ValueCase{"3/4: beats 2 and 3 are two quarters", k34, 1, 0, 48, "5@1.0 5@2.0"},
                    ValueCase{"6/8: a group of three eighths is a dotted quarter", k68, 0, 0, 72, "5.@0.0"},
                    ValueCase{"4/4: a gap from the second half of beat 1 first fills the beat", k44, 0, 12,
                              60, "4@0.12 5@1.0 5@2.0"},
                    ValueCase{"4/4: a triplet eighth's rest", k44, 2, 0, 8, "4t@2.0"}));

}  // namespace
