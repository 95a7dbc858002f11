/*
 * Decides which widget a point, a key or the focus belongs to, and keeps the focus and hover marks
 * in step with that. A press enters at pressTargetAt, which asks widgetAtPoint, closes popups
 * elsewhere and asks again if a context menu closed. widgetAtPoint tries the active light box,
 * then open popups, the menu bar and the central tree. Searches by role share findPreOrder, and
 * sweeps over the whole tree share visitPreOrder. GuiWindowState and the widgets' own flags both
 * record focus and hover, so changes go through setFocusedWidget and the setHoveredWidget pair,
 * which write both sides.
 */
#include "runtime/lib/gui/GuiWidgetTree.h"

#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/gui/text/TextEditing.h"
#include "runtime/lib/gui/GuiFields.h"

#include <algorithm>
#include <string_view>

namespace zolv::runtime::gui::windows {

bool isA(const void *object, const char *className) {
  return object != nullptr && Zolv_isInstanceOf(object, className) != 0;
}

// Without arguments the method gets a null list, not an empty one. Numbers and Booleans are boxed
// here, while an object goes into the list as it is. Text is read through a bare pointer, so the
// string given to textArgument must live until this call has built the list; a null pointer
// becomes the empty text.
void *callMethod(void *target, const char *name, std::initializer_list<CallArgument> arguments) {
  if (target == nullptr) return nullptr;
  void *list = nullptr;
  if (arguments.size() != 0) {
    list = zolv_collections_ArrayList_literal0();
    for (const CallArgument &argument : arguments) {
      switch (argument.kind) {
      case CallArgument::Kind::Int: zolv_collections_ArrayList_add(list, Zolv_boxInt(argument.number)); break;
      case CallArgument::Kind::Boolean:
        zolv_collections_ArrayList_add(list, Zolv_boxBool(argument.number != 0 ? 1 : 0));
        break;
      case CallArgument::Kind::Text:
        zolv_collections_ArrayList_add(list, newRuntimeString(std::string_view(argument.text == nullptr ? "" : argument.text)));
        break;
      case CallArgument::Kind::Object: zolv_collections_ArrayList_add(list, argument.object); break;
      }
    }
  }
  return Zolv_invokeReflectedMethod(target, name, list);
}

bool answersTrue(void *answer) { return answer != nullptr && Zolv_getField_i1(answer, "_value") != 0; }

bool callForTruth(void *target, const char *name, std::initializer_list<CallArgument> arguments) {
  if (target == nullptr) return false;
  return answersTrue(callMethod(target, name, arguments));
}

namespace {

// Null for a widget that is no Container. With childCount answering 0 for null, the walks loop
// over leaves without a special case.
void *childrenOf(const void *widget) {
  return isA(widget, classes::Container) ? nf::readReference<F::GuiChildren>(widget) : nullptr;
}

std::int64_t childCount(void *children) {
  return children == nullptr ? 0 : zolv_collections_ArrayList_size(children);
}

// Checks neither the list nor the index: callers stay within 0 to childCount - 1, which also rules
// out a null list.
void *childAt(void *children, std::int64_t index) {
  return zolv_collections_ArrayList_operator_index(children, index);
}

// The point walks drop such a box with its whole subtree. Only light boxes are tested, so this
// says nothing about other invisible widgets.
bool isHiddenLightBox(const void *widget) {
  return isA(widget, classes::LightBox) && !nf::readBoolean<F::GuiIsVisible>(widget);
}

// Strict: the climb starts at the parent, so a widget is not its own ancestor and callers compare
// for equality themselves.
bool isAncestorOf(const void *ancestor, const void *widget) {
  for (const void *w = widget == nullptr ? nullptr : nf::readReference<F::GuiParent>(widget); w != nullptr;
       w = nf::readReference<F::GuiParent>(w)) {
    if (w == ancestor) return true;
  }
  return false;
}

// Pre-order: the first widget (itself, then its children first to last) the
// test accepts.
template <typename Test> void *findPreOrder(void *root, const Test &test) {
  if (root == nullptr) return nullptr;
  if (test(root)) return root;
  void *children = childrenOf(root);
  // The count is read once, so a test must not add or remove children. Work that may change the
  // tree belongs in visitPreOrder.
  const std::int64_t count = childCount(children);
  for (std::int64_t i = 0; i < count; ++i) {
    if (void *found = findPreOrder(childAt(children, i), test)) return found;
  }
  return nullptr;
}

template <typename Visit> void visitPreOrder(void *root, const Visit &visit) {
  if (root == nullptr) return;
  visit(root);
  // Read after the visit, so the walk goes down into the children the widget has once its visit is
  // done.
  void *children = childrenOf(root);
  // The list may change under a visit (a closed menu removes itself).
  for (std::int64_t i = 0; i < childCount(children); ++i) visitPreOrder(childAt(children, i), visit);
}

} // namespace

void *centralOf(const void *window) { return nf::readReference<F::GuiCentralWidget>(window); }

// Both the window and the field's value are tested, so callers may call MenuBar methods on the
// answer.
void *menuBarOf(const void *window) {
  if (!isA(window, classes::MainWindow)) return nullptr;
  void *bar = nf::readReference<F::GuiMenuBar>(window);
  return isA(bar, classes::MenuBar) ? bar : nullptr;
}

// Climbs from the widget to the top of its parent chain; one disabled ancestor is enough to
// disable everything below it.
bool isEnabledInTree(const void *widget) {
  if (widget == nullptr) return false;
  for (const void *w = widget; w != nullptr; w = nf::readReference<F::GuiParent>(w)) {
    if (!nf::readBoolean<F::GuiIsEnabled>(w)) return false;
  }
  return true;
}

// Both edges count: with left 10 and width 20, x from 10 to 30 is inside. Neighbours that touch
// therefore share an edge, and the walk from last to first gives it to the later child. A widget
// without width or height contains no point, not even its corner.
bool containsPoint(const void *widget, std::int32_t x, std::int32_t y) {
  if (widget == nullptr) return false;
  const std::int64_t left = nf::readInt<F::GuiX>(widget);
  const std::int64_t top = nf::readInt<F::GuiY>(widget);
  const std::int64_t width = nf::readInt<F::GuiWidth>(widget);
  const std::int64_t height = nf::readInt<F::GuiHeight>(widget);
  return width > 0 && height > 0 && left <= x && x <= left + width && top <= y && y <= top + height;
}

// Children are searched before the root and last before first, so a nested box wins over the one
// around it and a later sibling over an earlier one.
void *findActiveLightBox(void *root) {
  if (root == nullptr) return nullptr;
  void *children = childrenOf(root);
  for (std::int64_t i = childCount(children) - 1; i >= 0; --i) {
    if (void *found = findActiveLightBox(childAt(children, i))) return found;
  }
  if (isA(root, classes::LightBox) && nf::readBoolean<F::GuiIsVisible>(root) && isEnabledInTree(root)) return root;
  return nullptr;
}

bool isHiddenByLightBox(void *window, GuiWindowState &state, void *widget) {
  void *overlay = nullptr;
  bool recompute = !state.activeLightBoxValid;
  if (state.activeLightBoxValid) {
    overlay = state.activeLightBox;
    // A cached null is taken as "no light box" with no new search. Whatever makes a light box
    // appear must clear activeLightBoxValid, or this keeps answering false.
    if (overlay == nullptr) return false;
    // A cached box is checked again at each call, because it can be hidden or disabled without the
    // cache being cleared.
    if (!nf::readBoolean<F::GuiIsVisible>(overlay) || !isEnabledInTree(overlay)) recompute = true;
  }
  if (recompute) {
    overlay = findActiveLightBox(centralOf(window));
    state.activeLightBox = overlay;
    state.activeLightBoxValid = true;
  }
  // The null test for the widget comes after the refresh, so even a call with no widget brings the
  // cache up to date.
  if (overlay == nullptr || widget == nullptr) return false;
  if (overlay == widget || isAncestorOf(overlay, widget)) return false;
  if (isAncestorOf(widget, overlay)) return false;
  return true;
}

// Children are tried only when the parent contains the point, so a part of a child that sticks out
// of its parent is not hit. When no child takes the point, the parent itself is the answer.
void *findWidgetAt(void *root, std::int32_t x, std::int32_t y) {
  if (root == nullptr || isHiddenLightBox(root) || !containsPoint(root, x, y)) return nullptr;
  // Handles are tested before the children because their grab area reaches over the neighbouring
  // panes; a pane would otherwise take the press meant for the handle.
  if (splitterHandleAt(root, x, y) || dockResizeHandleAt(root, x, y)) return root;
  if (!isA(root, classes::Container)) return root;
  void *children = nf::readReference<F::GuiChildren>(root);
  for (std::int64_t i = childCount(children) - 1; i >= 0; --i) {
    if (void *found = findWidgetAt(childAt(children, i), x, y)) return found;
  }
  return root;
}

bool contextMenuContainsPoint(void *menu, std::int32_t x, std::int32_t y) {
  return isA(menu, classes::ContextMenu) && isEnabledInTree(menu) && nf::readBoolean<F::GuiIsVisible>(menu) &&
         callForTruth(menu, "popupContainsPoint", {intArgument(x), intArgument(y)});
}

// Writes `popup` only when it answers true. Example: y 100, collapsed height 32, 20 items, at most
// 8 visible and a row height of 20 give rows of 24, top 100 + 32 + 3 = 135 and bottom 135 + 8 * 24
// = 327.
bool comboBoxPopupArea(const void *box, ComboBoxPopup &popup) {
  if (!isA(box, classes::ComboBox) || !isEnabledInTree(box) || !nf::readBoolean<F::GuiIsExpanded>(box)) return false;
  void *items = nf::readReference<F::GuiItems>(box);
  if (items == nullptr) return false;
  const auto count = static_cast<std::int32_t>(zolv_collections_ArrayList_size(items));
  const std::int32_t most = static_cast<std::int32_t>(nf::readInt<F::GuiMaxVisibleItems>(box));
  // A maximum of 0 or less means no limit: all items are shown.
  const std::int32_t visible = most > 0 ? std::min(most, count) : count;
  if (visible <= 0) return false;
  const std::int32_t itemHeight = std::max(static_cast<std::int32_t>(nf::readInt<F::GuiPopupItemHeight>(box)), 24);
  const std::int32_t collapsedField = static_cast<std::int32_t>(nf::readInt<F::GuiCollapsedHeight>(box));
  const std::int32_t height = static_cast<std::int32_t>(nf::readInt<F::GuiHeight>(box));
  // The list hangs below the collapsed box. Without a collapsed height the current height serves,
  // and without that 40.
  const std::int32_t collapsed = collapsedField > 0 ? collapsedField : height > 0 ? height : 40;
  popup.visibleItems = visible;
  popup.itemHeight = itemHeight;
  popup.left = static_cast<std::int32_t>(nf::readInt<F::GuiX>(box));
  popup.right = popup.left + static_cast<std::int32_t>(nf::readInt<F::GuiWidth>(box));
  popup.top = static_cast<std::int32_t>(nf::readInt<F::GuiY>(box)) + collapsed + 3;
  popup.bottom = popup.top + visible * itemHeight;
  return true;
}

bool comboBoxPopupContainsPoint(void *box, std::int32_t x, std::int32_t y) {
  ComboBoxPopup popup;
  if (!comboBoxPopupArea(box, popup)) return false;
  return x >= popup.left && x < popup.right && y >= popup.top && y < popup.bottom;
}

// Unlike findWidgetAt, this does not ask whether the point is inside a widget before going down: a
// popup lies outside its owner's rectangle, and often outside the parent's too.
void *findPopupOwnerAt(void *root, std::int32_t x, std::int32_t y) {
  if (root == nullptr || isHiddenLightBox(root)) return nullptr;
  void *children = childrenOf(root);
  for (std::int64_t i = childCount(children) - 1; i >= 0; --i) {
    if (void *found = findPopupOwnerAt(childAt(children, i), x, y)) return found;
  }
  if (contextMenuContainsPoint(root, x, y) || comboBoxPopupContainsPoint(root, x, y)) return root;
  if (isA(root, classes::DatePicker) && isEnabledInTree(root) && nf::readBoolean<F::GuiIsExpanded>(root) &&
      callForTruth(root, "popupContainsPoint", {intArgument(x), intArgument(y)}))
    return root;
  return nullptr;
}

void *widgetAtPoint(void *window, std::int32_t x, std::int32_t y) {
  if (window == nullptr) return nullptr;
  void *central = centralOf(window);
  // An active light box is modal for the pointer: a point that misses it yields null, and neither
  // the menu bar nor the rest of the tree is asked.
  if (void *lightBox = findActiveLightBox(central)) {
    if (void *owner = findPopupOwnerAt(lightBox, x, y)) return owner;
    return findWidgetAt(lightBox, x, y);
  }
  if (void *owner = findPopupOwnerAt(central, x, y)) return owner;
  if (isA(window, classes::MainWindow)) {
    // Read directly instead of through menuBarOf, so that a widget of another class in this field
    // can still be hit; only the popup question needs a real MenuBar. A null bar passes through
    // both tests.
    void *bar = nf::readReference<F::GuiMenuBar>(window);
    if (isA(bar, classes::MenuBar) && callForTruth(bar, "popupContainsPoint", {intArgument(x), intArgument(y)}))
      return bar;
    if (void *hit = findWidgetAt(bar, x, y)) return hit;
  }
  return findWidgetAt(central, x, y);
}

// `keep` protects only combo boxes and date pickers. For a context menu the point alone decides,
// even if the menu is `keep`.
bool closePopupsOutside(void *root, void *keep, std::int32_t x, std::int32_t y) {
  bool closedMenu = false;
  visitPreOrder(root, [&](void *widget) {
    if (isA(widget, classes::ContextMenu)) {
      if (nf::readBoolean<F::GuiIsVisible>(widget) && !contextMenuContainsPoint(widget, x, y)) {
        (void)callMethod(widget, "close");
        // Only this is reported. A collapsed drop-down does not make pressTargetAt look again.
        closedMenu = true;
      }
    } else if ((isA(widget, classes::ComboBox) || isA(widget, classes::DatePicker)) && widget != keep &&
               nf::readBoolean<F::GuiIsExpanded>(widget)) {
      (void)callMethod(widget, "collapse");
    }
  });
  return closedMenu;
}

void *pressTargetAt(void *window, std::int32_t x, std::int32_t y) {
  void *target = widgetAtPoint(window, x, y);
  // A press on a combo box or date picker, or in its open list, must not collapse that same
  // widget; its own press handling still has to see it expanded.
  void *keep = isA(target, classes::ComboBox) || isA(target, classes::DatePicker) ? target : nullptr;
  // A closed context menu can leave the tree, so the target found before may be that menu; the
  // second lookup finds what is there now.
  if (closePopupsOutside(centralOf(window), keep, x, y)) return widgetAtPoint(window, x, y);
  return target;
}

// Passing the bar itself as `except` leaves its menu open; any other value, null included, closes
// it.
void closeMenuBarMenu(void *window, void *except) {
  void *bar = menuBarOf(window);
  if (bar != nullptr && bar != except) (void)callMethod(bar, "closeOpenMenu");
}

// Changes only the flags and asks for no repaint, which is left to the caller.
void clearLabelSelections(void *root, void *except) {
  visitPreOrder(root, [except](void *widget) {
    if (widget != except && isA(widget, classes::Label)) nf::writeBoolean<F::GuiIsTextSelected>(widget, 0);
  });
}

// Answers the innermost workspace. Plain widgets under the point give null, and the search falls
// back through their parents until one is a DockWorkspace.
void *findDockWorkspaceAt(void *root, std::int32_t x, std::int32_t y) {
  if (root == nullptr || isHiddenLightBox(root) || !containsPoint(root, x, y)) return nullptr;
  void *children = childrenOf(root);
  for (std::int64_t i = childCount(children) - 1; i >= 0; --i) {
    if (void *found = findDockWorkspaceAt(childAt(children, i), x, y)) return found;
  }
  return isA(root, classes::DockWorkspace) ? root : nullptr;
}

// Goes by the widgets' own flags, not by the window record. A focus flag left on a widget that is
// disabled or cannot take the focus is passed over and the search goes on.
void *findFocusedWidget(void *root) {
  return findPreOrder(root, [](void *w) {
    return nf::readBoolean<F::GuiHasFocus>(w) && nf::readBoolean<F::GuiCanFocus>(w) && isEnabledInTree(w);
  });
}

void *findFirstEditableTextBox(void *root) {
  return findPreOrder(root, [](void *w) {
    return isA(w, classes::TextBox) && nf::readBoolean<F::GuiCanFocus>(w) && isTextEditable(w);
  });
}

void *findDefaultButton(void *root) {
  return findPreOrder(root, [](void *w) {
    return isA(w, classes::AbstractButton) && nf::readBoolean<F::GuiIsDefaultButton>(w) && isEnabledInTree(w);
  });
}

// Works byte by byte. In "A&&B&C" the pair at 1 and 2 is skipped as one, and the ampersand at 4
// yields 'C'. A lone ampersand at the end yields 0.
char labelMnemonic(const std::string &text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (i + 1 >= text.size()) return 0;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1];
  }
  return 0;
}

void *findMnemonicBuddy(void *root, std::uint32_t key) {
  // Folds only A to Z, so 'F' matches 'f'; other bytes must be equal.
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  const unsigned char wanted = lower(static_cast<unsigned char>(key & 0xFF));
  if (wanted == 0) return nullptr;
  void *buddy = nullptr;
  (void)findPreOrder(root, [&](void *w) {
    if (!isA(w, classes::Label)) return false;
    const char mnemonic = labelMnemonic(nf::readText<F::GuiText>(w));
    if (mnemonic == 0 || lower(static_cast<unsigned char>(mnemonic)) != wanted) return false;
    void *candidate = nf::readReference<F::GuiBuddy>(w);
    // A label whose buddy cannot take the focus does not end the search, so a later label with the
    // same letter still gets its chance.
    if (candidate == nullptr || !nf::readBoolean<F::GuiCanFocus>(candidate) || !isEnabledInTree(candidate)) return false;
    // findPreOrder returns the label that matched, so the buddy is carried out through this
    // capture.
    buddy = candidate;
    return true;
  });
  return buddy;
}

// The order is simply the pre-order of the tree: moving a widget among its siblings changes its
// place in the Tab sequence.
void collectTabStops(void *root, std::vector<void *> &out) {
  visitPreOrder(root, [&out](void *w) {
    if (nf::readBoolean<F::GuiCanFocus>(w) && nf::readBoolean<F::GuiIsTabStop>(w) && isEnabledInTree(w)) out.push_back(w);
  });
}

std::vector<void *> windowTabStops(void *window) {
  std::vector<void *> stops;
  collectTabStops(centralOf(window), stops);
  return stops;
}

// The stops are gathered anew at each call, so widgets added, removed or disabled since the last
// Tab are taken into account.
bool moveFocusByTab(void *window, GuiWindowState &state, bool backwards) {
  const std::vector<void *> stops = windowTabStops(window);
  if (stops.empty()) {
    setFocusedWidget(state, nullptr);
    closeMenuBarMenu(window, nullptr);
    return false;
  }
  const std::size_t n = stops.size();
  const auto found = std::find(stops.begin(), stops.end(), state.focusedWidget);
  std::size_t next = 0;
  if (found != stops.end()) {
    const auto i = static_cast<std::size_t>(found - stops.begin());
    // Wraps at both ends. With 3 stops, going back from 0 gives (0 + 3 - 1) % 3 = 2; adding n
    // first keeps the unsigned value from running below zero.
    next = backwards ? (i + n - 1) % n : (i + 1) % n;
  } else {
    // With no focus, or with the focus on a widget that is no stop, Tab starts at the first stop
    // and backwards at the last.
    next = backwards ? n - 1 : 0;
  }
  setFocusedWidget(state, stops[next]);
  closeMenuBarMenu(window, nullptr);
  return true;
}

void setFocusedWidget(GuiWindowState &state, void *widget) {
  if (widget != nullptr && (!nf::readBoolean<F::GuiCanFocus>(widget) || !isEnabledInTree(widget))) widget = nullptr;
  void *old = state.focusedWidget;
  // Focusing the focused widget again sends no events and commits no edit.
  if (widget == old) return;
  if (old != nullptr) {
    // Runs while the spin box still has its focus flag and is still the record's focused widget.
    if (isA(old, classes::SpinBox)) (void)callMethod(old, "commitEdit");
    nf::writeBoolean<F::GuiHasFocus>(old, 0);
  }
  if (widget != nullptr) nf::writeBoolean<F::GuiHasFocus>(widget, 1);
  // Both flags and the record are settled before either event goes out, so a handler that looks at
  // the focus sees the new state.
  state.focusedWidget = widget;
  if (old != nullptr) (void)callMethod(old, "emitFocusLost", {objectArgument(widget)});
  if (widget != nullptr) (void)callMethod(widget, "emitFocusGained", {objectArgument(old)});
}

// Keeps three places in step: the widgets' flags, the record and, when there is one, the Window's
// own field. It asks for no repaint, so the caller must see to that.
void setHoveredWidgetQuietly(GuiWindowState &state, void *widget) {
  if (widget == state.hoveredWidget) return;
  if (state.hoveredWidget != nullptr) nf::writeBoolean<F::GuiIsHovered>(state.hoveredWidget, 0);
  state.hoveredWidget = widget;
  if (state.window != nullptr) nf::writeReference<F::GuiHoveredWidget>(state.window, widget);
  if (widget != nullptr) nf::writeBoolean<F::GuiIsHovered>(widget, 1);
}

bool setHoveredWidget(GuiWindowState &state, void *widget) {
  // Pointer moves within one widget end here and cost no repaint.
  if (widget == state.hoveredWidget) return false;
  setHoveredWidgetQuietly(state, widget);
  requestFullRepaint(state);
  return true;
}

// "vertical" means that the panes are stacked and the handle moves along y. Any other text counts
// as horizontal.
bool splitterIsVertical(const void *splitter) {
  return isA(splitter, classes::Splitter) && nf::readText<F::GuiOrientation>(splitter) == "vertical";
}

namespace {

// The splitter measured along the direction its handle moves, so that the position arithmetic is
// written once for both orientations. `start` is a client coordinate, not 0.
struct SplitterAxis {
  std::int32_t start = 0;
  std::int32_t size = 0;
  std::int32_t handle = 0;
};

SplitterAxis splitterAxis(const void *splitter) {
  const bool vertical = splitterIsVertical(splitter);
  return {static_cast<std::int32_t>(vertical ? nf::readInt<F::GuiY>(splitter) : nf::readInt<F::GuiX>(splitter)),
          static_cast<std::int32_t>(vertical ? nf::readInt<F::GuiHeight>(splitter) : nf::readInt<F::GuiWidth>(splitter)),
          static_cast<std::int32_t>(nf::readInt<F::GuiHandleSize>(splitter))};
}

} // namespace

// Example: start 100, size 400, handle 6 and minimums 50 and 80 allow 150 to 414, so 500 becomes
// 414.
std::int32_t clampSplitterPosition(const void *splitter, std::int32_t position) {
  const SplitterAxis axis = splitterAxis(splitter);
  std::int32_t lo = axis.start + static_cast<std::int32_t>(nf::readInt<F::GuiMinimumFirstPaneSize>(splitter));
  std::int32_t hi = axis.start + axis.size - static_cast<std::int32_t>(nf::readInt<F::GuiMinimumSecondPaneSize>(splitter)) - axis.handle;
  // The minimums do not both fit. The range shrinks to its midpoint, sharing the shortage: start
  // 0, size 100, handle 6 and minimums 80 and 60 give lo 80 and hi 34, hence 57 for every
  // position.
  if (hi < lo) {
    lo = lo + (hi - lo) / 2;
    hi = lo;
  }
  return std::max(lo, std::min(position, hi));
}

std::int32_t splitterHandlePosition(const void *splitter) {
  if (!isA(splitter, classes::Splitter)) return 0;
  const SplitterAxis axis = splitterAxis(splitter);
  const std::int32_t ratio = static_cast<std::int32_t>(nf::readInt<F::GuiRatioPermille>(splitter));
  // The ratio is in thousandths of the room left beside the handle: start 100, size 406, handle 6
  // and ratio 250 give 100 + 400 * 250 / 1000 = 200. A splitter smaller than its handle counts as
  // having no room.
  const std::int32_t position = axis.start + std::max(axis.size - axis.handle, 0) * ratio / 1000;
  return clampSplitterPosition(splitter, position);
}

bool splitterHandleAt(const void *widget, std::int32_t x, std::int32_t y) {
  if (!isA(widget, classes::Splitter)) return false;
  void *first = nf::readReference<F::GuiFirst>(widget);
  void *second = nf::readReference<F::GuiSecond>(widget);
  // A handle exists only between two managed panes; with one missing, the area belongs to the
  // remaining pane.
  if (first == nullptr || second == nullptr || !nf::readBoolean<F::GuiIsManaged>(first) || !nf::readBoolean<F::GuiIsManaged>(second))
    return false;
  const std::int32_t position = splitterHandlePosition(widget);
  const std::int32_t handle = static_cast<std::int32_t>(nf::readInt<F::GuiHandleSize>(widget));
  const std::int32_t left = static_cast<std::int32_t>(nf::readInt<F::GuiX>(widget));
  const std::int32_t top = static_cast<std::int32_t>(nf::readInt<F::GuiY>(widget));
  // With position 200 and handle 6, the grab range along the axis is 197 to 209, both included.
  // Across it, the far edge is excluded.
  if (splitterIsVertical(widget))
    return position - 3 <= y && y <= position + handle + 3 && left <= x && x < left + static_cast<std::int32_t>(nf::readInt<F::GuiWidth>(widget));
  return position - 3 <= x && x <= position + handle + 3 && top <= y && y < top + static_cast<std::int32_t>(nf::readInt<F::GuiHeight>(widget));
}

bool dockResizeHandleAt(void *widget, std::int32_t x, std::int32_t y) {
  return isA(widget, classes::DockWorkspace) &&
         callForTruth(widget, "isResizeHandleAt", {intArgument(x), intArgument(y)});
}

// Half the box, but from 1 to 26: width 30 gives 15 and width 80 gives 26.
std::int32_t spinBoxArrowWidth(const void *spinBox) {
  return std::min(std::max(static_cast<std::int32_t>(nf::readInt<F::GuiWidth>(spinBox)) / 2, 1), 26);
}

// Sets `step` only when it answers true. Just x is tested against the column, while y merely picks
// the half, so the point should already be known to lie in the box.
bool spinBoxArrowAt(const void *widget, std::int32_t x, std::int32_t y, std::int32_t &step) {
  if (!isA(widget, classes::SpinBox)) return false;
  const std::int32_t width = static_cast<std::int32_t>(nf::readInt<F::GuiWidth>(widget));
  const std::int32_t height = static_cast<std::int32_t>(nf::readInt<F::GuiHeight>(widget));
  if (width <= 0 || height <= 0) return false;
  const std::int32_t right = static_cast<std::int32_t>(nf::readInt<F::GuiX>(widget)) + width;
  if (!(right - spinBoxArrowWidth(widget) <= x && x < right)) return false;
  step = y < static_cast<std::int32_t>(nf::readInt<F::GuiY>(widget)) + height / 2 ? 1 : -1;
  return true;
}

} // namespace zolv::runtime::gui::windows
