// The file keys that registered names of scripts' classes carry ("app" in
// "app$Shape"), as compile messages drop them: a message names a class as the
// program writes it. The set of keys is process-wide, filled by the class
// names the parser and the declaration scanners register, and guarded by a
// mutex of its own; keys are never removed.
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

void noteFileKey(std::string_view key);

// The text with every noted file key that stands before a '$' and after no
// other name byte removed together with its '$' ("Unknown member app$P.y" ->
// "Unknown member P.y"); any other '$' stays.
std::string withoutNotedFileKeys(std::string text);

} // namespace zolv::compiler
