// Constructors called through their reflection descriptors
// (zolv.reflection.Constructor: fields "_declaringClass", "_index" into the
// type's constructor records, "_isAccessible"): the object allocated and its
// constructor run through the dynamic-invoke wrapper (arguments as a list)
// or the typed entry (arguments converted to the parameter types).
#pragma once

extern "C" {
// The new object, or null with a pending error. `arguments` is an argument
// container (an array or a list; null: none).
void *zolv_reflection_Constructor_invoke(void *constructor, void *arguments);
// `Type.constructors`: a descriptor per registered constructor of the type, in
// registration order (every one but a private one accessible).
void *__zolv_propget_zolv_Type_constructors(void *type);
}
