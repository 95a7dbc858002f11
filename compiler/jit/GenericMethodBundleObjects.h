// The generic method bundle units a compiled unit needs. Calls of generic
// methods are specialised into bundle units (generated sources whose objects
// define the specialised functions other units call by symbol); a bundle's
// object is complete when it defines the symbol of every specialisation the
// bundle declares. After the pipeline has published an ordinary unit, the
// bundles its object requires, and those that they require in turn, are
// compiled when their objects are missing, stale or incomplete.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zolv::compiler {

class Context;

// Walks breadth first from the unit's cached object through the bundle
// sources that each object requires (within one object in byte-wise order of
// the sources' paths; every bundle once) and compiles each bundle whose object
// is not complete: a forced, nested compilation into the unit's Context that
// does not run. Does nothing for an empty path or a null Context. Throws
// std::runtime_error "Incomplete generic method bundle object: " + bundle
// when a bundle's object still lacks a declared specialisation after it was
// compiled; an exception of a bundle's compilation ends the walk unchanged.
// The unit's own object is left as it is.
void compileGenericMethodBundlesOfUnit(const std::string &sourcePath, const std::shared_ptr<Context> &context);

// The bundle declares at least one specialisation, its cached object is
// current, and the object defines every declared symbol. invalidateFirst
// drops the artifact store's view of the object first, so the file is read as
// it is now.
bool isGenericMethodBundleObjectComplete(const std::string &bundleSourcePath, bool invalidateFirst);

// Tests: compiles one bundle into the given Context in place of the pipeline
// (an empty function restores it).
using BundleCompilation = std::function<void(const std::string &bundleSource, const std::shared_ptr<Context> &)>;
void setBundleCompilationForTesting(BundleCompilation compile);

} // namespace zolv::compiler
