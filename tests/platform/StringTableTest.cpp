#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "resources/Strings.h"

namespace {

// GetString searches by halving: an entry added out of order, or an id entered twice, would make
// some texts unreachable without any other sign.
TEST(StringTableTest, EveryEntryIsFoundByItsIdAndUnknownIdsGiveNothing) {
  for (size_t i = 0; i < std::size(kStringTable); ++i) {
    const StringEntry& entry = kStringTable[i];
    if (i > 0) {
      EXPECT_LT(kStringTable[i - 1].id, entry.id) << "entry " << i;
    }
    EXPECT_EQ(GetString(entry.id), entry.text) << entry.id;
  }
  for (int id : {0, 1999, 2001, 6001, 6044, 6063, 99999}) EXPECT_EQ(GetString(id), nullptr) << id;
}

}  // namespace
