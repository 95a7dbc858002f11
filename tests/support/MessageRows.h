// Message tables: each fixed message of the code beside the text users
// are promised, typed in the test, so that a reworded message fails.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

namespace zolv::testing {

struct MessageRow {
  std::string_view code;
  std::string_view specified;
};

inline void expectMessagesAsSpecified(std::initializer_list<MessageRow> rows) {
  for (const MessageRow &row : rows) EXPECT_EQ(row.code, row.specified);
}

} // namespace zolv::testing
