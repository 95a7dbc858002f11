// ClassLoader: the class loader's static facade. It is declared with the
// interface it forwards to in compiler/context/ClassLoaderFacade.h, so that
// the type context below this folder can call it; the real implementation is
// SourceClassLoader (SourceClassLoader.h).
#pragma once

#include "compiler/context/ClassLoaderFacade.h"
