// What the run-time eval and compile natives need besides the compiler:
// where the calling user code stands, the snippet's indentation made
// uniform, the unit names of snippets, the registry of functions that eval
// snippets produced, the call of an eval function wrapper, and the turning of
// failures into the pending error.
//
// Shared state: the eval function registry (function name -> function
// object), in collector-scanned memory that is never collected, under its
// own mutex (held for one insert or lookup). `evalUnitOrigins` and the
// call-site stack belong to the call frames (frames/CallFrames.h).
#pragma once

#include "runtime/core/frames/CallFrames.h"

#include <exception>
#include <string>

extern "C" {
// Stores the value in the calling thread's eval result slot (nothing reads it).
void Zolv_setEvalResult(void *value);
// Calls the function an eval function wrapper holds with the arguments (an
// array or list, or null); null with the pending error set on failure.
void *zolv_reflection_InvocationSupport_invokeEvalFunction(void *wrapper, void *arguments);
}

namespace zolv::runtime {

// Where the user code that called the current native stands: the top of the
// call-site stack, else the innermost frame whose path is a real user file
// (not empty, not "<...>", not an eval unit or eval support source, existing,
// weakly canonical); the empty record when there is none.
SourceLocation currentCallerLocation();

// The calling script's source file: the first passing frame (as above) that
// lies outside the standard library and its cache, else the first passing
// frame, else "".
std::string callingScriptPath();
// Whether every element of root equals the candidate's element at the same
// position (root name, root directory, file names).
bool pathStartsWithRoot(const std::string &candidate, const std::string &root);

// The snippet with the common leading spaces of its lines after the first
// removed; a first line ending in ':' keeps four of them for its block.
std::string normalizeSnippetIndentation(const std::string &text);

// "/tmp/" + prefix + "_" + lower-case hex of the 64-bit FNV-1a hash of
// prefix, '\n', path, '\n', line, '\n', source. Nothing is written there.
std::string evalUnitName(const std::string &prefix, const std::string &source, const SourceLocation &site);

// Records the site as the unit's origin when both the name and the site's
// path are not empty.
void recordEvalUnitCallSite(const std::string &unitName, const SourceLocation &site);

// The registry of eval functions.
void registerEvalFunction(const std::string &name, void *function);
// Null for a null or empty name and for an unknown one.
void *lookupEvalFunction(const char *name);

// Registers the function an eval result holds (its "_functionPointer" and
// that object's "_functionName"), when it names one.
void registerEvalResultFunction(void *value);

// A compiler message "Unknown function 'NAME'..." for a registered abstract
// type, as "cannot instantiate interface NAME (is abstract)" or "cannot
// instantiate abstract class NAME"; false when it is none.
bool abstractInstantiationMessage(const std::string &message, std::string &replacement);

// An Exception with the exception's text as the pending error (the first
// pending error wins), its trace captured afresh in every case.
void reportStdException(const std::exception &error);

} // namespace zolv::runtime
