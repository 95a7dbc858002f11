/*
 * Turns a message kind into its name by expanding the kinds table into one case per row, which
 * returns the row's kind as text.
 */
#include "runtime/lib/gui/GuiMessages.h"

namespace zolv::runtime::gui::windows {

const char *guiMessageKindName(GuiMessageKind kind) {
  switch (kind) {
  case GuiMessageKind::None: return "None";
#define ZOLV_GUI_MESSAGE(Kind, Number, Payload)                                                                   \
  case GuiMessageKind::Kind: return #Kind;
#include "runtime/lib/gui/GuiMessageKinds.def"
  }
  return "";
}

} // namespace zolv::runtime::gui::windows
