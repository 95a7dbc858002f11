// What the class loader knows of generic instances: a registry per thread
// and a process-wide one of complete records, merged part by part (the first
// value of each part stays), and the name tests over instance names.
// ClassLoader::loadGenericInstanceInfo, genericInstanceArguments and
// genericInstanceBaseName are the public faces. Internal to the class loader.
#pragma once

#include "compiler/sources/ClassLoaderState.h"

#include <string>
#include <string_view>

namespace zolv::compiler {

// Not a built-in name; only ASCII letters, digits and '_'; a letter; no
// lower-case letter; and exactly one letter, or an '_' and no digit (T, T2, K_V).
bool isParameterLikeName(std::string_view name);
// The text applies generic arguments ("<").
bool hasGenericArguments(std::string_view typeText);
// A parameter-like name, or a generic text one of whose arguments mentions one.
bool mentionsParameterLikeName(std::string_view name);

// Merges the record into this thread's registry under the name and, when it
// is complete, into the process-wide one; again under package + "." + name.
void registerGenericInstanceInfo(const std::string &name, const GenericInstanceInfo &info,
                                 const std::string &package);
// Copies the process-wide record of the name into this thread's registry.
bool importSharedGenericInstanceInfo(const std::string &name);
// This thread's record of the name, or null.
const GenericInstanceInfo *findGenericInstanceInfo(std::string_view name);

} // namespace zolv::compiler
