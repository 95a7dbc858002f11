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
// The file key of a stem, a name that source text, type names and symbols can
// carry: a stem that is already a plain name (ASCII letters, digits and '_', not
// beginning with a digit nor with "_f_") is its own key; any other stem
// ("my-app", "02-shapes", "a b", "r\xc3\xa9sum\xc3\xa9") becomes "_f_" followed by its
// bytes, each byte other than an ASCII letter or digit written as '_' and two
// lower-case hex digits ("my-app" -> "_f_my_2dapp"). decodeFileKey gives the
// stem back (a text this encoding did not write is returned as it is).
std::string encodeFileKey(std::string_view stem);
std::string decodeFileKey(std::string_view key);
// The name under which a top-level type is registered: the stem's file key +
// "$" + name for a file-private type (without '$') whose stem differs from its
// name, else the name.
std::string combineGeneratedTypeName(const std::string &name, bool isFilePrivate, std::string_view pathText);

} // namespace zolv::compiler
