// Invariants of the type-name grammar that hold for any input text. Shared by
// the libFuzzer target and the bounded property test of test_context.
#pragma once

#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"

#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler::testing {

// Runs every pure type-name operation on the text and returns a description
// of the first broken invariant, or an empty string.
inline std::string checkTypeNameInvariants(std::string_view text) {
  // Parse, write, parse again: the parts are a fixed point.
  FunctionTypeParts parts;
  const bool isFunction = parseFunctionType(text, parts);
  if (isFunction != isFunctionTypeName(text)) return "isFunctionTypeName disagrees with parseFunctionType";
  if (isFunction) {
    const std::string written = formatFunctionType(parts);
    FunctionTypeParts again;
    if (!parseFunctionType(written, again)) return "formatted function type does not parse: " + written;
    if (!(again == parts)) return "parse(format(parts)) differs: " + written;
    if (formatFunctionType(again) != written) return "format is not stable: " + written;
  } else if (!parts.parameterTypes.empty() || !parts.returnType.empty()) {
    return "failed parse left parts behind";
  }

  // A plain name is never a function type, and normalises to itself trimmed.
  const bool valid = isValidTypeName(text);
  if (valid && isFunction) return "a valid plain name parsed as a function type";
  std::string normalized;
  if (normalizeTypeReference(text, normalized)) {
    std::string twice;
    if (!normalizeTypeReference(normalized, twice) || twice != normalized) return "normalisation is not idempotent";
    if (!isValidTypeName(normalized) && !isFunctionTypeName(normalized)) return "normalised text is no type name";
  } else if (valid) {
    return "a valid plain name does not normalise";
  }

  // Splitting never loses text outside the commas.
  std::size_t splitLength = 0;
  const std::vector<std::string_view> pieces = splitTopLevelCommas(text);
  for (std::string_view piece : pieces) splitLength += piece.size();
  if (splitLength + pieces.size() - 1 != text.size()) return "top-level split lost characters";
  for (const std::string &argument : splitGenericArguments(text)) {
    if (argument.empty() || trimWhitespaceView(argument).size() != argument.size()) return "untrimmed argument";
  }

  // The matching bracket of the first '<' agrees with the base split.
  const std::size_t open = text.find('<');
  const std::size_t close = open == std::string_view::npos ? open : findMatchingAngleBracket(text, open);
  if (close != std::string_view::npos && (close <= open || text[close] != '>')) return "bad matching bracket";
  std::string base;
  std::vector<std::string> arguments;
  const bool generic = splitBaseAndGenericArguments(text, base, arguments);
  if (!generic && !arguments.empty()) return "arguments without an argument list";

  // Simple names are tails of the name without arguments.
  const std::string_view view = simpleTypeNameView(text);
  if (view.find('<') != std::string_view::npos || view.find('.') != std::string_view::npos) return "bad simple name";
  const std::string simple = simpleTypeName(text);
  if (simple.find('.') != std::string::npos || simple.find('<') != std::string::npos) return "bad simple name";
  if (stripGenericArguments(text).find('<') != std::string::npos) return "arguments not stripped";

  // Rewriting with nothing to replace changes nothing.
  const std::vector<std::string> none;
  if (rewriteTypeNames(text, none, none) != text) return "rewriting without pairs changed the text";
  const std::vector<std::string> from = {"T"};
  const std::vector<std::string> to = {"Int"};
  (void)rewriteTypeNames(text, from, to);
  (void)substituteGenericParameters(text, from, to);
  (void)qualifiedBuiltinTypeName(text);
  (void)sameTypeName(text, simple);
  return {};
}

}  // namespace zolv::compiler::testing
