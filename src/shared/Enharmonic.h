// The spellings an Enharmonic marker can choose for each pitch class, as staff letters
// (0 = C ... 6 = B; -1 is the B below, 7 the C above).
#pragma once

#include <optional>

// The letter of spelling `choice` (the marker's argument for that pitch class): 0 and 1 keep the
// key signature's spelling (no letter); 2, 3 and 4 pick the first, second or third spelling.
// G#/Ab has two spellings, so 4 for it is no override either. Choices outside 0..4 and pitch
// classes outside 0..11 give no letter; callers that read them from a file log them.
std::optional<int> EnharmonicLetter(int pitchClass, int choice);
