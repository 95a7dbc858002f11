/*
 * Gives both interfaces their virtual destructors a single out-of-line definition.
 */
#include "driver/ModeServices.h"

namespace zolv {

ScriptCompilation::~ScriptCompilation() = default;
ModeServices::~ModeServices() = default;

} // namespace zolv
