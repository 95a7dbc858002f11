// Small steps shared by the type-relation queries (assignability, class
// facts, member lookup, overload resolution). Internal to the type context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;

namespace typerelations {

// ClassLoader::ensureClassLoaded with every failure but an allocation
// failure swallowed; nothing for an empty name, a generic parameter in scope
// or a loading-exempt built-in name. True when the loader reported the class.
bool loadClassQuietly(const Context &context, const std::string &typeName);
// Loads the root class zolv.Object, whose name loadClassQuietly leaves alone
// (every class extends it without naming it); false when it cannot be loaded.
bool loadRootObjectClass(const Context &context);

// The generic signature of a type as the context knows it: the declared
// generic parameter names of its template and the bound arguments (those
// written in the text, else the registered arguments of a generated
// instance). True when either list is non-empty.
bool genericSignature(const Context &context, const std::string &typeText, std::vector<std::string> &parameters,
                      std::vector<std::string> &arguments);

// The text is written with generic arguments, each of which names a type
// the context knows (not a generic parameter in scope, not an unknown name,
// not Object, which typing gives an element type it cannot tell).
bool hasOnlyKnownTypeArguments(const Context &context, const std::string &typeText);

// The text cut at its first '<' and then at its first "__T_".
std::string_view instanceBase(std::string_view text);

// The two names denote the same class: equal bases (instanceBase); two
// qualified names are compared whole; an unqualified name is qualified
// through the context first and matches by simple name only when it is
// declared in the qualified name's package.
bool sameClassName(const Context &context, std::string_view a, std::string_view b);

// The process-wide form of a type (file independent); empty when unusable.
std::string processTypeKey(const Context &context, std::string_view type);

// The owner spelling kept in a process-wide member or method entry, the
// same for every compiling file: the declaring owner's resolved key, or the
// caller's type qualified by its package when both name one class. An empty
// owner stays empty; an empty answer is not shared.
std::string sharedCacheOwnerName(const Context &context, const std::string &type, const std::string &owner);

// Per-thread count of recursive assignability questions that were cut
// because the same pair was already being answered. An answer computed
// while the count moved depends on the cut and may only be kept per file.
std::uint64_t &assignabilityCycleCuts();

} // namespace typerelations
} // namespace zolv::compiler
