// Errors inside generated instance sources, told in the program's terms: an
// instance source is its template's class block copied line for line with
// the type arguments put in, so a position in it is a position in the
// template. Where each instance was first asked for is kept, so that the error
// can also name the instantiation. Internal to the class loader and the
// compile pipeline.
#pragma once

#include "compiler/base/CompilerException.h"
#include "compiler/base/Token.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zolv::compiler {

// Records where source code (not a generated source) first asked for the
// instance. Process-wide, guarded by a mutex of its own; cheap when already
// recorded.
void noteGenericInstantiationSite(const std::string &instanceName, const TokenPtr &token);

// The frame description that names an instantiation ("while instantiating
// Pair<Int, String>"); frames that begin with it stand for the compile
// dependency they replace.
inline constexpr std::string_view instantiationFrameDescription = "while instantiating ";

// A place in a template's source.
struct TemplatePosition {
  std::string sourcePath;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// The line (from 1) of the class header of the template named baseName in
// its unit; 0 when the unit cannot be read or holds no such header. An
// instance source records it, so that its text, and with it the compiled
// instance, changes when the template's block moves in its file.
std::int32_t templateHeaderLine(const std::string &unitPath, const std::string &baseName);

// When path is a generated instance source and the place lies in its class
// block, fills position with the template's unit, line and column (moved to
// the same text on that line when the line was rewritten) and returns true.
// The sources read are kept per path, read again when either file changes;
// process-wide, guarded by a mutex of their own.
bool templatePositionOf(const std::string &path, std::int32_t line, std::int32_t column, const std::string &text,
                        TemplatePosition &position);

// Refuses the instance of base with the arguments, asked for at the token,
// when the unit of its template (templatePath) makes instances grow without
// end (endlesslyGrowingInstanceSites): asked for by code, when the class's
// block holds such a place; asked for by an instance, when the template's
// line at the token names base there. The TypeError "Generic instantiation
// nested too deeply: Pair<Pair<...>>" stands at that place in the unit, with
// the instantiation as a frame.
void refuseEndlesslyGrowingInstance(const TokenPtr &token, const std::string &templatePath, const std::string &base,
                                    const std::vector<std::string> &arguments);

// When the error's position lies in the generated instance source at
// instancePath, fills relocated with the same error at the template's line
// (the column moved to the same text on that line when the line was
// rewritten), the error's frames, then the instantiation frame at the first
// recorded site (without a position when none is known), and returns true.
// False, with relocated untouched, for any other error or path.
bool relocateGenericInstanceError(const CompilerException &error, const std::string &instancePath,
                                  CompilerException &relocated);

} // namespace zolv::compiler
