// The regular-expression engine under zolv.regex: patterns are rewritten so
// that "." and each non-ASCII literal stand for whole UTF-8 characters,
// compiled once per RegEx object and revision, and matched as bytes; match
// offsets are mapped back to the character indexes of runtime strings. A
// text without a byte from 0x80 up is matched with a second, byte-wise form
// of the pattern, which matches the same there and runs faster.
//
// Process-wide state, created on first use:
//   regexStateCache      hidden key of a RegEx object -> its compiled state;
//                        one mutex (regexStateCacheMutex) guards the map.
//   regexMatcherRegistry hidden key of a RegExMatcher -> its match state;
//                        one mutex guards the map, and each state has its own
//                        mutex for the fields it holds.
// Entries whose owner the collector freed are purged before every lookup.
#pragma once

#include <boost/regex.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zolv::runtime {

// The allocator of every match the natives make. Matches of this type run in
// a matcher instantiated here rather than in the engine's library, so that
// its bound on the work of one search is regexStateBudget (below) and not
// the engine's own, which grows with the cube of the translated pattern's
// length (a pattern of many "." ran for minutes) and is only 100,000 steps
// for a short pattern over a short text (a nested lazy repetition gave up
// where a search of a few million steps answers).
template <class T> struct RegexMatchAllocator : std::allocator<T> {
  template <class U> struct rebind {
    using other = RegexMatchAllocator<U>;
  };
  RegexMatchAllocator() = default;
  template <class U> RegexMatchAllocator(const RegexMatchAllocator<U> &) noexcept {}
};
using RegexMatch = boost::match_results<const char *, RegexMatchAllocator<boost::sub_match<const char *>>>;

// The steps one search may take over a text of `textBytes` bytes before it
// gives up with the engine's complexity error: a fixed allowance, so that a
// short text always answers, and a share for each byte, so that a search
// through a long text does; it counts the engine's steps, whatever the
// length of the translated pattern.
std::ptrdiff_t regexStateBudget(std::ptrdiff_t textBytes);

// True when no byte of the text is 0x80 or above.
bool isAsciiText(std::string_view text);

// The compiled pattern of one RegEx object, shared by the cache and the
// matchers made from it.
struct RegexRuntimeState {
  void *owner = nullptr;  // disappearing link: null once the object is freed
  bool ownerLinked = false;
  std::string pattern;
  std::int64_t flags = 0;
  std::int64_t revision = 0;
  boost::regex regex;
  // The byte-wise form for ASCII texts, when its pattern differs from the
  // one of `regex`; compiled on first use (see regexFor).
  std::string asciiPattern;
  boost::regex::flag_type options = boost::regex::ECMAScript;

  RegexRuntimeState() = default;
  RegexRuntimeState(const RegexRuntimeState &) = delete;
  RegexRuntimeState &operator=(const RegexRuntimeState &) = delete;
  ~RegexRuntimeState();
  // Makes `object` the owner, registered as a disappearing link.
  void linkOwner(void *object);
  // The compiled form to match a text with: the byte-wise one when the text
  // is all ASCII (isAsciiText) and that form compiled, else `regex`.
  const boost::regex &regexFor(bool asciiText);
  // regexFor of the text, which is only tested where there are two forms.
  const boost::regex &regexForText(std::string_view text) {
    return asciiPattern.empty() ? regex : regexFor(isAsciiText(text));
  }

private:
  // asciiOnce orders the one compile of asciiRegex before every reader;
  // neither it nor asciiCompiled changes after, so both are read unlocked.
  std::once_flag asciiOnce;
  bool asciiCompiled = false;
  boost::regex asciiRegex;
};

// The state of one RegExMatcher object.
struct RegexMatcherRuntimeState {
  void *owner = nullptr;
  bool ownerLinked = false;
  std::shared_ptr<RegexRuntimeState> regex;
  std::string text;
  std::vector<std::uint64_t> checkpoints;  // empty for an ASCII text
  bool asciiText = false;                 // isAsciiText(text)
  std::uint64_t position = 0;
  bool done = false;
  bool hasMatch = false;
  std::vector<std::string> groupTexts;
  std::vector<std::int64_t> groupStarts;
  std::vector<std::int64_t> groupEnds;
  std::mutex mutex;

  RegexMatcherRuntimeState() = default;
  RegexMatcherRuntimeState(const RegexMatcherRuntimeState &) = delete;
  RegexMatcherRuntimeState &operator=(const RegexMatcherRuntimeState &) = delete;
  ~RegexMatcherRuntimeState();
  void linkOwner(void *object);
};

template <class State> struct RegexStateMap {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, std::shared_ptr<State>> entries;
  // Entries whose owner was freed are dropped once the map has grown to
  // this size, so that a purge costs its share of the stores before it.
  std::size_t purgeAtSize = 64;
};

RegexStateMap<RegexRuntimeState> &regexStateCache();
RegexStateMap<RegexMatcherRuntimeState> &regexMatcherRegistry();

// Length of the UTF-8 sequence starting at byte `offset`: 0 at or past the
// end, 1 for ASCII and for every byte of a malformed or cut-off sequence.
std::size_t utf8SequenceLengthAt(std::string_view text, std::size_t offset);

// The pattern rewritten for UTF-8 subjects (see RegexEngine.cpp); with
// `asciiSubject`, the byte-wise form that matches the same over texts
// without a byte from 0x80 up: classes, "\W", "\D", "\S" and "." stay
// single bytes there. Throws boost::regex_error for a range whose ends are
// out of order.
std::string translateRegexPatternForUtf8(std::string_view pattern, bool asciiSubject = false);

// The dot alternation: exactly one well-formed UTF-8 sequence.
const std::string &utf8DotAlternation();

// Compiles `pattern` (bit 0 of `flags`: ignore ASCII case); none after
// raising RegExException.
std::shared_ptr<RegexRuntimeState> compileRegexState(std::string_view pattern, std::int64_t flags);

// The compiled state of a RegEx object, compiled again when its "_revision"
// changed; none for null or after raising.
std::shared_ptr<RegexRuntimeState> regexStateOf(void *regexObject);

// Raises RegExException "Invalid regular expression: " + the description
// of the engine's error kind.
void raiseInvalidRegex(boost::regex_constants::error_type kind);

// Raises RegExException for a valid pattern whose match ran past the
// bounds of work or memory (regexStateBudget): "Regular expression " + the
// pattern in double quotes (its first 60 characters and "..." when longer)
// + " is too complex to match: " + the description of the engine's error
// kind. Without a pattern (nullptr) the text reads "Regular expression is
// too complex to match: " + the description.
void raiseRegexTooComplex(boost::regex_constants::error_type kind, const std::string *pattern);

// The description of an engine error kind, as "Invalid regular expression: "
// follows it.
std::string regexErrorDescription(boost::regex_constants::error_type kind);

// Drops the entries whose owner the collector freed once the map has grown
// to its purge size, then sets that size to twice what is left (64 at
// least); the map's mutex is held.
template <class State> void purgeCollectedRegexStates(RegexStateMap<State> &map) {
  if (map.entries.size() < map.purgeAtSize) return;
  for (auto it = map.entries.begin(); it != map.entries.end();) {
    if (it->second->ownerLinked && it->second->owner == nullptr) {
      it = map.entries.erase(it);
    } else {
      ++it;
    }
  }
  map.purgeAtSize = std::max<std::size_t>(64, map.entries.size() * 2);
}

// The entry of a live object: one left by a freed object at the same address
// is dropped instead; the map's mutex is held.
template <class State>
std::shared_ptr<State> liveRegexStateOf(RegexStateMap<State> &map, std::uint64_t key, const void *object) {
  const auto found = map.entries.find(key);
  if (found == map.entries.end()) return nullptr;
  if (found->second->owner != object) {
    map.entries.erase(found);
    return nullptr;
  }
  return found->second;
}

// Stores a state under an object's key, after a purge, replacing any entry.
void storeRegexState(void *regexObject, std::shared_ptr<RegexRuntimeState> state);
void storeMatcherState(void *matcherObject, std::shared_ptr<RegexMatcherRuntimeState> state);

// The matcher state of a RegExMatcher; raises "IllegalStateException"
// "RegExMatcher is not initialized" and gives none for null or unknown.
std::shared_ptr<RegexMatcherRuntimeState> matcherStateOf(void *matcherObject);

// Byte offsets of every 64th character of the text.
std::vector<std::uint64_t> charOffsetCheckpoints(std::string_view text);

// The character index at byte offset `offset`; -1 inside a character or
// past the end.
std::int64_t byteOffsetToCharIndex(std::string_view text, const std::vector<std::uint64_t> &checkpoints,
                                   std::uint64_t offset);

} // namespace zolv::runtime

// The engine asks this member for the bound of each search it starts.
template <>
void boost::BOOST_REGEX_DETAIL_NS::perl_matcher<
    const char *, zolv::runtime::RegexMatchAllocator<boost::sub_match<const char *>>,
    boost::regex_traits<char>>::estimate_max_state_count(std::random_access_iterator_tag *);
