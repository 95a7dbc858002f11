// The widget tree walks and the input rules on widget objects of the test's
// own (fields set by name, a window record without a native window): label
// mnemonics and their markers, Tab order and its wrap, the point queries
// with edges, LightBoxes and open popups, the combo box list, splitter and
// spin box geometry, key codes and key names.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/gui/GuiInput.h"
#include "runtime/lib/gui/GuiWidgetTree.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/GuiFields.h"

namespace zolv::runtime::gui::windows {
namespace {

void *newWidget(const char *className, std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  void *widget = Zolv_allocObject(className);
  Zolv_setField_ptr(widget, "_parent", nullptr);
  Zolv_setField_i64(widget, "_x", x);
  Zolv_setField_i64(widget, "_y", y);
  Zolv_setField_i64(widget, "_width", width);
  Zolv_setField_i64(widget, "_height", height);
  Zolv_setField_i1(widget, "_isEnabled", 1);
  Zolv_setField_i1(widget, "_isVisible", 1);
  Zolv_setField_i1(widget, "_isManaged", 1);
  Zolv_setField_i1(widget, "_canFocus", 0);
  Zolv_setField_i1(widget, "_isTabStop", 0);
  Zolv_setField_i1(widget, "_hasFocus", 0);
  return widget;
}

void *newContainer(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                   std::initializer_list<void *> children) {
  void *container = newWidget("zolv.gui.windows.Container", x, y, width, height);
  void *list = zolv_collections_ArrayList_literal0();
  for (void *child : children) {
    zolv_collections_ArrayList_add(list, child);
    Zolv_setField_ptr(child, "_parent", container);
  }
  Zolv_setField_ptr(container, "_children", list);
  return container;
}

void *tabStop(std::int64_t x) {
  void *widget = newWidget("zolv.gui.windows.Widget", x, 0, 10, 10);
  Zolv_setField_i1(widget, "_canFocus", 1);
  Zolv_setField_i1(widget, "_isTabStop", 1);
  return widget;
}

void *newWindow(void *central) {
  void *window = Zolv_allocObject("zolv.gui.windows.Window");
  Zolv_setField_ptr(window, "_centralWidget", central);
  return window;
}

void *newLabel(const char *text, void *buddy) {
  void *label = newWidget("zolv.gui.windows.Label", 0, 0, 50, 20);
  Zolv_setField_ptr(label, "_text", newRuntimeString(std::string(text)));
  Zolv_setField_ptr(label, "_buddy", buddy);
  return label;
}

TEST(WidgetTree, MnemonicsAndTheirMarkers) {
  struct Case {
    const char *text;
    char mnemonic;
    const char *shown;
  };
  const Case cases[] = {
      {"Save &&As &Files", 'F', "Save &As Files"},
      {"&File", 'F', "File"},
      {"Fish && Chips", 0, "Fish & Chips"},
      {"Trailing &", 0, "Trailing "},
      {"&&", 0, "&"},
      {"&a&b", 'a', "ab"},
      {"", 0, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(labelMnemonic(c.text), c.mnemonic) << c.text;
    EXPECT_EQ(stripMnemonicMarkers(c.text), c.shown) << c.text;
  }

  // The key F (either case) finds the buddy of the label whose mnemonic is F;
  // A, after the doubled ampersand, finds none; a buddy that cannot take the
  // focus, or is disabled, does not count.
  void *box = tabStop(100);
  void *other = tabStop(200);
  void *root = newContainer(0, 0, 400, 300, {newLabel("Save &&As &Files", box), newLabel("&Open", other), box, other});
  EXPECT_EQ(findMnemonicBuddy(root, 'F'), box);
  EXPECT_EQ(findMnemonicBuddy(root, 'f'), box);
  EXPECT_EQ(findMnemonicBuddy(root, 'A'), nullptr);
  EXPECT_EQ(findMnemonicBuddy(root, 'O'), other);
  Zolv_setField_i1(other, "_isEnabled", 0);
  EXPECT_EQ(findMnemonicBuddy(root, 'O'), nullptr);
  Zolv_setField_i1(other, "_isEnabled", 1);
  Zolv_setField_i1(other, "_canFocus", 0);
  EXPECT_EQ(findMnemonicBuddy(root, 'O'), nullptr);
}

TEST(WidgetTree, TabOrderIsPreOrderAndWraps) {
  void *a = tabStop(0);
  void *b = tabStop(20);
  void *c = tabStop(40);
  void *d = tabStop(60);
  void *skipped = newWidget("zolv.gui.windows.Widget", 80, 0, 10, 10);
  Zolv_setField_i1(skipped, "_canFocus", 1);  // no tab stop
  void *disabledBox = newContainer(0, 20, 100, 20, {d});
  Zolv_setField_i1(disabledBox, "_isEnabled", 0);
  void *root = newContainer(0, 0, 400, 300, {a, newContainer(0, 0, 100, 20, {b, c}), skipped, disabledBox});
  void *window = newWindow(root);
  EXPECT_EQ(windowTabStops(window), (std::vector<void *>{a, b, c}));

  GuiWindowState state;
  state.window = window;
  const auto tab = [&](bool backwards) {
    const bool moved = moveFocusByTab(window, state, backwards);
    // The focus events go to methods these objects lack.
    clearPendingError();
    return moved;
  };
  // Tab without a focus takes the first stop, Shift+Tab the last; from the
  // last, Tab wraps to the first.
  EXPECT_TRUE(tab(false));
  EXPECT_EQ(state.focusedWidget, a);
  EXPECT_TRUE(nf::readBoolean<F::GuiHasFocus>(a));
  EXPECT_TRUE(tab(false));
  EXPECT_TRUE(tab(false));
  EXPECT_EQ(state.focusedWidget, c);
  EXPECT_TRUE(tab(false));
  EXPECT_EQ(state.focusedWidget, a);
  EXPECT_FALSE(nf::readBoolean<F::GuiHasFocus>(c));
  EXPECT_TRUE(tab(true));
  EXPECT_EQ(state.focusedWidget, c);
  state.focusedWidget = skipped;
  EXPECT_TRUE(tab(true));
  EXPECT_EQ(state.focusedWidget, c);

  // No stop at all: the focus goes.
  void *empty = newWindow(newContainer(0, 0, 100, 100, {}));
  GuiWindowState none;
  none.window = empty;
  none.focusedWidget = a;
  EXPECT_FALSE(moveFocusByTab(empty, none, false));
  clearPendingError();
  EXPECT_EQ(none.focusedWidget, nullptr);
}

TEST(WidgetTree, PointQueriesWithEdgesAndLightBoxes) {
  void *left = newWidget("zolv.gui.windows.Widget", 0, 0, 50, 50);
  void *right = newWidget("zolv.gui.windows.Widget", 50, 0, 50, 50);
  void *disabled = newWidget("zolv.gui.windows.Widget", 0, 100, 50, 50);
  Zolv_setField_i1(disabled, "_isEnabled", 0);
  // The overlay stands alone here (the test's objects know no subclasses);
  // a widget naming it as parent lies inside it.
  void *box = newWidget("zolv.gui.windows.LightBox", 200, 200, 100, 100);
  void *inside = newWidget("zolv.gui.windows.Widget", 210, 210, 20, 20);
  Zolv_setField_ptr(inside, "_parent", box);
  void *root = newContainer(0, 0, 400, 400, {left, right, disabled, box});
  Zolv_setField_ptr(box, "_parent", root);
  void *window = newWindow(root);

  // The shared edge x = 50 belongs to the later sibling; the right and
  // bottom edges count as inside.
  EXPECT_EQ(findWidgetAt(root, 50, 10), right);
  EXPECT_EQ(findWidgetAt(root, 49, 10), left);
  EXPECT_EQ(findWidgetAt(root, 100, 50), right);
  EXPECT_EQ(findWidgetAt(root, 101, 10), root);
  EXPECT_EQ(findWidgetAt(root, 401, 10), nullptr);
  // A disabled widget is still hit; delivery checks enabling.
  EXPECT_EQ(findWidgetAt(root, 10, 110), disabled);
  EXPECT_FALSE(isEnabledInTree(disabled));

  // A visible LightBox takes every point: outside it nothing is hit.
  EXPECT_EQ(findActiveLightBox(root), box);
  EXPECT_EQ(widgetAtPoint(window, 10, 10), nullptr);
  EXPECT_EQ(widgetAtPoint(window, 215, 215), box);
  GuiWindowState state;
  EXPECT_TRUE(isHiddenByLightBox(window, state, left));
  EXPECT_FALSE(isHiddenByLightBox(window, state, inside));
  EXPECT_FALSE(isHiddenByLightBox(window, state, root));
  // Hidden, the tree is hit as usual (the cached overlay is checked again).
  Zolv_setField_i1(box, "_isVisible", 0);
  EXPECT_EQ(widgetAtPoint(window, 10, 10), left);
  EXPECT_FALSE(isHiddenByLightBox(window, state, left));
  EXPECT_EQ(findWidgetAt(root, 215, 215), root);
  Zolv_setField_i1(box, "_isVisible", 1);
  Zolv_setField_i1(root, "_isEnabled", 0);
  EXPECT_EQ(findActiveLightBox(root), nullptr);
}

TEST(WidgetTree, ComboBoxListGeometry) {
  void *combo = newWidget("zolv.gui.windows.ComboBox", 10, 100, 120, 0);
  void *items = zolv_collections_ArrayList_literal0();
  for (int i = 0; i < 12; ++i) zolv_collections_ArrayList_add(items, newRuntimeString(std::string("item")));
  Zolv_setField_ptr(combo, "_items", items);
  Zolv_setField_i64(combo, "_maxVisibleItems", 0);
  Zolv_setField_i64(combo, "_popupItemHeight", 20);
  Zolv_setField_i64(combo, "_collapsedHeight", 0);
  Zolv_setField_i1(combo, "_isExpanded", 1);
  ComboBoxPopup popup;
  ASSERT_TRUE(comboBoxPopupArea(combo, popup));
  // 12 rows of at least 24 px, from 3 px below the collapsed height (40
  // when neither it nor the height is set).
  EXPECT_EQ(popup.visibleItems, 12);
  EXPECT_EQ(popup.itemHeight, 24);
  EXPECT_EQ(popup.top, 100 + 43);
  EXPECT_EQ(popup.bottom, 143 + 288);
  EXPECT_TRUE(comboBoxPopupContainsPoint(combo, 10, 143));
  EXPECT_TRUE(comboBoxPopupContainsPoint(combo, 129, 430));
  EXPECT_FALSE(comboBoxPopupContainsPoint(combo, 130, 200));
  EXPECT_FALSE(comboBoxPopupContainsPoint(combo, 50, 431));
  EXPECT_FALSE(comboBoxPopupContainsPoint(combo, 50, 142));
  Zolv_setField_i64(combo, "_maxVisibleItems", 5);
  Zolv_setField_i64(combo, "_height", 30);
  ASSERT_TRUE(comboBoxPopupArea(combo, popup));
  EXPECT_EQ(popup.visibleItems, 5);
  EXPECT_EQ(popup.top, 133);
  Zolv_setField_i1(combo, "_isExpanded", 0);
  EXPECT_FALSE(comboBoxPopupArea(combo, popup));
}

void *newSplitter(std::int64_t firstMinimum, std::int64_t secondMinimum) {
  void *splitter = newWidget("zolv.gui.windows.Splitter", 0, 0, 400, 100);
  Zolv_setField_ptr(splitter, "_orientation", newRuntimeString(std::string("horizontal")));
  Zolv_setField_i64(splitter, "_handleSize", 6);
  Zolv_setField_i64(splitter, "_ratioPermille", 500);
  Zolv_setField_i64(splitter, "_minimumFirstPaneSize", firstMinimum);
  Zolv_setField_i64(splitter, "_minimumSecondPaneSize", secondMinimum);
  Zolv_setField_ptr(splitter, "_first", newWidget("zolv.gui.windows.Widget", 0, 0, 1, 1));
  Zolv_setField_ptr(splitter, "_second", newWidget("zolv.gui.windows.Widget", 0, 0, 1, 1));
  return splitter;
}

TEST(WidgetTree, SplitterHandleGeometry) {
  void *splitter = newSplitter(100, 50);
  EXPECT_EQ(splitterHandlePosition(splitter), 197);
  EXPECT_FALSE(splitterHandleAt(splitter, 193, 50));
  EXPECT_TRUE(splitterHandleAt(splitter, 194, 50));
  EXPECT_TRUE(splitterHandleAt(splitter, 206, 50));
  EXPECT_FALSE(splitterHandleAt(splitter, 207, 50));
  EXPECT_FALSE(splitterHandleAt(splitter, 200, 100));  // the bottom edge is not the handle's
  // Minima that do not fit meet in the middle.
  EXPECT_EQ(splitterHandlePosition(newSplitter(300, 200)), 247);
  // An unmanaged pane has no handle to drag.
  Zolv_setField_i1(nf::readReference<F::GuiSecond>(splitter), "_isManaged", 0);
  EXPECT_FALSE(splitterHandleAt(splitter, 200, 50));
  // Stacked panes measure along y.
  void *stacked = newSplitter(0, 0);
  Zolv_setField_ptr(stacked, "_orientation", newRuntimeString(std::string("vertical")));
  EXPECT_TRUE(splitterIsVertical(stacked));
  EXPECT_EQ(splitterHandlePosition(stacked), 47);
  EXPECT_TRUE(splitterHandleAt(stacked, 10, 44));
  EXPECT_FALSE(splitterHandleAt(stacked, 10, 43));
}

TEST(WidgetTree, SpinBoxArrows) {
  struct Case {
    std::int64_t width;
    std::int32_t x;
    bool onArrow;
  };
  // 100 px wide: the arrows take the right 26 px; 40 px wide: the right 20.
  const Case cases[] = {{100, 73, false}, {100, 74, true}, {100, 99, true}, {100, 100, false},
                        {40, 19, false},  {40, 20, true},  {40, 39, true}};
  for (const Case &c : cases) {
    void *spin = newWidget("zolv.gui.windows.SpinBox", 0, 0, c.width, 30);
    std::int32_t step = 0;
    EXPECT_EQ(spinBoxArrowAt(spin, c.x, 5, step), c.onArrow) << c.width << " at " << c.x;
    if (c.onArrow) EXPECT_EQ(step, 1);
  }
  void *spin = newWidget("zolv.gui.windows.SpinBox", 0, 0, 100, 30);
  EXPECT_EQ(spinBoxArrowWidth(spin), 26);
  std::int32_t step = 0;
  ASSERT_TRUE(spinBoxArrowAt(spin, 90, 15, step));
  EXPECT_EQ(step, -1);
  ASSERT_TRUE(spinBoxArrowAt(spin, 90, 14, step));
  EXPECT_EQ(step, 1);
  EXPECT_FALSE(spinBoxArrowAt(newWidget("zolv.gui.windows.Widget", 0, 0, 100, 30), 90, 5, step));
}

TEST(GuiInput, KeyCodesAndNames) {
  struct Case {
    std::uint32_t keysym;
    const char *keyText;
    std::uint32_t code;
    const char *name;
  };
  const Case cases[] = {
      {0xFF08, "", 0x08, "Backspace"},
      {0xFF09, "", 0x09, "Tab"},
      {0xFE20, "", 0x09, "Tab"},  // Shift+Tab
      {0xFF8D, "", 0x0D, "Enter"},
      {0xFF1B, "", 0x1B, "Escape"},
      {' ', " ", 0x20, "Space"},
      {0xFF55, "", 0x21, "PageUp"},
      {0xFF54, "", 0x28, "Down"},
      {0xFFFF, "", 0x2E, "Delete"},
      {'a', "a", 'A', "a"},
      {'a', "A", 'A', "A"},
      {'a', "", 'A', "A"},  // Ctrl+A: a control character
      {'1', "!", '1', "!"},
      {'1', "", '1', "1"},
      {0xFFC2, "", 0x74, "116"},  // F5
      {0xFFD5, "", 0x87, "135"},  // F24
      {'.', ".", 0xBE, "."},      // not Delete
      {0xFFE1, "", 0x10, "16"},
      {0xE4, "\xC3\xA4", 0xE4, "\xC3\xA4"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(keyCodeOfKeysym(c.keysym), c.code) << c.keysym;
    EXPECT_EQ(keyName(keyCodeOfKeysym(c.keysym), c.keyText), c.name) << c.keysym;
  }
  EXPECT_TRUE(isCharacterKey("!", InputModifiers{false, false, true}));
  EXPECT_FALSE(isCharacterKey("a", InputModifiers{false, true, false}));
  EXPECT_FALSE(isCharacterKey("a", InputModifiers{true, false, false}));
  EXPECT_FALSE(isCharacterKey("", InputModifiers{}));
  EXPECT_FALSE(isCharacterKey("\x7F", InputModifiers{}));
  const InputModifiers held = modifiersOfState(1u | 4u | 8u);
  EXPECT_TRUE(held.shift && held.ctrl && held.alt);
  EXPECT_FALSE(modifiersOfState(16u).alt);  // Num Lock
}

} // namespace
} // namespace zolv::runtime::gui::windows
