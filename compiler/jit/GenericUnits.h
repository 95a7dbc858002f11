// What the pipeline asks about generic method bundles (answered by the
// bundle files themselves) and generated generic instances (answered by
// their header directives and the caller's Context); the pipeline asks here
// so that the answers change in one place.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;

// A generated generic method bundle source (a valid bundle text).
bool isGenericMethodBundleFile(const std::filesystem::path &source);
// Whether the bundle's cached object is missing, older than the owner's or
// the caller's source, or lacks a specialisation the bundle declares.
bool isGenericMethodBundleStale(const std::filesystem::path &source, const std::filesystem::path &objectPath);
// Whether a generated instance source must be compiled or regenerated with
// the Context (or a copy of its declarations): the instance was asked for by
// another unit that is a real source (not a transient one), and one of its
// type arguments names a type the Context knows or that the Context's
// in-memory source declares at top level.
bool genericInstanceNeedsCallerContext(const std::filesystem::path &instanceSource,
                                       const std::shared_ptr<Context> &context);
// The non-empty values of the "# @zolv-generic-arg " lines of a generated
// source's header, in order; empty when it cannot be read.
std::vector<std::string> readGenericArgumentDirectives(const std::filesystem::path &source);
// A component of the type text (generated instance names never match) names
// a type the Context knows or its in-memory source declares, also by the
// part after the last '.'.
bool genericArgumentUsesContextType(const std::string &argument, const std::shared_ptr<Context> &context);
// Appends the component type names of a type text: Map<String, List<Foo>>[]
// gives Map, String, List, Foo.
void collectTypeNameComponents(const std::string &typeText, std::vector<std::string> &out);

} // namespace zolv::compiler
