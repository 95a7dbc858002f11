#include "runtime/lib/gui/painter/PainterState.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"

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
  std::mutex lock;
  std::unordered_map<std::uint64_t, std::shared_ptr<GuiPainterState>> states;
};

PainterStateRegistry &painterRegistry() {
  static auto *instance = new PainterStateRegistry();
  return *instance;
}

// The Painter this thread looked up last and its state.
struct PainterStateCache {
  std::uint64_t key = 0;
  std::shared_ptr<GuiPainterState> state;
};

PainterStateCache &painterThreadCache() {
  thread_local PainterStateCache cache;
  return cache;
}

std::int32_t canvasInt32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

bool nearIdentity(double a, double b, double c, double d, double e, double f) {
  constexpr double epsilon = 1e-12;
  return std::fabs(a - 1) <= epsilon && std::fabs(b) <= epsilon && std::fabs(c) <= epsilon &&
         std::fabs(d - 1) <= epsilon && std::fabs(e) <= epsilon && std::fabs(f) <= epsilon;
}

void *objectField(void *painter, const char *name) { return Zolv_getField_ptr(painter, name); }

// Runs a canvas native's body; nothing escapes as a C++ exception.
template <typename Body> void canvasNative(void *painter, Body body) {
  if (painter == nullptr) return;
  runGuardedNative([&] { body(); });
}

} // namespace

void PainterClip::intersectRect(std::int32_t newX, std::int32_t newY, std::int32_t newWidth, std::int32_t newHeight) {
  if (newWidth < 1 || newHeight < 1) {
    *this = PainterClip{};
    hasClip = true;
    return;
  }
  intersectPositiveRect(newX, newY, newWidth, newHeight);
}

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
  std::int32_t left = std::max(x, newX);
  std::int32_t top = std::max(y, newY);
  std::int32_t right = std::min(wrap(std::int64_t{newX} + newWidth), wrap(std::int64_t{x} + width));
  std::int32_t bottom = std::min(wrap(std::int64_t{newY} + newHeight), wrap(std::int64_t{y} + height));
  std::int32_t clippedWidth = wrap(std::int64_t{right} - left);
  std::int32_t clippedHeight = wrap(std::int64_t{bottom} - top);
  x = left;
  y = top;
  width = clippedWidth < 1 ? 0 : clippedWidth;
  height = clippedHeight < 1 ? 0 : clippedHeight;
}

GuiPainterState::GuiPainterState(void *painterObject) : painter(painterObject) {
  painterLinkRegistered = painter != nullptr && Zolv_gcRegisterDisappearingLink(&painter) != 0;
}

GuiPainterState::~GuiPainterState() {
  if (savedObjects != nullptr) {
    Zolv_gcUnregisterRootRange(savedObjects, savedObjectsCapacity * sizeof(PainterSavedObjects));
    std::free(savedObjects);
  }
  if (painterLinkRegistered) Zolv_gcUnregisterDisappearingLink(&painter);
}

void GuiPainterState::setTransform(double a, double b, double c, double d, double e, double f) {
  transformA = a;
  transformB = b;
  transformC = c;
  transformD = d;
  transformE = e;
  transformF = f;
  transformIsIdentity = nearIdentity(a, b, c, d, e, f);
}

PainterSavedObjects &GuiPainterState::savedObjectsAt(std::uint64_t depth) {
  if (depth + 1 > savedObjectsCapacity) {
    std::uint64_t capacity = std::max<std::uint64_t>(16, savedObjectsCapacity);
    while (capacity < depth + 1) capacity *= 2;
    auto *grown = static_cast<PainterSavedObjects *>(std::calloc(capacity, sizeof(PainterSavedObjects)));
    if (grown == nullptr) throw std::bad_alloc();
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

std::shared_ptr<GuiPainterState> findPainterState(void *painter, bool create) {
  if (painter == nullptr) return nullptr;
  std::uint64_t key = Zolv_gcHidePointerAsKey(painter);
  PainterStateCache &cache = painterThreadCache();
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
    found = states.states.emplace(key, std::make_shared<GuiPainterState>(painter)).first;
  }
  cache.key = key;
  cache.state = found->second;
  return found->second;
}

std::shared_ptr<GuiPainterState> painterStateForReplay(void *painter) {
  if (painter == nullptr) return nullptr;
  bool take = Zolv_getField_i1(painter, "_recordTextCommands") != 0;
  std::uint64_t key = Zolv_gcHidePointerAsKey(painter);
  PainterStateCache &cache = painterThreadCache();
  if (!take && cache.key == key && cache.state && cache.state->painter != nullptr) return cache.state;

  PainterStateRegistry &states = painterRegistry();
  std::lock_guard<std::mutex> guard(states.lock);
  auto found = states.states.find(key);
  if (found == states.states.end() || found->second->painter == nullptr) return nullptr;
  std::shared_ptr<GuiPainterState> state = found->second;
  if (take) {
    states.states.erase(found);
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

std::size_t painterStateCount() {
  PainterStateRegistry &states = painterRegistry();
  std::lock_guard<std::mutex> guard(states.lock);
  return states.states.size();
}

void resetPainterState(void *painter) {
  if (painter == nullptr) return;
  std::shared_ptr<GuiPainterState> state = findPainterState(painter, true);
  if (!state) return;
  state->commands.clear();
  state->clip = PainterClip{};
  state->savedStates.clear();
  state->setTransform(Zolv_getField_double(painter, "_transformA"), Zolv_getField_double(painter, "_transformB"),
                      Zolv_getField_double(painter, "_transformC"), Zolv_getField_double(painter, "_transformD"),
                      Zolv_getField_double(painter, "_transformE"), Zolv_getField_double(painter, "_transformF"));
  for (std::uint64_t i = 0; i < state->savedObjectsCapacity; ++i) state->savedObjects[i] = PainterSavedObjects{};
}

bool parseClipRectText(const char *text, std::int32_t &x, std::int32_t &y, std::int32_t &width,
                       std::int32_t &height) {
  if (text == nullptr) return false;
  std::size_t length = std::strlen(text);
  if (length < 5 || std::strncmp(text, "rect(", 5) != 0 || text[length - 1] != ')') return false;
  const char *at = text + 5;
  long values[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    char *end = nullptr;
    errno = 0;
    values[i] = std::strtol(at, &end, 10);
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
    return static_cast<std::int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
  };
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
    if (auto state = findPainterState(painter, true)) state->clip.intersectRect(canvasInt32(x), canvasInt32(y), canvasInt32(width), canvasInt32(height));
  });
}

extern "C" void zolv_gui_windows_Painter__intersectNativeClipRoundRect(void *painter, std::int64_t x, std::int64_t y,
                                                                       std::int64_t width, std::int64_t height,
                                                                       std::int64_t radius) {
  canvasNative(painter, [&] {
    auto state = findPainterState(painter, true);
    if (!state) return;
    std::int32_t w = canvasInt32(width);
    std::int32_t h = canvasInt32(height);
    PainterClip &clip = state->clip;
    clip.intersectRect(canvasInt32(x), canvasInt32(y), w, h);
    if (w > 0 && h > 0 && !clip.hasRoundClip) {
      std::int32_t half = std::min(w, h) / 2;
      clip.hasRoundClip = true;
      clip.roundX = canvasInt32(x);
      clip.roundY = canvasInt32(y);
      clip.roundWidth = w;
      clip.roundHeight = h;
      clip.roundRadius = std::clamp(canvasInt32(radius), 0, half);
    }
  });
}

extern "C" void zolv_gui_windows_Painter__intersectNativeClipPath(void *painter, void *list) {
  canvasNative(painter, [&] {
    auto state = findPainterState(painter, true);
    if (!state || list == nullptr) return;
    std::int64_t size = zolv_collections_ArrayList_size(list);
    for (std::int64_t i = 0; i < size; ++i) {
      auto *entry = static_cast<const char *>(zolv_collections_ArrayList_operator_index(list, i));
      std::int32_t x = 0, y = 0, w = 0, h = 0;
      if (parseClipRectText(entry, x, y, w, h)) state->clip.intersectPositiveRect(x, y, w, h);
    }
  });
}

extern "C" void zolv_gui_windows_Painter__resetNativeClip(void *painter) {
  canvasNative(painter, [&] {
    if (auto state = findPainterState(painter, true)) state->clip = PainterClip{};
  });
}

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
    std::uint64_t depth = state->savedStates.size();
    PainterSavedObjects &objects = state->savedObjectsAt(depth);
    PainterSnapshot snapshot;
    snapshot.depth = depth;
    objects.strokeStyle = objectField(painter, "_strokeStyle");
    objects.fillStyle = objectField(painter, "_fillStyle");
    snapshot.lineWidth = Zolv_getField_double(painter, "_lineWidth");
    objects.lineCap = objectField(painter, "_lineCap");
    objects.lineJoin = objectField(painter, "_lineJoin");
    snapshot.miterLimit = Zolv_getField_double(painter, "_miterLimit");
    objects.lineDash = objectField(painter, "_lineDash");
    if (objects.lineDash != nullptr) {
      std::int64_t size = zolv_collections_ArrayList_size(objects.lineDash);
      for (std::int64_t i = 0; i < size; ++i) {
        void *element = zolv_collections_ArrayList_operator_index(objects.lineDash, i);
        snapshot.lineDash.push_back(element == nullptr ? 0.0 : Zolv_getField_double(element, "_value"));
      }
    }
    snapshot.lineDashOffset = Zolv_getField_double(painter, "_lineDashOffset");
    objects.font = objectField(painter, "_font");
    objects.textAlign = objectField(painter, "_textAlign");
    objects.textBaseline = objectField(painter, "_textBaseline");
    snapshot.globalAlpha = Zolv_getField_double(painter, "_globalAlpha");
    objects.globalCompositeOperation = objectField(painter, "_globalCompositeOperation");
    snapshot.antialiasingEnabled = Zolv_getField_i1(painter, "_antialiasingEnabled") != 0;
    snapshot.textAntialiasingEnabled = Zolv_getField_i1(painter, "_textAntialiasingEnabled") != 0;
    snapshot.imageSmoothingEnabled = Zolv_getField_i1(painter, "_imageSmoothingEnabled") != 0;
    objects.fillRule = objectField(painter, "_fillRule");
    objects.shadowColor = objectField(painter, "_shadowColor");
    if (objects.shadowColor != nullptr) {
      snapshot.hasShadowColor = true;
      snapshot.shadowRed = Zolv_getField_i64(objects.shadowColor, "_red");
      snapshot.shadowGreen = Zolv_getField_i64(objects.shadowColor, "_green");
      snapshot.shadowBlue = Zolv_getField_i64(objects.shadowColor, "_blue");
      snapshot.shadowAlpha = Zolv_getField_double(objects.shadowColor, "_alpha");
    }
    snapshot.shadowBlur = Zolv_getField_double(painter, "_shadowBlur");
    snapshot.shadowOffsetX = Zolv_getField_double(painter, "_shadowOffsetX");
    snapshot.shadowOffsetY = Zolv_getField_double(painter, "_shadowOffsetY");
    snapshot.transformA = Zolv_getField_double(painter, "_transformA");
    snapshot.transformB = Zolv_getField_double(painter, "_transformB");
    snapshot.transformC = Zolv_getField_double(painter, "_transformC");
    snapshot.transformD = Zolv_getField_double(painter, "_transformD");
    snapshot.transformE = Zolv_getField_double(painter, "_transformE");
    snapshot.transformF = Zolv_getField_double(painter, "_transformF");
    snapshot.clip = state->clip;
    state->savedStates.push_back(std::move(snapshot));
  });
}

extern "C" void zolv_gui_windows_Painter__restoreNativeState(void *painter) {
  canvasNative(painter, [&] {
    auto state = findPainterState(painter, false);
    if (!state || state->savedStates.empty()) return;
    PainterSnapshot snapshot = std::move(state->savedStates.back());
    state->savedStates.pop_back();
    PainterSavedObjects &objects = state->savedObjectsAt(snapshot.depth);
    Zolv_setField_ptr(painter, "_strokeStyle", objects.strokeStyle);
    Zolv_setField_ptr(painter, "_fillStyle", objects.fillStyle);
    Zolv_setField_double(painter, "_lineWidth", snapshot.lineWidth);
    Zolv_setField_ptr(painter, "_lineCap", objects.lineCap);
    Zolv_setField_ptr(painter, "_lineJoin", objects.lineJoin);
    Zolv_setField_double(painter, "_miterLimit", snapshot.miterLimit);
    Zolv_setField_ptr(painter, "_lineDash", objects.lineDash);
    if (objects.lineDash != nullptr) {
      zolv_collections_ArrayList_clear(objects.lineDash);
      for (double value : snapshot.lineDash) {
        zolv_collections_ArrayList_addPrimitiveDouble(objects.lineDash, value, "Double");
      }
    }
    Zolv_setField_double(painter, "_lineDashOffset", snapshot.lineDashOffset);
    Zolv_setField_ptr(painter, "_font", objects.font);
    Zolv_setField_ptr(painter, "_textAlign", objects.textAlign);
    Zolv_setField_ptr(painter, "_textBaseline", objects.textBaseline);
    Zolv_setField_double(painter, "_globalAlpha", snapshot.globalAlpha);
    Zolv_setField_ptr(painter, "_globalCompositeOperation", objects.globalCompositeOperation);
    Zolv_setField_i1(painter, "_antialiasingEnabled", snapshot.antialiasingEnabled);
    Zolv_setField_i1(painter, "_textAntialiasingEnabled", snapshot.textAntialiasingEnabled);
    Zolv_setField_i1(painter, "_imageSmoothingEnabled", snapshot.imageSmoothingEnabled);
    Zolv_setField_ptr(painter, "_fillRule", objects.fillRule);
    Zolv_setField_ptr(painter, "_shadowColor", objects.shadowColor);
    if (snapshot.hasShadowColor && objects.shadowColor != nullptr) {
      Zolv_setField_i64(objects.shadowColor, "_red", snapshot.shadowRed);
      Zolv_setField_i64(objects.shadowColor, "_green", snapshot.shadowGreen);
      Zolv_setField_i64(objects.shadowColor, "_blue", snapshot.shadowBlue);
      Zolv_setField_double(objects.shadowColor, "_alpha", snapshot.shadowAlpha);
    }
    Zolv_setField_double(painter, "_shadowBlur", snapshot.shadowBlur);
    Zolv_setField_double(painter, "_shadowOffsetX", snapshot.shadowOffsetX);
    Zolv_setField_double(painter, "_shadowOffsetY", snapshot.shadowOffsetY);
    Zolv_setField_double(painter, "_transformA", snapshot.transformA);
    Zolv_setField_double(painter, "_transformB", snapshot.transformB);
    Zolv_setField_double(painter, "_transformC", snapshot.transformC);
    Zolv_setField_double(painter, "_transformD", snapshot.transformD);
    Zolv_setField_double(painter, "_transformE", snapshot.transformE);
    Zolv_setField_double(painter, "_transformF", snapshot.transformF);
    state->clip = snapshot.clip;
    state->setTransform(snapshot.transformA, snapshot.transformB, snapshot.transformC, snapshot.transformD,
                        snapshot.transformE, snapshot.transformF);
    state->savedObjectsAt(snapshot.depth) = PainterSavedObjects{};
  });
}

extern "C" void zolv_gui_windows_Painter__clearNativeCommands(void *painter) {
  canvasNative(painter, [&] { resetPainterState(painter); });
}
