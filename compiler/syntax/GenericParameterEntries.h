// One step of the generic-clause parser: validating the entry just read and
// appending it to the declaration's list of generic parameters.
#pragma once

#include "compiler/codegen/nodes/GenericTypeParam.h"
#include "compiler/base/Token.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class Tokenizer;

// The state the generic-clause parser shares with finishGenericParameter.
struct GenericClauseState {
  GenericTypeParam entry;          // the entry being filled
  int readingState = 0;            // 0 name, 1 constraint, 2 default
  bool nameExpected = true;
  bool extendsWritten = false;     // "extends" was written for this entry
  bool defaultWritten = false;     // "=" was written for this entry
  bool earlierHasDefault = false;  // an earlier entry has a default
  std::unordered_set<std::string> names;
  std::vector<GenericTypeParam> parameters;  // the output list
};

// Validates the current entry, appends a copy and resets the state for the
// next entry. Errors are SyntaxErrors at tokenOrLastRead of the token.
void finishGenericParameter(GenericClauseState &state, const Tokenizer *tokenizer, const TokenPtr &positionToken);

} // namespace zolv::compiler
