/*
 * Table tests for picking an item from a separated list by its position, counted from 1, and for
 * counting the items.
 */
#include "shared/lists.h"

#include <gtest/gtest.h>

namespace tormex {
namespace {

struct ItemCase {
  const char* list;
  Integer index;
  const char* item;
};

// Positions outside the list give an empty text, just as an empty item does.
TEST(ListItem, PicksTheItemBetweenSeparators) {
  const ItemCase cases[] = {
      {"A;B;C", 1, "A"}, {"A;B;C", 3, "C"}, {"A;B;C", 4, ""}, {"A;B;C", 0, ""},
      {"A;B;C", -1, ""}, {"A;;C", 2, ""},   {";A", 1, ""},    {";A", 2, "A"},
      {"A;", 1, "A"},    {"A;", 2, ""},     {"A", 1, "A"},    {"", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listItem(c.list, c.index, ";"), c.item) << c.list << " item " << c.index;
  }
}

// A leading separator adds an empty item but a trailing one does not.
TEST(ListItemCount, CountsItemsButNotATrailingSeparator) {
  const std::pair<const char*, Single> cases[] = {
      {"", 0}, {"A", 1}, {"A;B", 2}, {"A;", 1}, {";", 1}, {";;", 2}, {";A", 2}, {"A;;B", 3},
  };
  for (const auto& [list, expected] : cases) {
    // Starts at -1 so that the zero for "" must have been written.
    Single count = -1;
    listItemCount(list, ";", count);
    EXPECT_EQ(count, expected) << list;
  }
}

}  // namespace
}  // namespace tormex
