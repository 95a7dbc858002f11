// Reflection query natives: one number or one text about the registry at a
// time, bound under "TypeLoader_" and "zolv_reflection_TypeLoader_" (one
// function per query, TypeLoaderQueries.def), the twelve method-annotation
// queries ending in "At" under the second prefix only, and the two generic
// argument queries as two functions each. Misses answer 0, -1 (constructor
// arities) or the empty text; texts are collected copies made under the lock.
#pragma once

#include <cstdint>

extern "C" {
// Each entry of the .def file expands to two declarations with the same result and parameter list.
// An entry (getX, std::int32_t, (const char *type)) gives TypeLoader_getX and
// zolv_reflection_TypeLoader_getX. The parameter list needs its own parentheses in the entry,
// since it is pasted straight after the name.
#define ZOLV_TYPE_LOADER_QUERY(name, result, parameters)                                                                \
  result TypeLoader_##name parameters;                                                                                 \
  result zolv_reflection_TypeLoader_##name parameters;
#include "runtime/core/reflection/TypeLoaderQueries.def"
#undef ZOLV_TYPE_LOADER_QUERY

// This pair and the next are written out by hand, so a changed signature has to be edited in both
// spellings; the macro above does not keep them in step.
std::int32_t TypeLoader_getTypeGenericArgumentCount(const char *type);
std::int32_t zolv_reflection_TypeLoader_getTypeGenericArgumentCount(const char *type);
// Indexes follow the order in which the arguments were registered, because registration appends
// each one to the end of the type's list.
const char *TypeLoader_getTypeGenericArgumentName(const char *type, std::int32_t index);
const char *zolv_reflection_TypeLoader_getTypeGenericArgumentName(const char *type, std::int32_t index);

// The method is chosen by number and not by name, so overloads sharing a name stay distinct. A
// result of 0 can mean a method without annotations as well as a miss.
std::int32_t zolv_reflection_TypeLoader_getMethodAnnotationCountAt(const char *type, std::int32_t method);
// The annotation number picks one entry of the method's list. Registration keeps repeated
// annotations, so two numbers may answer the same name.
const char *zolv_reflection_TypeLoader_getMethodAnnotationNameAt(const char *type, std::int32_t method,
                                                                 std::int32_t annotation);
std::int32_t zolv_reflection_TypeLoader_getMethodAnnotationArgumentCountAt(const char *type, std::int32_t method,
                                                                          std::int32_t annotation);
// Four keys lead to one argument: type, method, annotation, argument. The name, value and type of
// an argument are three separate calls that take the same four keys.
const char *zolv_reflection_TypeLoader_getMethodAnnotationArgumentNameAt(const char *type, std::int32_t method,
                                                                         std::int32_t annotation, std::int32_t argument);
// Registration stores a null value as empty text, so an empty answer does not prove that the
// argument is absent; the argument count tells the two apart.
const char *zolv_reflection_TypeLoader_getMethodAnnotationArgumentValueAt(const char *type, std::int32_t method,
                                                                          std::int32_t annotation,
                                                                          std::int32_t argument);
const char *zolv_reflection_TypeLoader_getMethodAnnotationArgumentTypeAt(const char *type, std::int32_t method,
                                                                         std::int32_t annotation, std::int32_t argument);
// The parameter number is an extra level between method and annotation. The queries from here on
// read the lists kept on a parameter, not those on the method itself.
std::int32_t zolv_reflection_TypeLoader_getMethodParameterAnnotationCountAt(const char *type, std::int32_t method,
                                                                           std::int32_t parameter);
const char *zolv_reflection_TypeLoader_getMethodParameterAnnotationNameAt(const char *type, std::int32_t method,
                                                                          std::int32_t parameter,
                                                                          std::int32_t annotation);
// C linkage allows no overloading, so a variant with other keys needs a name of its own, as the
// long names here have.
std::int32_t zolv_reflection_TypeLoader_getMethodParameterAnnotationArgumentCountAt(const char *type,
                                                                                   std::int32_t method,
                                                                                   std::int32_t parameter,
                                                                                   std::int32_t annotation);
const char *zolv_reflection_TypeLoader_getMethodParameterAnnotationArgumentNameAt(const char *type,
                                                                                  std::int32_t method,
                                                                                  std::int32_t parameter,
                                                                                  std::int32_t annotation,
                                                                                  std::int32_t argument);
// The argument number comes last and counts within one annotation, so it starts again from 0 for
// the next annotation of the same parameter.
const char *zolv_reflection_TypeLoader_getMethodParameterAnnotationArgumentValueAt(const char *type,
                                                                                   std::int32_t method,
                                                                                   std::int32_t parameter,
                                                                                   std::int32_t annotation,
                                                                                   std::int32_t argument);
const char *zolv_reflection_TypeLoader_getMethodParameterAnnotationArgumentTypeAt(const char *type,
                                                                                  std::int32_t method,
                                                                                  std::int32_t parameter,
                                                                                  std::int32_t annotation,
                                                                                  std::int32_t argument);
}
