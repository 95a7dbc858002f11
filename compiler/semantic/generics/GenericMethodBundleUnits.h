// A generic method bundle as a compilation unit of the compile pipeline: it
// is not parsed; every specialisation it declares is rebuilt from the
// owner's generic method declarations and registered as a generic method
// template of the bundle's module, whose code generation defines them under
// the declared symbols. Also the pipeline's question whether a bundle's
// cached object is out of date.
//
// The pipeline holds the bundle's GenericMethodCacheLock while it compiles
// the unit; everything here works on the compilation's own Context and the
// thread-local class-loader state.
#pragma once

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;

// "__zolv_generic_method_bundle_" + the stable hash of the path as given.
std::string genericMethodBundleModuleName(const std::string &path);

// Rebuilds the bundle's specialisations in the Context (a new root one when
// null) and registers one template per declared symbol under the module
// name; then the module's IR text. Throws std::runtime_error "Invalid generic
// method bundle source: " + path, "Stale generic method bundle caller source:
// " + caller, "Generic method bundle has no declared specialization: " +
// path, or "Generic method bundle could not materialize its declared
// specialization[s]: " + symbols; class-loader and code-generation failures
// propagate. The file is never changed.
std::string materializeGenericMethodBundles(const std::string &path, std::shared_ptr<Context> context);

// The bundle's object must be rebuilt: it is missing, or the owner's source
// or the caller unit was saved after it. False for a path that is no bundle.
bool isBundleObjectStale(const std::string &bundlePath, const std::string &objectPath);

}  // namespace zolv::compiler
