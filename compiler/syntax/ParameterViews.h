// Column views of a parameter list: the parallel lists that registrations in
// the Context take (names, types, notnull flags, passing modes, default
// runs, variadic positions), the comparisons the class checks make between
// such columns, and the whole-word test for generic parameter names in a
// type text. Free functions; none changes its input or fails.
#pragma once

#include "compiler/context/ContextRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

struct FunctionParam;
struct GenericTypeParam;

// ---- Columns, in parameter order ----------------------------------------------------------
std::vector<std::string> parameterNames(const std::vector<FunctionParam> &parameters);
// The declared (resolved) types; empty for an untyped parameter.
std::vector<std::string> parameterTypeTexts(const std::vector<FunctionParam> &parameters);
std::vector<bool> parameterNotNullFlags(const std::vector<FunctionParam> &parameters);
// 0 by value, 1 out.
std::vector<char> parameterPassingModes(const std::vector<FunctionParam> &parameters);
// The default-value token runs; an empty run for a parameter without default.
DefaultValueRuns parameterDefaultTokens(const std::vector<FunctionParam> &parameters);
// Index of the first positional-variadic (resp. named-variadic) parameter; -1 when none.
std::int32_t firstVariadicIndex(const std::vector<FunctionParam> &parameters);
std::int32_t firstNamedVariadicIndex(const std::vector<FunctionParam> &parameters);
// Index of the last positional-variadic (resp. named-variadic) parameter; -1 when none.
std::int32_t lastVariadicIndex(const std::vector<FunctionParam> &parameters);
std::int32_t lastNamedVariadicIndex(const std::vector<FunctionParam> &parameters);

// All columns at once, as the registration calls take them; when several
// parameters carry a variadic marker, the first one gives the index.
ParameterShape projectParameters(const std::vector<FunctionParam> &parameters);

// ---- Comparisons ---------------------------------------------------------------------------
// Every bit set in required is set in flags at the same index (bits past the
// end of flags count as clear); true for an empty required list.
bool flagBitsContainAll(const std::vector<bool> &flags, const std::vector<bool> &required);
// The first count bytes are equal, bytes past the end of either list counting as 0.
bool flagBytesEqual(const std::vector<char> &first, const std::vector<char> &second, std::size_t count);

// ---- Generic parameter names ----------------------------------------------------------------
// Whether the type text names one of the generic parameters as a whole word
// (neither neighbour an ASCII letter, digit or '_'): List<T> and (T) -> Int
// mention T, Tree does not. Parameters with empty names are ignored.
bool mentionsGenericParameter(std::string_view typeText, const std::vector<GenericTypeParam> &parameters);

} // namespace zolv::compiler
