// The GUI reads and writes the fields of its library objects (widgets,
// windows, painters, colours) only through their keys, the "Gui" rows of
// runtime/core/objects/NativeFields.def: `nf::readInt<F::GuiX>(widget)`.
#pragma once

#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime::gui {

namespace nf = zolv::runtime::native_fields;
using F = zolv::runtime::NativeField;

namespace windows {
namespace nf = zolv::runtime::native_fields;
using F = zolv::runtime::NativeField;
} // namespace windows

} // namespace zolv::runtime::gui
