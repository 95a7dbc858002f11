// Type objects by name: the language's `Type` objects that type expressions,
// dynamic member access and the class-loader natives hand to scripts. Fields:
// "_name" (display simple name), "_fullName" (display full name, with a
// script class's own name), "_registeredName" (the full name with the file
// keys a script's classes are registered under), "_flags" (the registered
// flags, 0 when unknown) and "_superName".
#pragma once

#include <string>

extern "C" {
// The Type object of a type name; null only for a null name; raises nothing.
void *Zolv_typeByName(const char *name);
}

namespace zolv::runtime {

// The name the registry knows a Type object's type by, which the look-ups
// of its members and signatures read: "_registeredName", else "_fullName",
// else "_name" (a Type object made by name elsewhere fills only the two
// names); empty when none is set.
std::string typeObjectRegisteredName(const void *type);

// The Type object of a type named as a program writes it, for the look-ups by
// name that scripts make: Zolv_typeByName of the name, or of the type private
// to its file registered for it when none is registered under the name
// itself (a script's own classes). A name that types private to two files
// share raises ClassNotFoundException "Ambiguous plugin entry type '" + name
// + "'; use its fully qualified name" and gives null.
void *typeByWrittenName(const char *name);

} // namespace zolv::runtime
