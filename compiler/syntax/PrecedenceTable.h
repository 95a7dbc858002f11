// Operator binding powers and the shunting-yard pop rule of the expression
// reader. Operators are identified by the text of their token.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zolv::compiler {

// Operator text to binding power; a larger power binds tighter. Holds exactly
// the 53 entries of the fixed table.
class PrecedenceTable : public std::map<std::string, std::uint32_t, std::less<>> {
public:
  PrecedenceTable();
  virtual ~PrecedenceTable();
};

// The one process-wide table: built during start-up, read-only afterwards, so
// every parsing thread reads it without a lock.
const PrecedenceTable &precedenceTable();

// The entry's power, 0 for a text without an entry. Never inserts.
std::uint32_t bindingPower(std::string_view operatorText);

// False for the right-associative operators (assignments, "++", "--", "**",
// the unary signs, the inline conditional and "not"); true otherwise and for
// an empty pointer.
bool isLeftAssociative(const TokenPtr &token);

// Whether the top of the operator stack (its back) moves to the output before
// the incoming operator is pushed.
bool shouldPopOperator(const std::deque<TokenPtr> &operatorStack, const TokenPtr &incoming);

} // namespace zolv::compiler
