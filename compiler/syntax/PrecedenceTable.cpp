#include "compiler/syntax/PrecedenceTable.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zolv::compiler {

namespace {

struct OperatorPower {
  std::string_view text;
  std::uint32_t power;
};

// The 53 entries, by binding power. "u+", "u-", "u~", "notin", "isnot", "?:if"
// and "?:" are the expression reader's internal names.
constexpr std::array<OperatorPower, 53> operatorPowers = {{
    {".", 100},   {"::", 100},  {"[]", 100},
    {"++", 95},   {"--", 95},
    {"u+", 93},   {"u-", 93},   {"u~", 93},
    {"**", 90},
    {"*", 85},    {"/", 85},    {"//", 85},   {"%", 85},    {"@", 85},
    {"+", 80},    {"-", 80},
    {"<<", 75},   {">>", 75},
    {"<", 70},    {"<=", 70},   {">", 70},    {">=", 70},   {"in", 70},   {"notin", 70}, {"is", 70}, {"isnot", 70},
    {"==", 65},   {"!=", 65},   {"=~", 65},
    {"&", 62},
    {"^", 61},
    {"|", 60},
    {"not", 57},
    {"and", 55},
    {"or", 50},
    {"?:if", 45}, {"?:", 45},
    {"+=", 20},   {"-=", 20},   {"*=", 20},   {"/=", 20},   {"//=", 20},  {"%=", 20},   {"**=", 20},
    {"@=", 20},   {"&=", 20},   {"|=", 20},   {"^=", 20},   {"<<=", 20},  {">>=", 20},
    {"=", 15},
    {":", 10},
    {",", 0},
}};

// Right-associative operators; every other text is left-associative.
constexpr std::array<std::string_view, 23> rightAssociativeOperators = {
    "=",  "+=", "-=", "*=", "/=", "//=", "%=", "**=", "@=", "&=", "|=",  "^=",
    "<<=", ">>=", "++", "--", "**", "u+", "u-", "u~", "?:", "?:if", "not",
};

bool isOpeningBracket(std::string_view text) { return text == "(" || text == "[" || text == "{"; }

// Builds the table before main runs; afterwards it is only read.
[[maybe_unused]] const PrecedenceTable &precedenceTableAtStartUp = precedenceTable();

} // namespace

PrecedenceTable::PrecedenceTable() {
  for (const OperatorPower &entry : operatorPowers) emplace(std::string(entry.text), entry.power);
}

PrecedenceTable::~PrecedenceTable() = default;

const PrecedenceTable &precedenceTable() {
  static const PrecedenceTable table;
  return table;
}

std::uint32_t bindingPower(std::string_view operatorText) {
  const PrecedenceTable &table = precedenceTable();
  const auto found = table.find(operatorText);
  return found == table.end() ? 0 : found->second;
}

bool isLeftAssociative(const TokenPtr &token) {
  if (!token) return true;
  return std::find(rightAssociativeOperators.begin(), rightAssociativeOperators.end(), token->text) ==
         rightAssociativeOperators.end();
}

bool shouldPopOperator(const std::deque<TokenPtr> &operatorStack, const TokenPtr &incoming) {
  // 1-2. Nothing to pop, or an opening bracket that only its closer removes.
  if (operatorStack.empty()) return false;
  const TokenPtr &top = operatorStack.back();
  if (!top || isOpeningBracket(top->text)) return false;

  // 3-5. Compare binding powers; equal powers defer to associativity.
  const std::uint32_t topPower = bindingPower(top->text);
  const std::uint32_t incomingPower = incoming ? bindingPower(incoming->text) : 0;
  if (incomingPower < topPower) return true;
  if (incomingPower > topPower) return false;
  return isLeftAssociative(incoming);
}

} // namespace zolv::compiler
