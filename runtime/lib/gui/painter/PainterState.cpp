/*
 * Holds the native side of a Painter: its clip, transform, saved states and recorded commands, in
 * one shared table with a small per-thread cache in front. The C entry points at the end find the
 * state by the Painter's address and change it inside a guard. Clips are turned into device pixels
 * as they arrive, so a transform has to be set before the clip it should affect. A save is split
 * in two, plain values in a stack of snapshots and object references in a block the collector
 * scans, matched by depth. Replay picks the state up through its own lookup, which can also remove
 * it from the table.
 */
#include "runtime/lib/gui/painter/PainterState.h"

#include "runtime/lib/gui/painter/PainterOutlines.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/gui/GuiFields.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace zolv::runtime::gui::windows {

namespace {

// The registry: Painter address (hidden from the collector) to its state.
// Guarded by `lock`; made on first use and kept until exit.
struct PainterStateRegistry {
  // Covers the map alone. A state is used after the lock is released and stays alive through its
  // shared_ptr.
  std::mutex lock;
  // Shared ownership lets a state outlive its entry, for instance while replay still draws one it
  // has taken out of the map.
  std::unordered_map<std::uint64_t, std::shared_ptr<GuiPainterState>> states;
};

// The object is not deleted, so a thread that still draws while static destructors run finds the
// lock and the map intact.
PainterStateRegistry &painterRegistry() {
  static auto *instance = new PainterStateRegistry();
  return *instance;
}

// The Painter this thread looked up last and its state.
struct PainterStateCache {
  // Zero goes with an empty cache; a hit also needs a state that is set.
  std::uint64_t key = 0;
  std::shared_ptr<GuiPainterState> state;
};

// One cache per thread, so a hit needs no lock. It owns a share of the state, which keeps the last
// one used alive on that thread.
PainterStateCache &painterThreadCache() {
  thread_local PainterStateCache cache;
  return cache;
}

// Keeps the low 32 bits instead of clamping: 4294967301 becomes 5, and 2147483648 becomes
// -2147483648.
std::int32_t canvasInt32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// A device coordinate rounded half away from zero, held to 32 bits.
std::int32_t deviceInt32(double value) {
  // NaN would pass through the clamp unchanged, and casting it to an integer is undefined.
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
}

// The width of [left, right) held to 32 bits (0 when it is not positive).
std::int32_t deviceExtent(std::int32_t left, std::int32_t right) {
  // The subtraction is done in 64 bits because it can leave the 32-bit range: from -2000000000 to
  // 2000000000 is 4000000000, which is then held to 2147483647.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{right} - left, 0, INT32_MAX));
}

// The tolerance absorbs rounding left by transforms that cancel out, such as a turn and its
// reverse. A NaN fails its comparison, so such a transform does not count as the identity.
bool nearIdentity(double a, double b, double c, double d, double e, double f) {
  constexpr double epsilon = 1e-12;
  return std::fabs(a - 1) <= epsilon && std::fabs(b) <= epsilon && std::fabs(c) <= epsilon &&
         std::fabs(d - 1) <= epsilon && std::fabs(e) <= epsilon && std::fabs(f) <= epsilon;
}

// Runs a canvas native's body; nothing escapes as a C++ exception.
template <typename Body> void canvasNative(void *painter, Body body) {
  // Checked before the body runs, so the bodies below can use the painter without testing it
  // again.
  if (painter == nullptr) return;
  runGuardedNative([&] { body(); });
}

// The fields a saved state holds, in the order of their names below.
enum class StateField : std::uint8_t {
  // The order is a contract: an enumerator's number is the index of its key in stateFieldKeys, so
  // a new field goes in the same place in both.
  StrokeStyle, FillStyle, LineWidth, LineCap, LineJoin, MiterLimit, LineDash, LineDashOffset, Font, TextAlign,
  TextBaseline, GlobalAlpha, GlobalCompositeOperation, AntialiasingEnabled, TextAntialiasingEnabled,
  ImageSmoothingEnabled, FillRule, ShadowColor, ShadowBlur, ShadowOffsetX, ShadowOffsetY, TransformA, TransformB,
  TransformC, TransformD, TransformE, TransformF,
};
constexpr NativeField stateFieldKeys[] = {
    F::GuiStrokeStyle, F::GuiFillStyle, F::GuiLineWidth, F::GuiLineCap, F::GuiLineJoin, F::GuiMiterLimit,
    F::GuiLineDash, F::GuiLineDashOffset, F::GuiFont, F::GuiTextAlign, F::GuiTextBaseline, F::GuiGlobalAlpha,
    F::GuiGlobalCompositeOperation, F::GuiAntialiasingEnabled, F::GuiTextAntialiasingEnabled,
    F::GuiImageSmoothingEnabled, F::GuiFillRule, F::GuiShadowColor, F::GuiShadowBlur, F::GuiShadowOffsetX,
    F::GuiShadowOffsetY, F::GuiTransformA, F::GuiTransformB, F::GuiTransformC, F::GuiTransformD, F::GuiTransformE,
    F::GuiTransformF};
// Catches a missing or extra key but not two keys in the wrong order, which would compile and read
// the wrong fields.
static_assert(std::size(stateFieldKeys) == painterStateFieldCount);

// The Painter's state fields, through their keys (NativeFields.h): each name
// is resolved once per class, not looked up by name each time (a widget's
// paint saves and restores the state).
class StateFields {
public:
  StateFields(GuiPainterState &, void *painter) : painter_(painter) {}

  double number(StateField field) { return readDoubleField(painter_, key(field)); }
  bool truth(StateField field) { return readBooleanField(painter_, key(field)); }
  void *object(StateField field) { return readReferenceField(painter_, key(field)); }
  void setNumber(StateField field, double value) { writeDoubleField(painter_, key(field), value); }
  void setTruth(StateField field, bool value) { writeBooleanField(painter_, key(field), value); }
  void setObject(StateField field, void *value) { writeReferenceField(painter_, key(field), value); }

private:
  static NativeField key(StateField field) { return stateFieldKeys[static_cast<std::size_t>(field)]; }

  // Borrowed, not owned or registered with the collector; a StateFields is made for the length of
  // one native call.
  void *painter_;
};

} // namespace

// An empty rectangle replaces the whole clip, dropping its rounded part and polygons too, since
// nothing can show through it.
void PainterClip::intersectRect(std::int32_t newX, std::int32_t newY, std::int32_t newWidth, std::int32_t newHeight) {
  if (newWidth < 1 || newHeight < 1) {
    *this = PainterClip{};
    // Without this the reset clip would count as no clip at all, and the next rectangle would be
    // taken whole instead of being cut down.
    hasClip = true;
    return;
  }
  intersectPositiveRect(newX, newY, newWidth, newHeight);
}

// The new width and height must be at least 1; intersectRect and parseClipRectText both refuse
// smaller ones before this is reached.
void PainterClip::intersectPositiveRect(std::int32_t newX, std::int32_t newY, std::int32_t newWidth,
                                        std::int32_t newHeight) {
  if (!hasClip) {
    hasClip = true;
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    return;
  }
  // 32-bit arithmetic, as the clip is kept.
  auto wrap = [](std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); };
  // The overlap runs from the larger of the starts to the smaller of the ends. A clip at 10,10 of
  // 100 by 50 met by 50,0 of 100 by 30 gives edges 50, 10, 110 and 30, so 60 by 20 at 50,10.
  std::int32_t left = std::max(x, newX);
  std::int32_t top = std::max(y, newY);
  // The sums are made in 64 bits and then cut down, as overflow in signed 32-bit arithmetic would
  // be undefined.
  std::int32_t right = std::min(wrap(std::int64_t{newX} + newWidth), wrap(std::int64_t{x} + width));
  std::int32_t bottom = std::min(wrap(std::int64_t{newY} + newHeight), wrap(std::int64_t{y} + height));
  std::int32_t clippedWidth = wrap(std::int64_t{right} - left);
  std::int32_t clippedHeight = wrap(std::int64_t{bottom} - top);
  x = left;
  y = top;
  // Rectangles that do not meet give a negative size, stored as 0. hasClip stays set, and a clip
  // of width 0 cannot be widened again by later rectangles, because its right edge equals its
  // left.
  width = clippedWidth < 1 ? 0 : clippedWidth;
  height = clippedHeight < 1 ? 0 : clippedHeight;
}

// The collector is given the address of the painter member and sets it to null when the Painter is
// collected. The state must therefore stay at one address, and the Painter is not kept alive by
// it.
GuiPainterState::GuiPainterState(void *painterObject) : painter(painterObject) {
  painterLinkRegistered = painter != nullptr && Zolv_gcRegisterDisappearingLink(&painter) != 0;
}

GuiPainterState::~GuiPainterState() {
  if (savedObjects != nullptr) {
    // The range stops being a root before its memory is freed; otherwise the collector would scan
    // freed memory.
    Zolv_gcUnregisterRootRange(savedObjects, savedObjectsCapacity * sizeof(PainterSavedObjects));
    std::free(savedObjects);
  }
  // The link lies inside this object, so it has to be withdrawn before the object's memory goes
  // away.
  if (painterLinkRegistered) Zolv_gcUnregisterDisappearingLink(&painter);
}

// Setting the six numbers together keeps transformIsIdentity in step with them. A clip that is
// already held does not move, as it is in device pixels.
void GuiPainterState::setTransform(double a, double b, double c, double d, double e, double f) {
  transformA = a;
  transformB = b;
  transformC = c;
  transformD = d;
  transformE = e;
  transformF = f;
  transformIsIdentity = nearIdentity(a, b, c, d, e, f);
}

// Takes a rectangle in the Painter's own coordinates and narrows the device clip in one of three
// ways: directly under the identity, as a rounded-off box when the axes are kept, or as a
// surrounding box plus an outline when it is turned or sheared.
void GuiPainterState::intersectClip(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                    bool rounded, std::int32_t radius) {
  // The first rounded rectangle stays; later ones narrow the rectangle only.
  auto roundTo = [&](std::int32_t rx, std::int32_t ry, std::int32_t rw, std::int32_t rh, std::int32_t rr) {
    // The rounded rectangle is stored with its own full bounds, apart from the narrowed clip, so
    // its corners stay in place when other rectangles cut into it.
    if (!rounded || rw <= 0 || rh <= 0 || clip.hasRoundClip) return;
    clip.hasRoundClip = true;
    clip.roundX = rx;
    clip.roundY = ry;
    clip.roundWidth = rw;
    clip.roundHeight = rh;
    // A corner cannot pass the middle of the shorter side: a radius of 15 on a 40 by 20 rectangle
    // becomes 10, and a negative radius becomes 0.
    clip.roundRadius = std::clamp(rr, 0, std::min(rw, rh) / 2);
  };
  // Device pixels already, or nothing left to see.
  if (transformIsIdentity || width < 1 || height < 1) {
    clip.intersectRect(x, y, width, height);
    roundTo(x, y, width, height, radius);
    return;
  }
  // The rectangle's corners in device pixels.
  const PainterTransform transform{transformA, transformB, transformC, transformD, transformE, transformF};
  const double left = x, top = y;
  // Converted to double before adding, so a rectangle near the 32-bit limit does not overflow.
  const double right = static_cast<double>(x) + width, bottom = static_cast<double>(y) + height;
  // The corners go round from the top left, and cornersY uses the same order, so equal indexes
  // belong to the same corner.
  const double cornersX[4] = {transform.mapX(left, top), transform.mapX(right, top), transform.mapX(right, bottom),
                              transform.mapX(left, bottom)};
  const double cornersY[4] = {transform.mapY(left, top), transform.mapY(right, top), transform.mapY(right, bottom),
                              transform.mapY(left, bottom)};
  // A transform may flip or turn the rectangle, so any corner can be the leftmost or topmost one.
  const double minX = *std::min_element(cornersX, cornersX + 4), maxX = *std::max_element(cornersX, cornersX + 4);
  const double minY = *std::min_element(cornersY, cornersY + 4), maxY = *std::max_element(cornersY, cornersY + 4);
  // A box onto a box: its rounded edges, the radius scaled.
  if (transform.keepsAxes()) {
    // The edges are rounded, not the size, so neighbours stay joined. At scale 1.5, a box from 1
    // to 2 maps to 1.5 and 3 and becomes 2 to 3; the next, from 2 to 3, maps to 3 and 4.5 and
    // becomes 3 to 5.
    const std::int32_t deviceX = deviceInt32(minX), deviceY = deviceInt32(minY);
    const std::int32_t deviceWidth = deviceExtent(deviceX, deviceInt32(maxX));
    const std::int32_t deviceHeight = deviceExtent(deviceY, deviceInt32(maxY));
    clip.intersectRect(deviceX, deviceY, deviceWidth, deviceHeight);
    // With uneven scales the smaller one sizes the corner: a radius of 10 under scales 2 and 1.5
    // becomes 15.
    roundTo(deviceX, deviceY, deviceWidth, deviceHeight,
            deviceInt32(radius * std::min(transform.scaleX(), transform.scaleY())));
    return;
  }
  // Turned or sheared: the pixels around it, then its outline.
  const std::int32_t boxX = deviceInt32(std::floor(minX)), boxY = deviceInt32(std::floor(minY));
  clip.intersectRect(boxX, boxY, deviceExtent(boxX, deviceInt32(std::ceil(maxX))),
                     deviceExtent(boxY, deviceInt32(std::ceil(maxY))));
  // Once the box leaves nothing, an outline could not narrow the clip further, so none is built.
  if (clip.width < 1 || clip.height < 1) return;
  std::vector<double> outline;
  // The radius is limited in untransformed units, because the outline is built there and mapped
  // afterwards; its corners turn and shear with the rectangle.
  const std::int32_t cornerRadius = rounded ? std::clamp(radius, 0, std::min(width, height) / 2) : 0;
  appendRoundRectOutline(outline, left, top, width, height, cornerRadius,
                         std::max(transform.scaleX(), transform.scaleY()));
  mapOutline(outline, 0, transform);
  // The box alone is too large: a square of side 100 turned by 45 degrees has a box about 142
  // wide. Each such rectangle adds its own outline, so several can be in force together.
  clip.polygons.push_back(std::move(outline));
}

// Returns the slot for a save depth, growing the block by doubling: depth 0 makes 16 slots and
// depth 16 makes 32. Growth moves the block, so a reference from an earlier call must not be used
// after one that may grow it.
PainterSavedObjects &GuiPainterState::savedObjectsAt(std::uint64_t depth) {
  if (depth + 1 > savedObjectsCapacity) {
    std::uint64_t capacity = std::max<std::uint64_t>(16, savedObjectsCapacity);
    while (capacity < depth + 1) capacity *= 2;
    // Zeroed memory, because the collector will scan the unused slots as well. If the allocation
    // fails, the old block is still in place and registered.
    auto *grown = static_cast<PainterSavedObjects *>(std::calloc(capacity, sizeof(PainterSavedObjects)));
    if (grown == nullptr) throw std::bad_alloc();
    // While the copy is made the old block is still a root, so the saved objects remain reachable.
    if (savedObjects != nullptr) std::memcpy(grown, savedObjects, savedObjectsCapacity * sizeof(PainterSavedObjects));
    // The new range is a root before the old one stops being one.
    Zolv_gcRegisterRootRange(grown, capacity * sizeof(PainterSavedObjects));
    if (savedObjects != nullptr) {
      Zolv_gcUnregisterRootRange(savedObjects, savedObjectsCapacity * sizeof(PainterSavedObjects));
      std::free(savedObjects);
    }
    savedObjects = grown;
    savedObjectsCapacity = capacity;
  }
  return savedObjects[depth];
}

// Tries this thread's cache, then the table under its lock. With create false a Painter that has
// no state gives null, and nothing is added.
std::shared_ptr<GuiPainterState> findPainterState(void *painter, bool create) {
  if (painter == nullptr) return nullptr;
  std::uint64_t key = Zolv_gcHidePointerAsKey(painter);
  PainterStateCache &cache = painterThreadCache();
  // The last test matters because a new Painter can sit at a collected one's address and so have
  // the same key; the cached state's cleared link gives that away.
  if (cache.key == key && cache.state && cache.state->painter != nullptr) return cache.state;

  PainterStateRegistry &states = painterRegistry();
  std::lock_guard<std::mutex> guard(states.lock);
  auto found = states.states.find(key);
  // A state whose Painter was collected belongs to no live Painter, even
  // when a new one took the old one's address.
  if (found != states.states.end() && found->second->painter == nullptr) {
    states.states.erase(found);
    found = states.states.end();
  }
  if (found == states.states.end()) {
    if (!create) return nullptr;
    // Built in place on the heap, so the address registered by the constructor remains valid for
    // the state's whole life.
    found = states.states.emplace(key, std::make_shared<GuiPainterState>(painter)).first;
  }
  cache.key = key;
  cache.state = found->second;
  return found->second;
}

// Finds the state without creating one. When the Painter's GuiRecordTextCommands field is true the
// state is also removed from the table, and the caller's pointer then keeps it alive while it is
// drawn.
std::shared_ptr<GuiPainterState> painterStateForReplay(void *painter) {
  if (painter == nullptr) return nullptr;
  bool take = nf::readBoolean<F::GuiRecordTextCommands>(painter) != 0;
  std::uint64_t key = Zolv_gcHidePointerAsKey(painter);
  PainterStateCache &cache = painterThreadCache();
  // Taking a state has to skip this shortcut, as the table entry must be erased under the lock.
  if (!take && cache.key == key && cache.state && cache.state->painter != nullptr) return cache.state;

  PainterStateRegistry &states = painterRegistry();
  std::lock_guard<std::mutex> guard(states.lock);
  auto found = states.states.find(key);
  // A state whose Painter is gone counts as absent here; its entry is left for findPainterState to
  // erase.
  if (found == states.states.end() || found->second->painter == nullptr) return nullptr;
  // Copied before the erase below, which would otherwise drop the table's share and could destroy
  // the state.
  std::shared_ptr<GuiPainterState> state = found->second;
  if (take) {
    states.states.erase(found);
    // If the cache kept the taken state, the next native call on this thread would go on using it
    // instead of making a new one.
    if (cache.key == key) {
      cache.key = 0;
      cache.state.reset();
    }
    return state;
  }
  cache.key = key;
  cache.state = state;
  return state;
}

// Counts entries, including those whose Painter has been collected but whose key has not been
// looked up since.
std::size_t painterStateCount() {
  PainterStateRegistry &states = painterRegistry();
  std::lock_guard<std::mutex> guard(states.lock);
  return states.states.size();
}

// Starts a new recording: commands, clip and saved states go, while the transform is read back
// from the Painter's fields, so it need not be the identity. A Painter with no state gets one.
void resetPainterState(void *painter) {
  if (painter == nullptr) return;
  std::shared_ptr<GuiPainterState> state = findPainterState(painter, true);
  if (!state) return;
  state->commands.clear();
  state->clip = PainterClip{};
  state->savedStates.clear();
  state->setTransform(nf::readDouble<F::GuiTransformA>(painter), nf::readDouble<F::GuiTransformB>(painter),
                      nf::readDouble<F::GuiTransformC>(painter), nf::readDouble<F::GuiTransformD>(painter),
                      nf::readDouble<F::GuiTransformE>(painter), nf::readDouble<F::GuiTransformF>(painter));
  // The block stays allocated and registered for reuse, so each slot is emptied; references left
  // in it would keep their objects alive.
  for (std::uint64_t i = 0; i < state->savedObjectsCapacity; ++i) state->savedObjects[i] = PainterSavedObjects{};
}

// Reads text such as "rect(10, 20, 100, 40)" into four numbers. The outputs are written only on
// success, so a caller's values survive a refusal.
bool parseClipRectText(const char *text, std::int32_t &x, std::int32_t &y, std::int32_t &width,
                       std::int32_t &height) {
  if (text == nullptr) return false;
  std::size_t length = std::strlen(text);
  // The length test comes first, so the look at the last character cannot read before the start of
  // an empty string.
  if (length < 5 || std::strncmp(text, "rect(", 5) != 0 || text[length - 1] != ')') return false;
  const char *at = text + 5;
  long values[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    char *end = nullptr;
    errno = 0;
    values[i] = std::strtol(at, &end, 10);
    // strtol leaves end where it started when it finds no number, as in "rect(, 2, 3, 4)".
    if (end == at) return false;
    at = end;
    while (std::isspace(static_cast<unsigned char>(*at))) ++at;
    if (i < 3) {
      if (*at != ',') return false;
      ++at;
      while (std::isspace(static_cast<unsigned char>(*at))) ++at;
    }
  }
  auto clamp32 = [](long value) {
    // long has 64 bits on some platforms and 32 on others; the clamp holds the value to 32 bits on
    // both.
    return static_cast<std::int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
  };
  // Sizes below 1 are refused here, which is what lets the result go straight to
  // intersectPositiveRect.
  if (values[2] < 1 || values[3] < 1) return false;
  x = clamp32(values[0]);
  y = clamp32(values[1]);
  width = clamp32(values[2]);
  height = clamp32(values[3]);
  return true;
}

} // namespace zolv::runtime::gui::windows

using namespace zolv::runtime;
using namespace zolv::runtime::gui::windows;

extern "C" void zolv_gui_windows_Painter__intersectNativeClipRect(void *painter, std::int64_t x, std::int64_t y,
                                                                  std::int64_t width, std::int64_t height) {
  canvasNative(painter, [&] {
    // Clipping may be the first thing done with a Painter, so the state is created when needed.
    if (auto state = findPainterState(painter, true)) {
      state->intersectClip(canvasInt32(x), canvasInt32(y), canvasInt32(width), canvasInt32(height), false, 0);
    }
  });
}

extern "C" void zolv_gui_windows_Painter__intersectNativeClipRoundRect(void *painter, std::int64_t x, std::int64_t y,
                                                                       std::int64_t width, std::int64_t height,
                                                                       std::int64_t radius) {
  canvasNative(painter, [&] {
    auto state = findPainterState(painter, true);
    if (!state) return;
    state->intersectClip(canvasInt32(x), canvasInt32(y), canvasInt32(width), canvasInt32(height), true,
                         canvasInt32(radius));
  });
}

// Narrows the clip by each rectangle text in turn, so what remains is the overlap of them all, not
// their union. Entries that do not parse, null ones included, are skipped.
extern "C" void zolv_gui_windows_Painter__intersectNativeClipPath(void *painter, void *list) {
  canvasNative(painter, [&] {
    auto state = findPainterState(painter, true);
    if (!state || list == nullptr) return;
    std::int64_t size = zolv_collections_ArrayList_size(list);
    for (std::int64_t i = 0; i < size; ++i) {
      auto *entry = static_cast<const char *>(zolv_collections_ArrayList_operator_index(list, i));
      std::int32_t x = 0, y = 0, w = 0, h = 0;
      if (!parseClipRectText(entry, x, y, w, h)) continue;
      // Under the identity the numbers are device pixels already and the parser has checked the
      // sizes, so the rectangle can be applied directly.
      if (state->transformIsIdentity) {
        state->clip.intersectPositiveRect(x, y, w, h);
      } else {
        state->intersectClip(x, y, w, h, false, 0);
      }
    }
  });
}

extern "C" void zolv_gui_windows_Painter__resetNativeClip(void *painter) {
  canvasNative(painter, [&] {
    // Drops the rectangle, the rounded part and the polygons together. Saved states hold their own
    // copies of the clip and are not affected.
    if (auto state = findPainterState(painter, true)) state->clip = PainterClip{};
  });
}

// Changes the native copy only. Saving and resetting read the transform from the Painter's fields,
// so those must hold the same six numbers or this one is lost at the next restore or reset.
extern "C" void zolv_gui_windows_Painter__setNativeTransform(void *painter, double a, double b, double c, double d,
                                                             double e, double f) {
  canvasNative(painter, [&] {
    if (auto state = findPainterState(painter, true)) state->setTransform(a, b, c, d, e, f);
  });
}

extern "C" void zolv_gui_windows_Painter__saveNativeState(void *painter) {
  canvasNative(painter, [&] {
    auto state = findPainterState(painter, true);
    if (!state) return;
    StateFields fields(*state, painter);
    // The number of states already saved is also the slot for this one's references, which ties
    // the two halves together.
    std::uint64_t depth = state->savedStates.size();
    PainterSavedObjects &objects = state->savedObjectsAt(depth);
    PainterSnapshot snapshot;
    snapshot.depth = depth;
    objects.strokeStyle = fields.object(StateField::StrokeStyle);
    objects.fillStyle = fields.object(StateField::FillStyle);
    snapshot.lineWidth = fields.number(StateField::LineWidth);
    objects.lineCap = fields.object(StateField::LineCap);
    objects.lineJoin = fields.object(StateField::LineJoin);
    snapshot.miterLimit = fields.number(StateField::MiterLimit);
    // Both the list and its numbers are saved, because the list can be changed in place between
    // save and restore.
    objects.lineDash = fields.object(StateField::LineDash);
    if (objects.lineDash != nullptr) {
      std::int64_t size = zolv_collections_ArrayList_size(objects.lineDash);
      for (std::int64_t i = 0; i < size; ++i) {
        void *element = zolv_collections_ArrayList_operator_index(objects.lineDash, i);
        // A null element is saved as 0.0 and comes back as a number, not as null.
        snapshot.lineDash.push_back(element == nullptr ? 0.0 : Zolv_getField_double(element, "_value"));
      }
    }
    snapshot.lineDashOffset = fields.number(StateField::LineDashOffset);
    objects.font = fields.object(StateField::Font);
    objects.textAlign = fields.object(StateField::TextAlign);
    objects.textBaseline = fields.object(StateField::TextBaseline);
    snapshot.globalAlpha = fields.number(StateField::GlobalAlpha);
    objects.globalCompositeOperation = fields.object(StateField::GlobalCompositeOperation);
    snapshot.antialiasingEnabled = fields.truth(StateField::AntialiasingEnabled);
    snapshot.textAntialiasingEnabled = fields.truth(StateField::TextAntialiasingEnabled);
    snapshot.imageSmoothingEnabled = fields.truth(StateField::ImageSmoothingEnabled);
    objects.fillRule = fields.object(StateField::FillRule);
    objects.shadowColor = fields.object(StateField::ShadowColor);
    // As with the dash list, the colour object may be changed in place, so its channels are copied
    // beside the reference.
    if (objects.shadowColor != nullptr) {
      snapshot.hasShadowColor = true;
      snapshot.shadowRed = nf::readInt<F::GuiRed>(objects.shadowColor);
      snapshot.shadowGreen = nf::readInt<F::GuiGreen>(objects.shadowColor);
      snapshot.shadowBlue = nf::readInt<F::GuiBlue>(objects.shadowColor);
      snapshot.shadowAlpha = nf::readDouble<F::GuiAlpha>(objects.shadowColor);
    }
    snapshot.shadowBlur = fields.number(StateField::ShadowBlur);
    snapshot.shadowOffsetX = fields.number(StateField::ShadowOffsetX);
    snapshot.shadowOffsetY = fields.number(StateField::ShadowOffsetY);
    snapshot.transformA = fields.number(StateField::TransformA);
    snapshot.transformB = fields.number(StateField::TransformB);
    snapshot.transformC = fields.number(StateField::TransformC);
    snapshot.transformD = fields.number(StateField::TransformD);
    snapshot.transformE = fields.number(StateField::TransformE);
    snapshot.transformF = fields.number(StateField::TransformF);
    snapshot.clip = state->clip;
    // Pushed last, so a failure further up leaves the stack as it was, and the next save reuses
    // the same slot.
    state->savedStates.push_back(std::move(snapshot));
  });
}

// Undoes the latest save, in the Painter's fields and in the native state. A restore with no
// matching save does nothing and creates no state.
extern "C" void zolv_gui_windows_Painter__restoreNativeState(void *painter) {
  canvasNative(painter, [&] {
    auto state = findPainterState(painter, false);
    if (!state || state->savedStates.empty()) return;
    StateFields fields(*state, painter);
    PainterSnapshot snapshot = std::move(state->savedStates.back());
    state->savedStates.pop_back();
    // The save made this slot and the block does not shrink, so this call cannot move it.
    PainterSavedObjects &objects = state->savedObjectsAt(snapshot.depth);
    fields.setObject(StateField::StrokeStyle, objects.strokeStyle);
    fields.setObject(StateField::FillStyle, objects.fillStyle);
    fields.setNumber(StateField::LineWidth, snapshot.lineWidth);
    fields.setObject(StateField::LineCap, objects.lineCap);
    fields.setObject(StateField::LineJoin, objects.lineJoin);
    fields.setNumber(StateField::MiterLimit, snapshot.miterLimit);
    fields.setObject(StateField::LineDash, objects.lineDash);
    if (objects.lineDash != nullptr) {
      // Refills the same list object, so other holders of it see the old pattern too: with 5 and 3
      // saved and the list since changed to 2, it holds 5 and 3 again.
      zolv_collections_ArrayList_clear(objects.lineDash);
      for (double value : snapshot.lineDash) {
        zolv_collections_ArrayList_addPrimitiveDouble(objects.lineDash, value, "Double");
      }
    }
    fields.setNumber(StateField::LineDashOffset, snapshot.lineDashOffset);
    fields.setObject(StateField::Font, objects.font);
    fields.setObject(StateField::TextAlign, objects.textAlign);
    fields.setObject(StateField::TextBaseline, objects.textBaseline);
    fields.setNumber(StateField::GlobalAlpha, snapshot.globalAlpha);
    fields.setObject(StateField::GlobalCompositeOperation, objects.globalCompositeOperation);
    fields.setTruth(StateField::AntialiasingEnabled, snapshot.antialiasingEnabled);
    fields.setTruth(StateField::TextAntialiasingEnabled, snapshot.textAntialiasingEnabled);
    fields.setTruth(StateField::ImageSmoothingEnabled, snapshot.imageSmoothingEnabled);
    fields.setObject(StateField::FillRule, objects.fillRule);
    fields.setObject(StateField::ShadowColor, objects.shadowColor);
    // Writes the saved channels back into the same colour object, undoing changes made to it since
    // the save.
    if (snapshot.hasShadowColor && objects.shadowColor != nullptr) {
      nf::writeInt<F::GuiRed>(objects.shadowColor, snapshot.shadowRed);
      nf::writeInt<F::GuiGreen>(objects.shadowColor, snapshot.shadowGreen);
      nf::writeInt<F::GuiBlue>(objects.shadowColor, snapshot.shadowBlue);
      nf::writeDouble<F::GuiAlpha>(objects.shadowColor, snapshot.shadowAlpha);
    }
    fields.setNumber(StateField::ShadowBlur, snapshot.shadowBlur);
    fields.setNumber(StateField::ShadowOffsetX, snapshot.shadowOffsetX);
    fields.setNumber(StateField::ShadowOffsetY, snapshot.shadowOffsetY);
    fields.setNumber(StateField::TransformA, snapshot.transformA);
    fields.setNumber(StateField::TransformB, snapshot.transformB);
    fields.setNumber(StateField::TransformC, snapshot.transformC);
    fields.setNumber(StateField::TransformD, snapshot.transformD);
    fields.setNumber(StateField::TransformE, snapshot.transformE);
    fields.setNumber(StateField::TransformF, snapshot.transformF);
    // Replaces the clip instead of intersecting it, which is how a clip narrowed after the save
    // becomes wide again.
    state->clip = snapshot.clip;
    // The field writes above do not reach the native copy, so it is set here as well, which also
    // recomputes the identity flag.
    state->setTransform(snapshot.transformA, snapshot.transformB, snapshot.transformC, snapshot.transformD,
                        snapshot.transformE, snapshot.transformF);
    // Empties the slot, so the scanned block no longer keeps the restored objects alive once the
    // Painter lets go of them.
    state->savedObjectsAt(snapshot.depth) = PainterSavedObjects{};
  });
}

extern "C" void zolv_gui_windows_Painter__clearNativeCommands(void *painter) {
  // Clears more than the commands: the clip and the saved states go as well, so a later restore
  // finds nothing to undo.
  canvasNative(painter, [&] { resetPainterState(painter); });
}
