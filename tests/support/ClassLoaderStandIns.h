// The class loader of test binaries and tools that do not run the real one,
// in two files, each an installed layer (ClassLoaderDoubleLayer.h). ClassLoaderStandIns.cpp holds what every such binary answers
// alike: no generic signatures, instances or variadic parameters, names as
// written, every package visible, nothing declared in the source unit; and
// the requests that need files, imports or symbol sources, answered or
// refused by the setting below. ClassLoaderNameStandIns.cpp adds the name
// answers of binaries that keep no class tables (names as written, no
// generic instances, every nominal type known, class sources by the same
// setting). Each binary answers ensureClassLoaded and instantiateTypeName
// with a layer of its own (CodegenDoubles.cpp, ParseOnlyStandIns.cpp; the context tests define
// the name answers from their tables too).
#pragma once

namespace zolv::compiler::testing {

enum class ClassLoaderRequests {
  // Every request throws "class loading is not available in this build"
  // (the default: a test that reaches one has left what it tests).
  Refused,
  // Nothing to preload, no source known for a class or symbol, sources
  // registered nowhere; an import names a package, recorded in the Context.
  Answered,
};

void setClassLoaderRequests(ClassLoaderRequests requests);

}  // namespace zolv::compiler::testing

namespace zolv::compiler::loaderstandins {

// Throws unless requests are answered.
void admitRequest();

}  // namespace zolv::compiler::loaderstandins
