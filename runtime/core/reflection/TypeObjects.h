// Type objects by name: the language's `Type` objects that type expressions,
// dynamic member access and the class-loader natives hand to scripts. Fields:
// "_name" (display simple name), "_fullName" (display full name), "_flags"
// (the registered flags, 0 when unknown) and "_superName".
#pragma once

extern "C" {
// The Type object of a type name; null only for a null name; raises nothing.
void *Zolv_typeByName(const char *name);
}
