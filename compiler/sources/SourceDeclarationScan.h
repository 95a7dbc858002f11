// The text path of a file's declaration metadata: its package, its import
// statements and its top-level types, read line by line without a parse.
#pragma once

#include "compiler/sources/SourceDeclarationMetadata.h"

#include <string_view>
#include <vector>

namespace zolv::compiler {

// Offers one declaration line to the record: true when it is a type header
// and an entry was appended (registered name and file-private flag by the
// file-private rule of the path).
bool recordTopLevelType(std::string_view pathText, SourceDeclarationMetadata &record, std::string_view line);

// Fills the package, imports and top-level types of the record from the
// lines. A misplaced or repeated package line leaves the package empty; an
// annotation declaration whose parameter list spans lines is joined first.
// Does not check the package against the directory.
void scanSourceDeclarationLines(std::string_view pathText, const std::vector<std::string_view> &lines,
                                SourceDeclarationMetadata &record);

} // namespace zolv::compiler
