/*
 * Measures text widths and turns a press position into a caret index. The Painter's native looks
 * in the calling thread's slots, then in the locked shared table, and measures with a per-thread
 * font when both miss, storing a successful result in both. The window functions use the fonts
 * kept in GuiWindowState and bypass that cache. Hit-testing works out where the aligned text
 * starts, then searches over prefix widths measured with the same font and the same masked or
 * plain text.
 */
#include "runtime/lib/gui/text/TextMeasure.h"

#include "platform/display/Fonts.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/text/CodePoints.h"
#include "runtime/lib/gui/text/FontSpec.h"
#include "runtime/lib/text/AsciiText.h"
#include "runtime/lib/gui/GuiFields.h"

#include <memory>

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

namespace {

constexpr std::uint64_t fnvOffsetBasis = 0x14650fb0739d0383ULL;
constexpr std::uint64_t fnvPrime = 0x100000001b3ULL;
// Must stay a power of two, because a slot is picked with `hash & (threadSlotCount - 1)`; another
// size would leave some slots unreachable.
constexpr std::size_t threadSlotCount = 8192; // indexed by the low 13 bits

void hashBytes(std::uint64_t &hash, std::string_view bytes) {
  for (char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= fnvPrime;
  }
  // This closing step marks where a text ends, so "ab" + "c" and "a" + "bc" feed different byte
  // runs into the hash.
  hash ^= 0xff;
  hash *= fnvPrime;
}

// The full key is kept beside the hash, since different keys can share a slot or even a hash; a
// hit needs all three texts to match.
struct TextWidthSlot {
  std::uint64_t hash = 0; // 0: empty
  std::string backend;
  std::string font;
  std::string text;
  double width = 0;
};

// This thread's direct-mapped slots, made on its first measurement.
TextWidthSlot *threadSlots() {
  thread_local std::unique_ptr<TextWidthSlot[]> slots;
  if (!slots) slots = std::make_unique<TextWidthSlot[]>(threadSlotCount);
  return slots.get();
}

SharedTextWidthTable &sharedTextWidths() {
  // Allocated once and never deleted, so threads still running at process exit cannot find it
  // destroyed.
  static auto *table = new SharedTextWidthTable();
  return *table;
}

// The fonts this thread measures with, one per font text exactly
// as given; deleted when the thread ends.
struct MeasureContext {
  std::unordered_map<std::string, display::FontHandle> fonts;
  ~MeasureContext() {
    for (auto &[spec, font] : fonts) display::destroyFont(font);
  }
};

MeasureContext &measureContext() {
  thread_local MeasureContext context;
  return context;
}

const char *textOf(const char *text) { return text == nullptr ? "" : text; }

// Keeps the low 32 bits: 4294967301 becomes 5.
std::int32_t lowInt(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

} // namespace

std::uint64_t textWidthKeyHash(std::string_view backend, std::string_view font, std::string_view text) {
  std::uint64_t hash = fnvOffsetBasis;
  hashBytes(hash, backend);
  hashBytes(hash, font);
  hashBytes(hash, text);
  return hash == 0 ? 1 : hash;
}

bool SharedTextWidthTable::lookup(std::uint64_t hash, std::string_view backend, std::string_view font,
                                  std::string_view text, double &width) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = entries_.find(hash);
  if (found == entries_.end()) return false;
  Entry &entry = found->second;
  if (entry.backend != backend || entry.font != font || entry.text != text) return false;
  // Splicing moves the list node to the front without copying it, so `entry.place` stays valid.
  recency_.splice(recency_.begin(), recency_, entry.place);
  width = entry.width;
  return true;
}

void SharedTextWidthTable::store(std::uint64_t hash, std::string_view backend, std::string_view font,
                                 std::string_view text, double width) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = entries_.find(hash);
  if (found != entries_.end()) {
    Entry &entry = found->second;
    if (entry.backend == backend && entry.font == font && entry.text == text) {
      entry.width = width;
      recency_.splice(recency_.begin(), recency_, entry.place);
      return;
    }
    // Another key with the same hash gives way.
    recency_.erase(entry.place);
    // Erased after the recency node, because `entry` refers into the map element removed here.
    entries_.erase(found);
  }
  if (entries_.size() >= capacity_ && !recency_.empty()) {
    entries_.erase(recency_.back());
    recency_.pop_back();
  }
  // Pushed before the entry is built, because the entry stores recency_.begin() as its place.
  recency_.push_front(hash);
  entries_.emplace(hash, Entry{std::string(backend), std::string(font), std::string(text), width, recency_.begin()});
}

std::size_t SharedTextWidthTable::size() {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

bool lookupCachedTextWidth(std::string_view backend, std::string_view font, std::string_view text, double &width) {
  std::uint64_t hash = textWidthKeyHash(backend, font, text);
  TextWidthSlot &slot = threadSlots()[hash & (threadSlotCount - 1)];
  // A hit here takes no lock and leaves the shared recency order untouched, so the shared table
  // may evict a width that this slot still serves.
  if (slot.hash == hash && slot.backend == backend && slot.font == font && slot.text == text) {
    width = slot.width;
    return true;
  }
  if (!sharedTextWidths().lookup(hash, backend, font, text, width)) return false;
  slot.hash = hash;
  slot.backend = backend;
  slot.font = font;
  slot.text = text;
  slot.width = width;
  return true;
}

void storeCachedTextWidth(std::string_view backend, std::string_view font, std::string_view text, double width) {
  if (width < 0) return;
  std::uint64_t hash = textWidthKeyHash(backend, font, text);
  TextWidthSlot &slot = threadSlots()[hash & (threadSlotCount - 1)];
  slot.hash = hash;
  slot.backend = backend;
  slot.font = font;
  slot.text = text;
  slot.width = width;
  sharedTextWidths().store(hash, backend, font, text, width);
}

display::FontHandle measuringFontForSpec(const std::string &spec) {
  auto &fonts = measureContext().fonts;
  auto found = fonts.find(spec);
  if (found != fonts.end()) return found->second;
  display::FontHandle font = createFontForSpec(spec);
  // A null font is remembered too, so a spec that failed once is not tried again on this thread.
  fonts.emplace(spec, font);
  return font;
}

display::FontHandle windowDefaultFont(GuiWindowState &state) {
  if (state.defaultFont == nullptr) state.defaultFont = display::createFont("Segoe UI", 16, false, false);
  return state.defaultFont;
}

display::FontHandle fontForSpec(GuiWindowState &state, std::string_view spec) {
  std::string key = trimAsciiSpace(spec);
  if (key.empty()) return windowDefaultFont(state);
  auto found = state.fontCache.find(key);
  if (found != state.fontCache.end()) return found->second;
  display::FontHandle font = createFontForSpec(key);
  // A failed spec is not put in fontCache, so each later call tries it again before falling back.
  if (font == nullptr) return windowDefaultFont(state);
  state.fontCache.emplace(std::move(key), font);
  return font;
}

std::int32_t measureTextWidth(GuiWindowState &state, std::string_view text, std::string_view spec) {
  if (text.empty()) return 0;
  display::FontHandle font = spec.empty() ? windowDefaultFont(state) : fontForSpec(state, spec);
  std::int32_t width = 0;
  if (!display::measureTextWidth(font, text, width)) {
    // Multiplied as size_t and then capped, so a very long text cannot overflow the 32-bit result.
    std::size_t estimate = text.size() * 8;
    return estimate > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(estimate);
  }
  return width;
}

std::int32_t textAlignStartX(std::int32_t x, std::int32_t width, std::int32_t paddingX, std::int32_t textWidth,
                             std::string_view align) {
  std::string a = trimAsciiSpace(align);
  asciiLowerInPlace(a);
  std::int32_t padding = paddingX < 0 ? 0 : paddingX;
  std::int32_t inner = width - 2 * padding;
  if (inner <= 0) inner = 0;
  std::int32_t start = x + padding;
  // With x 10, width 100, padding 5 and text width 30, inner is 90 and start 15: right gives 75,
  // center 45. Text wider than the inner width makes the difference negative and starts left of
  // the padding edge.
  if (a == "right" || a == "end") return start + (inner - textWidth);
  if (a == "center") return start + (inner - textWidth) / 2;
  return start;
}

std::int32_t textBoxPositionFromPoint(std::int32_t count, std::int32_t offset,
                                      const std::function<std::int32_t(std::int32_t)> &prefixWidth) {
  if (count == 0 || offset < 1) return 0;
  std::int32_t lo = 1;
  std::int32_t hi = count;
  std::int32_t k = 0;
  bool stopped = false;
  // Binary search for the shortest prefix that reaches `offset`, which needs prefixWidth never to
  // shrink as its argument grows. When no prefix reaches it, lo ends at count + 1 and the answer
  // is count.
  while (lo <= hi) {
    std::int32_t mid = lo + (hi - lo) / 2;
    if (prefixWidth(mid) < offset) {
      lo = mid + 1;
    } else if (mid == 1) {
      k = 1;
      stopped = true;
      break;
    } else {
      hi = mid - 1;
    }
  }
  if (!stopped) k = lo;
  if (k > count) return count;
  std::int32_t wk = prefixWidth(k);
  std::int32_t wp = k == 1 ? 0 : prefixWidth(k - 1);
  // Picks the nearer edge of the character hit, a tie going to the right. With 10-pixel
  // characters, offset 23 finds k = 3 with edges 20 and 30; 3 < 7 gives 2, while offset 25 gives
  // 3.
  return offset - wp < wk - offset ? k - 1 : k;
}

std::string widgetFontSpec(void *widget) {
  if (widget == nullptr) return {};
  void *style = nf::readReference<F::GuiResolvedStyleCache>(widget);
  if (style != nullptr) {
    std::string font = nf::readText<F::GuiFont>(style);
    if (!font.empty()) return font;
  }
  // Reached without a resolved style or when its font is empty; an empty result here makes
  // measureTextWidth use the window's default font.
  return nf::readText<F::GuiFontSpec>(widget);
}

std::string displayTextPrefix(void *box, std::int32_t count) {
  std::string text = nf::readText<F::GuiText>(box);
  std::int32_t total = codePointCount(text);
  std::int32_t m = count < total ? count : total;
  // One star for each code point keeps caret indexes the same as in the real text; a negative
  // count gives no stars.
  if (isPasswordEcho(box)) return std::string(m > 0 ? static_cast<std::size_t>(m) : 0, '*');
  return codePointSubstring(text, 0, m);
}

std::int32_t textBoxPositionFromWindowPoint(GuiWindowState &state, void *box, std::int32_t x) {
  if (box == nullptr) return 0;
  std::string text = nf::readText<F::GuiText>(box);
  if (text.empty()) return 0;
  std::string spec = widgetFontSpec(box);
  std::int32_t count = codePointCount(text);
  std::string display = isPasswordEcho(box) ? std::string(static_cast<std::size_t>(count), '*') : text;
  std::string align = nf::readText<F::GuiTextAlign>(box);
  std::int32_t textWidth = measureTextWidth(state, display, spec);
  std::int32_t paddingX = 0;
  void *style = nf::readReference<F::GuiResolvedStyleCache>(box);
  if (style != nullptr) {
    paddingX = lowInt(nf::readInt<F::GuiPaddingX>(style));
    // A negative padding in the style defers to the box's own field; a style padding of 0 is kept.
    if (paddingX < 0) paddingX = lowInt(nf::readInt<F::GuiPaddingX>(box));
  } else {
    paddingX = lowInt(nf::readInt<F::GuiPaddingX>(box));
  }
  if (paddingX < 1) paddingX = 0;
  std::int32_t start = textAlignStartX(lowInt(nf::readInt<F::GuiX>(box)), lowInt(nf::readInt<F::GuiWidth>(box)),
                                       paddingX, textWidth, align);
  std::int32_t offset = x - start;
  if (offset < 1) return 0;
  // Each probe measures a whole prefix rather than adding up character widths, and the binary
  // search keeps the probes few: about 10 for 1000 characters.
  return textBoxPositionFromPoint(count, offset, [&](std::int32_t k) {
    return measureTextWidth(state, displayTextPrefix(box, k), spec);
  });
}

} // namespace zolv::runtime::gui::windows

extern "C" double zolv_gui_windows_Painter__measureTextWidthNative(const char *font, const char *text) {
  using namespace zolv::runtime::gui::windows;
  return zolv::runtime::runGuardedNative(
      [&]() -> double {
        std::string_view measured = textOf(text);
        if (measured.empty()) return 0;
        std::string_view spec = textOf(font);
        double width = 0;
        if (lookupCachedTextWidth(textWidthBackendName, spec, measured, width)) return width;
        display::FontHandle handle = measuringFontForSpec(std::string(spec));
        std::int32_t measuredWidth = 0;
        // Returns before storing, so a failure is not cached and the next call measures again.
        if (!display::measureTextWidth(handle, measured, measuredWidth)) return -1;
        width = measuredWidth;
        storeCachedTextWidth(textWidthBackendName, spec, measured, width);
        return width;
      },
      -1.0);
}
