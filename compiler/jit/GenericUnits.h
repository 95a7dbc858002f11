// What the pipeline asks about generic method bundles and generated generic
// instances. Until generic specialisation builds bundles, no unit is a bundle
// and no generated instance needs its caller's Context; the pipeline asks
// here so that the answers change in one place when it does.
#pragma once

#include <filesystem>
#include <memory>

namespace zolv::compiler {

class Context;

// A generated generic method bundle source (its file stem marks it).
bool isGenericMethodBundleFile(const std::filesystem::path &source);
// Whether the bundle's cached object is missing specialisations or older
// than the bundle.
bool isGenericMethodBundleStale(const std::filesystem::path &source, const std::filesystem::path &objectPath);
// Whether a generated instance source must be compiled with the caller's
// Context (its type arguments name types only that Context knows).
bool genericInstanceNeedsCallerContext(const std::filesystem::path &instanceSource,
                                       const std::shared_ptr<Context> &context);

} // namespace zolv::compiler
