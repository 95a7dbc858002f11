// The walks over a window's widget tree that input and painting need. The
// widgets are language objects known only by their fields and class names:
// "_parent", "_x", "_y", "_width", "_height" (client coordinates of the
// window, absolute), "_isEnabled", "_isVisible", "_canFocus", "_isTabStop",
// "_hasFocus", ...; a Container's "_children" list is painted first to last,
// so point queries visit it last to first and the searches for focus, tab
// stops, mnemonics and the default button visit a widget before its children
// (pre-order). Every query accepts null widgets and windows and then answers
// false or null.
//
// It also holds the geometry the native side reads from widget fields (the
// splitter handle, the spin box arrows, the open list of a combo box) and
// the calls of library methods by name, with their boxed arguments and the
// reading of their Boolean answers.
#pragma once

#include "runtime/lib/gui/GuiWindowState.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zolv::runtime::gui::windows {

// Class names tested by the walks.
namespace classes {
inline constexpr const char *Window = "zolv.gui.windows.Window";
inline constexpr const char *Container = "zolv.gui.windows.Container";
inline constexpr const char *LightBox = "zolv.gui.windows.LightBox";
inline constexpr const char *DockWorkspace = "zolv.gui.windows.DockWorkspace";
inline constexpr const char *TextBox = "zolv.gui.windows.TextBox";
inline constexpr const char *Label = "zolv.gui.windows.Label";
inline constexpr const char *ContextMenu = "zolv.gui.windows.ContextMenu";
inline constexpr const char *ComboBox = "zolv.gui.windows.ComboBox";
inline constexpr const char *DatePicker = "zolv.gui.windows.DatePicker";
inline constexpr const char *MainWindow = "zolv.gui.windows.MainWindow";
inline constexpr const char *MenuBar = "zolv.gui.windows.MenuBar";
inline constexpr const char *AbstractButton = "zolv.gui.windows.AbstractButton";
inline constexpr const char *SpinBox = "zolv.gui.windows.SpinBox";
inline constexpr const char *Slider = "zolv.gui.windows.Slider";
inline constexpr const char *Splitter = "zolv.gui.windows.Splitter";
} // namespace classes

// Fields are read and written through their keys (GuiFields.h), which take
// null objects (false, 0, null, the empty text).
bool isA(const void *object, const char *className);

// One boxed argument of a library call.
struct CallArgument {
  enum class Kind : std::uint8_t { Int, Boolean, Text, Object } kind;
  std::int64_t number = 0;
  const char *text = nullptr;
  void *object = nullptr;
};
inline CallArgument intArgument(std::int64_t value) { return {CallArgument::Kind::Int, value, nullptr, nullptr}; }
inline CallArgument boolArgument(bool value) { return {CallArgument::Kind::Boolean, value ? 1 : 0, nullptr, nullptr}; }
inline CallArgument textArgument(const std::string &value) {
  return {CallArgument::Kind::Text, 0, value.c_str(), nullptr};
}
inline CallArgument objectArgument(void *value) { return {CallArgument::Kind::Object, 0, nullptr, value}; }

// Invokes the library method with the arguments as one list (none: no list);
// an error it raises stays pending. The answer as the method returned it.
void *callMethod(void *target, const char *name, std::initializer_list<CallArgument> arguments = {});
// The answer read as a Boolean: null, or an object without a true "_value",
// is false.
bool answersTrue(void *answer);
// callMethod and answersTrue; false for a null target.
bool callForTruth(void *target, const char *name, std::initializer_list<CallArgument> arguments = {});

// --- Tree queries ---------------------------------------------------------

// The window's "_centralWidget", the root of its tree.
void *centralOf(const void *window);
// The "_menuBar" of a MainWindow when it is a MenuBar; else null.
void *menuBarOf(const void *window);

bool isEnabledInTree(const void *widget);
bool containsPoint(const void *widget, std::int32_t x, std::int32_t y);
// The topmost visible, enabled LightBox (the innermost among nested ones).
void *findActiveLightBox(void *root);
// An active LightBox covers the window and the widget is neither inside it
// nor on its chain of parents. Uses and refreshes the record's cache.
bool isHiddenByLightBox(void *window, GuiWindowState &state, void *widget);
void *findWidgetAt(void *root, std::int32_t x, std::int32_t y);
void *findPopupOwnerAt(void *root, std::int32_t x, std::int32_t y);
bool contextMenuContainsPoint(void *menu, std::int32_t x, std::int32_t y);
bool comboBoxPopupContainsPoint(void *box, std::int32_t x, std::int32_t y);
// The target of hover, moves, releases and the wheel.
void *widgetAtPoint(void *window, std::int32_t x, std::int32_t y);
// The target of a press, after closing the popups the press dismisses.
void *pressTargetAt(void *window, std::int32_t x, std::int32_t y);
// Closes the context menus not under the point and collapses the drop-downs
// other than `keep`; true when a context menu was closed.
bool closePopupsOutside(void *root, void *keep, std::int32_t x, std::int32_t y);
void closeMenuBarMenu(void *window, void *except);
void clearLabelSelections(void *root, void *except);
void *findDockWorkspaceAt(void *root, std::int32_t x, std::int32_t y);
void *findFocusedWidget(void *root);
void *findFirstEditableTextBox(void *root);
void *findDefaultButton(void *root);
// The mnemonic of a label text: the character after its first ampersand that
// is not doubled; 0 for none. The letter case is kept.
char labelMnemonic(const std::string &text);
void *findMnemonicBuddy(void *root, std::uint32_t key);
void collectTabStops(void *root, std::vector<void *> &out);
// The tab stops of the window's tree in Tab order.
std::vector<void *> windowTabStops(void *window);
bool moveFocusByTab(void *window, GuiWindowState &state, bool backwards);
// Moves the focus (null: none) with its events; a widget that cannot take
// the focus leaves the focus with no widget.
void setFocusedWidget(GuiWindowState &state, void *widget);
// Changes the hovered widget and asks for a full repaint; false when it was
// already the hovered one.
bool setHoveredWidget(GuiWindowState &state, void *widget);
void setHoveredWidgetQuietly(GuiWindowState &state, void *widget);

// --- Geometry of widgets that the native side drives ----------------------

bool splitterIsVertical(const void *splitter);
std::int32_t clampSplitterPosition(const void *splitter, std::int32_t position);
std::int32_t splitterHandlePosition(const void *splitter);
// The handle (grabbable 3 px beyond each side) is under the point.
bool splitterHandleAt(const void *widget, std::int32_t x, std::int32_t y);
bool dockResizeHandleAt(void *widget, std::int32_t x, std::int32_t y);
// The width of a spin box's arrow column.
std::int32_t spinBoxArrowWidth(const void *spinBox);
// The arrow under the point: step +1 in the upper half, -1 in the lower.
bool spinBoxArrowAt(const void *widget, std::int32_t x, std::int32_t y, std::int32_t &step);

// The open list of a ComboBox: its rows and their area.
struct ComboBoxPopup {
  std::int32_t visibleItems = 0;
  std::int32_t itemHeight = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;   // exclusive
  std::int32_t bottom = 0;  // exclusive
};
// false when the box is no enabled, expanded ComboBox with items.
bool comboBoxPopupArea(const void *box, ComboBoxPopup &popup);

} // namespace zolv::runtime::gui::windows
