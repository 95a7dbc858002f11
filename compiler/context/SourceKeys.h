// The canonical source key of a path, from the source manager. Internal to
// the type context; kept apart so that the source layer's headers stay out of
// the Context's translation units.
#pragma once

#include <string>

namespace zolv::compiler {

// The source manager's canonical key of the path; empty for an empty path.
std::string canonicalSourceKeyOf(const std::string &path);

} // namespace zolv::compiler
