// Method targets: the symbol names under which natives of a method are bound
// (owner name and method name mapped to symbol bytes, operator methods named
// by their word) and the resolution of a registry method to a callable
// target, cached in the method record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::runtime {

struct ReflectedDispatch;
struct RuntimeMethodRecord;

// Letters and digits kept, every other byte '_'.
std::string symbolNamePart(std::string_view text);
// "operator" + text becomes "operator_" + the text's word; other names stay.
std::string methodSymbolPart(std::string_view methodName);
std::string operatorSymbolWord(std::string_view operatorText);
// The symbol names to try for a native method, in order, without repeats.
std::vector<std::string> nativeMethodSymbolCandidates(std::string_view invokeSymbol,
                                                      const std::vector<std::string> &ownerNames,
                                                      const RuntimeMethodRecord &method);
// The callable target of a registered method; the caller holds the registry
// lock (the record's cached target is written).
ReflectedDispatch resolveMethodDispatch(std::uint64_t typeIndex, std::uint64_t methodIndex);

} // namespace zolv::runtime
