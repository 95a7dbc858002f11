// The file-private rule of top-level types, shared by the parser, the
// declaration scanners and the fingerprint: a top-level type declared without
// a visibility word whose name differs from the stem of its file is private to
// the file and registered as stem + "$" + name. Generated and pseudo sources
// are exempt.
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

// The stem of the path's file name (the text after the last '/', without its
// last extension; names of one or two dots and names whose only dot is the
// first character are their own stem). Empty for an empty path or a pseudo
// name beginning with '<', and when the stem is empty, begins with '<',
// holds "__T_" or "__GM_" or begins with "__zolv_" (generated sources).
std::string declaringFileStem(std::string_view pathText);
// Whether a top-level type is file-private: the explicitly-private flag when
// the declaration carried a visibility word, else whether the path has a
// declaring stem that differs from the name. False for an empty name.
bool declaredNameDiffers(std::string_view name, bool hasExplicitVisibility, bool isExplicitlyPrivate,
                         std::string_view pathText);
// The name under which a top-level type is registered: stem + "$" + name for a
// file-private type (without '$') whose stem differs from its name, else the name.
std::string combineGeneratedTypeName(const std::string &name, bool isFilePrivate, std::string_view pathText);

} // namespace zolv::compiler
