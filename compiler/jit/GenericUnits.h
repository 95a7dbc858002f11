// What the pipeline asks about generic method bundles (answered by the
// bundle files themselves) and generated generic instances (no generated
// instance needs its caller's Context yet); the pipeline asks here so that
// the answers change in one place.
#pragma once

#include <filesystem>
#include <memory>

namespace zolv::compiler {

class Context;

// A generated generic method bundle source (a valid bundle text).
bool isGenericMethodBundleFile(const std::filesystem::path &source);
// Whether the bundle's cached object is missing, older than the owner's or
// the caller's source, or lacks a specialisation the bundle declares.
bool isGenericMethodBundleStale(const std::filesystem::path &source, const std::filesystem::path &objectPath);
// Whether a generated instance source must be compiled with the caller's
// Context (its type arguments name types only that Context knows).
bool genericInstanceNeedsCallerContext(const std::filesystem::path &instanceSource,
                                       const std::shared_ptr<Context> &context);

} // namespace zolv::compiler
