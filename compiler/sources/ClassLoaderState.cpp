/*
 * Provides the class loader's per-thread block and process-wide maps, each built on first use, and
 * completes partial generic instance records without overwriting the parts already known.
 */
#include "compiler/sources/ClassLoaderState.h"

namespace zolv::compiler {

void mergeGenericInstanceInfo(GenericInstanceInfo &target, const GenericInstanceInfo &source) {
  if (target.base.empty()) target.base = source.base;
  if (target.params.empty()) target.params = source.params;
  if (target.args.empty()) target.args = source.args;
}

ClassLoaderThreadState &classLoaderState() {
  thread_local ClassLoaderThreadState state;
  return state;
}

SharedClassLoaderMaps &sharedClassLoaderMaps() {
  static SharedClassLoaderMaps maps;
  return maps;
}

} // namespace zolv::compiler
