#include "compiler/syntax/GenericParameterEntries.h"

#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/TokenRuns.h"
#include "compiler/syntax/TypeNameText.h"

namespace zolv::compiler {

void finishGenericParameter(GenericClauseState &state, const Tokenizer *tokenizer, const TokenPtr &positionToken) {
  auto reject = [&](const std::string &message) {
    throw CompilerException(tokenOrLastRead(tokenizer, positionToken), message, CompilerException::SyntaxErrorKind);
  };
  GenericTypeParam &entry = state.entry;
  // A name.
  if (entry.name.empty()) reject(ParserMessages::genericNameRequired);
  // The constraint and default as written, without a trailing comment.
  entry.constraint = normalizeTypeText(entry.constraint);
  entry.defaultType = normalizeTypeText(entry.defaultType);
  // A written "extends" or "=" needs its type.
  if (state.extendsWritten && entry.constraint.empty()) reject(ParserMessages::genericConstraintRequired);
  if (state.defaultWritten && entry.defaultType.empty()) reject(ParserMessages::genericDefaultRequired);
  // Names are unique.
  if (!state.names.insert(entry.name).second) {
    reject(ParserMessages::duplicateGenericParameterPrefix + entry.name + "'");
  }
  // Defaults come last.
  const bool hasDefault = !entry.defaultType.empty();
  if (state.earlierHasDefault && !hasDefault) reject(ParserMessages::requiredAfterDefaulted);
  if (hasDefault) state.earlierHasDefault = true;
  // The entry.
  state.parameters.push_back(entry);
  // A fresh entry.
  state.entry = GenericTypeParam{};
  state.readingState = 0;
  state.nameExpected = true;
  state.extendsWritten = false;
  state.defaultWritten = false;
}

} // namespace zolv::compiler
