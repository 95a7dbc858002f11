// The natives of zolv.regex.RegEx and RegExMatcher: texts are matched as
// UTF-8 bytes with translated patterns; every position the language sees is
// a character index.
#include "runtime/lib/regex/RegexNatives.h"

#include <stdexcept>
#include <utility>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/regex/RegexEngine.h"
#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime {

namespace regex_natives_detail {

using Match = RegexMatch;

// A span of the subject in bytes.
struct ByteSpan {
  std::size_t start;
  std::size_t end;
};

// Reads a runtime string as the UTF-8 bytes up to its terminating NUL. A null value becomes an
// empty view, so a null text, pattern or replacement behaves like "". The view borrows the runtime
// string's bytes and must not outlive them; the matcher, which needs its text across calls, copies
// it into its state.
std::string_view textOf(const void *text) {
  return text == nullptr ? std::string_view() : std::string_view(static_cast<const char *>(text));
}

// Raises the engine's failure while matching the pattern (null when it is
// not known here) as a RegExException.
void raiseMatchFailure(const std::exception &failure, const std::string *pattern) {
  // The pattern compiled, so a failure while matching is the engine's bound
  // on the work or memory of one match, not a fault of the pattern.
  if (const auto *error = dynamic_cast<const boost::regex_error *>(&failure)) {
    // The engine's own kind is passed on, so the message tells a search that ran out of steps from
    // one that ran out of stack.
    raiseRegexTooComplex(error->code(), pattern);
  } else if (dynamic_cast<const std::bad_alloc *>(&failure) != nullptr) {
    // An allocation failure carries no engine kind, so it is reported under the one for exhausted
    // match memory.
    raiseRegexTooComplex(boost::regex_constants::error_stack, pattern);
  } else {
    raiseRegexTooComplex(boost::regex_constants::error_complexity, pattern);
  }
}

// Visits every match of the whole text in the engine's standard iteration
// order: after a non-empty match the next search starts where it ended (the
// bytes before are visible to "^", "\b" and look-behinds); after an empty match a non-empty
// one at the same point is tried first, else the search moves on by one
// whole character, so no piece or match starts inside a multi-byte one.
// `visit` returns false to stop. False after an engine failure (raised).
template <class Visit> bool forEachMatch(RegexRuntimeState &state, std::string_view text, Visit &&visit) {
  // The form is chosen once for the whole iteration. Both forms work on the same bytes, so the
  // offsets below mean the same whichever one is used.
  const boost::regex &regex = state.regexForText(text);
  const char *begin = text.data();
  const char *end = begin + text.size();
  try {
    // One match object is reused for each search, so a visitor must copy what it needs before it
    // returns; the next search overwrites it.
    Match match;
    std::size_t from = 0;
    // Set after an empty match at `from`: the next search must then be non-empty and start exactly
    // there. For "a*" over "baac" the visited spans are (0,0), (1,3), (3,3) and (4,4): the retry
    // at 0 fails on "b", the search from 1 takes "aa", the retry at 3 fails on "c", and the last
    // search finds the empty match at the end.
    bool tryNonEmptyAt = false;
    for (;;) {
      const char *start = begin + from;
      boost::match_flag_type flags = boost::match_default;
      // Past the first byte the engine may look at the byte before `start`, and `start` no longer
      // counts as the beginning of the text. Without these flags "^" would match again at each
      // restart, so replacing "^a" in "aaa" would change all three letters.
      if (from > 0) flags |= boost::match_prev_avail | boost::match_not_bob;
      bool found = false;
      if (tryNonEmptyAt) {
        // match_not_null refuses another empty match and match_continuous refuses one that starts
        // later, so this search either makes progress at this point or fails.
        found = boost::regex_search(start, end, match, regex,
                                    flags | boost::match_not_null | boost::match_continuous, begin);
        if (!found) {
          if (start == end) return true;
          // Before the end the length is at least 1, even for a malformed byte, so the loop makes
          // progress. At the end it would be 0, which is why that case returns first.
          from += utf8SequenceLengthAt(text, from);
          tryNonEmptyAt = false;
          continue;
        }
      } else {
        found = boost::regex_search(start, end, match, regex, flags, begin);
        // An ordinary search looks through the whole rest of the text, so finding nothing ends the
        // iteration. This counts as success: true means completed, not that something matched.
        if (!found) return true;
      }
      // A visitor that stops early also gives true, so callers can keep false for a raised
      // failure.
      if (!visit(match)) return true;
      const auto matchEnd = static_cast<std::size_t>(match[0].second - begin);
      if (match[0].first != match[0].second) {
        from = matchEnd;
        tryNonEmptyAt = false;
      } else {
        // An empty match at the end of the text is the last possible one, since no non-empty match
        // can start there.
        if (matchEnd >= text.size()) return true;
        from = matchEnd;
        tryNonEmptyAt = true;
      }
    }
  } catch (const std::exception &failure) {
    // `visit` runs inside the try as well, so a standard exception it throws ends here and does
    // not reach guardRegexNative.
    raiseMatchFailure(failure, &state.pattern);
    return false;
  }
}

// Offsets count from `begin`, which must be the start of the text the match was made on, not the
// point its search started from. The result has meaning for a group that took part in the match;
// for others, test `matched` first, as recordMatcherGroups does.
ByteSpan spanOf(const Match &match, std::size_t group, const char *begin) {
  return {static_cast<std::size_t>(match[group].first - begin), static_cast<std::size_t>(match[group].second - begin)};
}

// The spans of every match; false after an engine failure.
bool collectMatchSpans(RegexRuntimeState &state, std::string_view text, std::vector<ByteSpan> &spans) {
  // Collecting the spans first lets callers size their result array exactly, and lets replaceLast
  // know which match is the last.
  return forEachMatch(state, text, [&](const Match &match) {
    spans.push_back(spanOf(match, 0, text.data()));
    return true;
  });
}

// A new array of the class, sized to `count`; null when it cannot be made.
void *newSizedArray(const char *className, std::size_t count) {
  void *array = Zolv_allocObject(className);
  if (array == nullptr) return nullptr;
  // The constructor gets the final length, so callers fill the elements by index from 0 to count -
  // 1.
  zolv_collections_Array_ctor(array, static_cast<std::int64_t>(count));
  return array;
}

void *newMatchResult(std::string_view matched) {
  void *result = Zolv_allocObject("zolv.regex.MatchResult");
  if (result == nullptr) return nullptr;
  Zolv_setField_ptr(result, "_value", newRuntimeString(matched));
  return result;
}

// The replacement with its "$" sequences expanded for one match.
void appendExpandedReplacement(std::string &out, std::string_view replacement, const Match &match,
                               std::string_view text, std::size_t previousEnd) {
  const char *begin = text.data();
  const std::size_t groups = match.size();
  const ByteSpan whole = spanOf(match, 0, begin);
  auto appendGroup = [&](std::size_t group) {
    // A group that does not exist or took no part in the match adds nothing to the output.
    if (group < groups && match[group].matched) out.append(match[group].first, match[group].second);
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    // A "$" as the last character has nothing to select and is copied as it stands.
    if (c != '$' || i + 1 >= replacement.size()) {
      out += c;
      continue;
    }
    const char next = replacement[i + 1];
    if (next == '$') {
      out += '$';
      ++i;
    } else if (next == '&') {
      out.append(text.substr(whole.start, whole.end - whole.start));
      ++i;
    } else if (next == '`') {
      // The text since the previous match, not since the start of the text. Replacing "a" in
      // "xaya" with "[$`]" gives "x[x]y[y]": the second match sees only "y". This relies on the
      // caller passing the end of the previous match, not of this one.
      out.append(text.substr(previousEnd, whole.start - previousEnd));
      ++i;
    } else if (next == '\'') {
      out.append(text.substr(whole.end));
      ++i;
    } else if (isDigit(next)) {
      // Two digits are taken together whenever both are there, whatever the number of groups:
      // "$12" means group 12 and adds nothing in a pattern with three groups, while "$1x" means
      // group 1 followed by "x".
      const bool twoDigits = i + 2 < replacement.size() && isDigit(replacement[i + 2]);
      const std::size_t number =
          twoDigits ? static_cast<std::size_t>((next - '0') * 10 + (replacement[i + 2] - '0'))
                    : static_cast<std::size_t>(next - '0');
      const std::size_t used = twoDigits ? 2 : 1;
      if (number == 0) {
        // Zero selects no group, so "$0" and "$00" are copied unchanged, with the "$" and the
        // digits used.
        out.append(replacement.substr(i, used + 1));
      } else {
        appendGroup(number);
      }
      // Skips the digits, and the loop's own step skips the "$": for "$12x" at 0, i becomes 2 here
      // and 3 at the next round, which copies "x".
      i += used;
    } else {
      // An unknown sequence such as "$x" is kept whole.
      out += '$';
      out += next;
      ++i;
    }
  }
}

// First ends the iteration by returning false from the visitor, after the one match has been
// replaced.
enum class ReplaceMode { All, First };

// Builds the result in one pass: the text before each match, the expanded replacement, and at the
// end what follows the last match. For "\d" with "<$&>" over "a1b2", All gives "a<1>b<2>"; First
// stops after one match, and the tail "b2" is added unchanged, giving "a<1>b2".
void *replaceMatches(void *regexObject, void *textValue, void *replacementValue, ReplaceMode mode) {
  const std::string_view text = textOf(textValue);
  const std::string_view replacement = textOf(replacementValue);
  auto unchanged = [&]() -> void * { return newRuntimeString(text); };
  std::shared_ptr<RegexRuntimeState> state = regexStateOf(regexObject);
  if (!state) return unchanged();
  std::string out;
  std::size_t previousEnd = 0;
  bool any = false;
  const bool completed = forEachMatch(*state, text, [&](const Match &match) {
    const ByteSpan whole = spanOf(match, 0, text.data());
    out.append(text.substr(previousEnd, whole.start - previousEnd));
    // Must run before previousEnd moves on, since "$`" needs the end of the match before this one.
    appendExpandedReplacement(out, replacement, match, text, previousEnd);
    previousEnd = whole.end;
    // previousEnd cannot tell whether there was a match: an empty match at the start leaves it at
    // 0, yet its replacement has to be inserted.
    any = true;
    return mode == ReplaceMode::All;
  });
  // The exception is already raised, so the half-built output is dropped and an empty string
  // returned.
  if (!completed) return newRuntimeString(std::string_view());
  if (!any) return unchanged();
  out.append(text.substr(previousEnd));
  return newRuntimeString(out);
}

// Wraps the body of each native, so that a standard exception becomes a raised runtime error and
// the caller gets `fallback` instead of an exception crossing the C interface. Natives that return
// nothing use int and ignore the result.
template <class Result, class Body> Result guardRegexNative(Result fallback, Body &&body) {
  try {
    // std::bad_alloc is itself a std::exception, so it has to be caught first to be raised as an
    // out-of-memory error.
    return body();
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  } catch (const std::exception &failure) {
    // The pattern is out of reach here, so the message comes without it. Natives that search
    // directly have an inner catch that names the pattern.
    raiseMatchFailure(failure, nullptr);
  }
  return fallback;
}

// Fills the matcher's group vectors from a match of its text.
void recordMatcherGroups(RegexMatcherRuntimeState &state, const Match &match) {
  // The match must point into state.text, and the caller holds the state's mutex. Index 0 is the
  // whole match, so a pattern with two groups fills three entries.
  const char *begin = state.text.data();
  const std::size_t groups = match.size();
  state.groupTexts.assign(groups, std::string());
  // A start of -1 marks a group that took no part. This keeps it apart from a group that matched
  // the empty string, whose text is empty as well but whose start is a real index.
  state.groupStarts.assign(groups, -1);
  state.groupEnds.assign(groups, -1);
  for (std::size_t g = 0; g < groups; ++g) {
    if (!match[g].matched) continue;
    const ByteSpan span = spanOf(match, g, begin);
    // For a two-byte character followed by "1", a match of the "1" covers bytes 2 to 3 and is
    // recorded as characters 1 to 2.
    state.groupTexts[g].assign(match[g].first, match[g].second);
    // Over an ASCII text every byte is one character.
    state.groupStarts[g] = state.asciiText ? static_cast<std::int64_t>(span.start)
                                           : byteOffsetToCharIndex(state.text, state.checkpoints, span.start);
    state.groupEnds[g] = state.asciiText ? static_cast<std::int64_t>(span.end)
                                         : byteOffsetToCharIndex(state.text, state.checkpoints, span.end);
  }
  state.hasMatch = true;
}

// The caller holds the state's mutex. Position and `done` are left alone, so the caller decides
// where the next search starts.
void clearMatcherGroups(RegexMatcherRuntimeState &state) {
  state.hasMatch = false;
  state.groupTexts.clear();
  state.groupStarts.clear();
  state.groupEnds.clear();
}

// The matcher state and the group index checked, for group, start and end;
// none after raising.
std::shared_ptr<RegexMatcherRuntimeState> checkedGroupAccess(void *matcher, std::int64_t group,
                                                             std::unique_lock<std::mutex> &lock) {
  std::shared_ptr<RegexMatcherRuntimeState> state = matcherStateOf(matcher);
  if (!state) return nullptr;
  // The lock goes into the caller's variable, so the mutex stays held after this returns and
  // another thread's find or reset cannot change the vectors while the caller reads them.
  lock = std::unique_lock<std::mutex>(state->mutex);
  // Tested before the index, so with no current match the error is about the missing match,
  // whatever group was asked for.
  if (!state->hasMatch) {
    Zolv_raise(raised::IllegalStateException, "No successful regular expression match is current");
    return nullptr;
  }
  if (group < 0 || static_cast<std::uint64_t>(group) >= state->groupStarts.size()) {
    Zolv_raise(raised::IndexException, "Regular expression group index is out of bounds");
    return nullptr;
  }
  return state;
}

} // namespace regex_natives_detail

} // namespace zolv::runtime

namespace rnd = zolv::runtime::regex_natives_detail;
namespace rt = zolv::runtime;

extern "C" {

void zolv_regex_RegEx_ctor(void *object, void *pattern, std::int64_t flags) {
  if (object == nullptr) return;
  rnd::guardRegexNative<int>(0, [&] {
    const std::string_view text = rnd::textOf(pattern);
    std::shared_ptr<rt::RegexRuntimeState> state = rt::compileRegexState(text, flags);
    // compileRegexState has already raised the error. Nothing is stored and no field is written
    // for a pattern that does not compile.
    if (!state) return 0;
    // Has to agree with the revision field written below, since a difference between the two makes
    // regexStateOf compile the pattern again.
    state->revision = 0;
    // Linked before storing, because liveRegexStateOf drops an entry whose owner is not the object
    // it is asked for.
    state->linkOwner(object);
    rt::storeRegexState(object, std::move(state));
    zolv::runtime::nf::writeText<zolv::runtime::NativeField::RegexPattern>(object, rt::newRuntimeString(text));
    zolv::runtime::nf::writeInt<zolv::runtime::NativeField::Flags>(object, flags);
    zolv::runtime::nf::writeInt<zolv::runtime::NativeField::RegexRevision>(object, 0);
    return 0;
  });
}

// Gives the text of the first match, or null both when nothing matches and when an error was
// raised.
void *zolv_regex_RegEx__findRaw(void *object, void *text) {
  return rnd::guardRegexNative<void *>(nullptr, [&]() -> void * {
    std::shared_ptr<rt::RegexRuntimeState> state = rt::regexStateOf(object);
    if (!state) return nullptr;
    const std::string_view subject = rnd::textOf(text);
    rnd::Match match;
    try {
      const boost::regex &regex = state->regexForText(subject);
      if (!boost::regex_search(subject.data(), subject.data() + subject.size(), match, regex)) return nullptr;
    } catch (const std::exception &failure) {
      rnd::raiseMatchFailure(failure, &state->pattern);
      return nullptr;
    }
    return rt::newRuntimeStringFromBytes(match[0].first, static_cast<std::uint64_t>(match[0].length()));
  });
}

// A null from _findRaw is passed on as null, so "no match" and a raised error look the same here
// apart from the pending exception.
void *zolv_regex_RegEx_find(void *object, void *text) {
  void *raw = zolv_regex_RegEx__findRaw(object, text);
  if (raw == nullptr) return nullptr;
  return rnd::guardRegexNative<void *>(nullptr, [&] { return rnd::newMatchResult(rnd::textOf(raw)); });
}

void *zolv_regex_RegEx__findAllRaw(void *object, void *text) {
  return rnd::guardRegexNative<void *>(nullptr, [&]() -> void * {
    std::shared_ptr<rt::RegexRuntimeState> state = rt::regexStateOf(object);
    if (!state) return nullptr;
    const std::string_view subject = rnd::textOf(text);
    std::vector<rnd::ByteSpan> spans;
    // Null stands for a failure; a text without a match goes on and gives an array of length 0.
    if (!rnd::collectMatchSpans(*state, subject, spans)) return nullptr;
    void *array = rnd::newSizedArray("zolv.collections.Array<String>", spans.size());
    if (array == nullptr) return nullptr;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      void *piece = rt::newRuntimeString(subject.substr(spans[i].start, spans[i].end - spans[i].start));
      zolv_collections_Array_operator_index_eq(array, static_cast<std::int64_t>(i), piece);
    }
    return array;
  });
}

// The MatchResult of each match straight from the match spans: the same
// array _findAllRaw would give, wrapped, without making it first.
void *zolv_regex_RegEx_findAll(void *object, void *text) {
  return rnd::guardRegexNative<void *>(nullptr, [&]() -> void * {
    std::shared_ptr<rt::RegexRuntimeState> state = rt::regexStateOf(object);
    if (!state) return nullptr;
    const std::string_view subject = rnd::textOf(text);
    std::vector<rnd::ByteSpan> spans;
    if (!rnd::collectMatchSpans(*state, subject, spans)) return nullptr;
    void *array = rnd::newSizedArray("zolv.collections.Array<zolv.regex.MatchResult>", spans.size());
    if (array == nullptr) return nullptr;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      void *result = rnd::newMatchResult(subject.substr(spans[i].start, spans[i].end - spans[i].start));
      zolv_collections_Array_operator_index_eq(array, static_cast<std::int64_t>(i), result);
    }
    return array;
  });
}

bool zolv_regex_RegEx_matches(void *object, void *text) {
  return rnd::guardRegexNative<bool>(false, [&] {
    std::shared_ptr<rt::RegexRuntimeState> state = rt::regexStateOf(object);
    if (!state) return false;
    const std::string_view subject = rnd::textOf(text);
    try {
      // With a match of its own type, so that the search has the natives' bound.
      rnd::Match match;
      // regex_match has to cover the whole text: "\d+" accepts "12" but not "12a". Only yes or no
      // is needed, so match_any lets the engine settle for any match instead of looking for the
      // preferred one.
      return boost::regex_match(subject.data(), subject.data() + subject.size(), match, state->regexForText(subject),
                                boost::match_any);
    } catch (const std::exception &failure) {
      rnd::raiseMatchFailure(failure, &state->pattern);
      return false;
    }
  });
}

void *zolv_regex_RegEx_replace(void *object, void *text, void *replacement) {
  return rnd::guardRegexNative<void *>(nullptr, [&] {
    return rnd::replaceMatches(object, text, replacement, rnd::ReplaceMode::All);
  });
}

void *zolv_regex_RegEx_replaceFirst(void *object, void *text, void *replacement) {
  return rnd::guardRegexNative<void *>(nullptr, [&] {
    return rnd::replaceMatches(object, text, replacement, rnd::ReplaceMode::First);
  });
}

void *zolv_regex_RegEx_replaceLast(void *object, void *text, void *replacement) {
  return rnd::guardRegexNative<void *>(nullptr, [&]() -> void * {
    const std::string_view subject = rnd::textOf(text);
    std::shared_ptr<rt::RegexRuntimeState> state = rt::regexStateOf(object);
    if (!state) return rt::newRuntimeString(subject);
    std::vector<rnd::ByteSpan> spans;
    if (!rnd::collectMatchSpans(*state, subject, spans)) {
      return rt::newRuntimeString(std::string_view());
    }
    if (spans.empty()) return rt::newRuntimeString(subject);
    const rnd::ByteSpan last = spans.back();
    // Joins the text before the last match, the replacement and the text after it. For "\d" with
    // "X" over "a1b2" the last span is (3,4), which gives "a1bX". The replacement is inserted as
    // it stands, without passing through appendExpandedReplacement.
    std::string out(subject.substr(0, last.start));
    out.append(rnd::textOf(replacement));
    out.append(subject.substr(last.end));
    return rt::newRuntimeString(out);
  });
}

void *zolv_regex_RegEx_split(void *object, void *text) {
  return rnd::guardRegexNative<void *>(nullptr, [&]() -> void * {
    std::shared_ptr<rt::RegexRuntimeState> state = rt::regexStateOf(object);
    if (!state) return nullptr;
    const std::string_view subject = rnd::textOf(text);
    std::vector<rnd::ByteSpan> spans;
    if (!rnd::collectMatchSpans(*state, subject, spans)) return nullptr;
    std::vector<rnd::ByteSpan> pieces;
    std::size_t previousEnd = 0;
    for (const rnd::ByteSpan &span : spans) {
      // Each match closes the piece that began where the previous match ended, so a match at the
      // very start gives an empty first piece: splitting ",a" at "," gives "" and "a".
      pieces.push_back({previousEnd, span.start});
      previousEnd = span.end;
    }
    // The rest of the text is added if there is any, so "a,b," split at "," gives "a" and "b" with
    // no empty piece at the end. Without a match the whole text is the one piece, even when it is
    // empty.
    if (spans.empty() || previousEnd < subject.size()) pieces.push_back({previousEnd, subject.size()});
    void *array = rnd::newSizedArray("zolv.collections.Array<String>", pieces.size());
    if (array == nullptr) return nullptr;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      void *piece = rt::newRuntimeString(subject.substr(pieces[i].start, pieces[i].end - pieces[i].start));
      zolv_collections_Array_operator_index_eq(array, static_cast<std::int64_t>(i), piece);
    }
    return array;
  });
}

void *zolv_regex_RegEx_matcher(void *object, void *text) {
  return rnd::guardRegexNative<void *>(nullptr, [&]() -> void * {
    std::shared_ptr<rt::RegexRuntimeState> compiled = rt::regexStateOf(object);
    if (!compiled) return nullptr;
    void *matcher = Zolv_allocObject("zolv.regex.RegExMatcher");
    if (matcher == nullptr) return nullptr;
    auto state = std::make_shared<rt::RegexMatcherRuntimeState>();
    state->regex = std::move(compiled);
    // A copy, because later find calls search this text again and the recorded offsets refer to
    // it.
    state->text = std::string(rnd::textOf(text));
    // Tested once here; each find then passes the answer to regexFor instead of scanning the text
    // again.
    state->asciiText = rt::isAsciiText(state->text);
    if (!state->asciiText) state->checkpoints = rt::charOffsetCheckpoints(state->text);
    // The state is linked and filled before it is stored, and `state` is empty after the move.
    state->linkOwner(matcher);
    rt::storeMatcherState(matcher, std::move(state));
    return matcher;
  });
}

bool zolv_regex_RegExMatcher_find(void *matcher) {
  return rnd::guardRegexNative<bool>(false, [&] {
    std::shared_ptr<rt::RegexMatcherRuntimeState> state = rt::matcherStateOf(matcher);
    if (!state) return false;
    std::lock_guard<std::mutex> lock(state->mutex);
    // Set once the text is used up; until reset, each further call gives false without searching.
    if (state->done) {
      state->hasMatch = false;
      return false;
    }
    const std::string &text = state->text;
    // Keeps the start of the search within the text.
    const std::size_t from = std::min<std::size_t>(state->position, text.size());
    rnd::Match match;
    bool found = false;
    try {
      found = boost::regex_search(text.data() + from, text.data() + text.size(), match,
                                  state->regex->regexFor(state->asciiText));
    } catch (const std::exception &failure) {
      // Position and `done` stay as they were, so another call searches from the same place again,
      // while group access raises until a find succeeds.
      rnd::clearMatcherGroups(*state);
      rnd::raiseMatchFailure(failure, &state->regex->pattern);
      return false;
    }
    if (!found) {
      state->done = true;
      rnd::clearMatcherGroups(*state);
      return false;
    }
    rnd::recordMatcherGroups(*state, match);
    const auto end = static_cast<std::size_t>(match[0].second - text.data());
    if (match[0].first != match[0].second) {
      // A match that reaches the end does not set `done`, since an empty match may still follow:
      // "a*" over "aa" first gives "aa" and then an empty match at 2.
      state->position = end;
    } else if (end < text.size()) {
      // Starting again at `end` would find the same empty match each time, so the next search
      // starts one whole character later: an empty match at byte 0 before a three-byte character
      // sets the position to 3.
      state->position = end + rt::utf8SequenceLengthAt(text, end);
    } else {
      // The empty match at the end still counts for this call; the next one gives false.
      state->done = true;
    }
    return true;
  });
}

void *zolv_regex_RegExMatcher_group(void *matcher, std::int64_t group) {
  return rnd::guardRegexNative<void *>(nullptr, [&]() -> void * {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<rt::RegexMatcherRuntimeState> state = rnd::checkedGroupAccess(matcher, group, lock);
    if (!state) return nullptr;
    const auto g = static_cast<std::size_t>(group);
    // Null means the group took no part in the match; one that matched nothing goes on with its
    // empty text.
    if (state->groupStarts[g] < 0) return nullptr;
    return rt::newRuntimeString(state->groupTexts[g]);
  });
}

std::int64_t zolv_regex_RegExMatcher_start(void *matcher, std::int64_t group) {
  return rnd::guardRegexNative<std::int64_t>(-1, [&]() -> std::int64_t {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<rt::RegexMatcherRuntimeState> state = rnd::checkedGroupAccess(matcher, group, lock);
    // -1 is given both for a group that took no part and after an error; only the latter has an
    // exception raised.
    return state ? state->groupStarts[static_cast<std::size_t>(group)] : -1;
  });
}

std::int64_t zolv_regex_RegExMatcher_end(void *matcher, std::int64_t group) {
  return rnd::guardRegexNative<std::int64_t>(-1, [&]() -> std::int64_t {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<rt::RegexMatcherRuntimeState> state = rnd::checkedGroupAccess(matcher, group, lock);
    // The index just past the group's last character, so end minus start is its length in
    // characters.
    return state ? state->groupEnds[static_cast<std::size_t>(group)] : -1;
  });
}

void zolv_regex_RegExMatcher_reset(void *matcher) {
  rnd::guardRegexNative<int>(0, [&] {
    std::shared_ptr<rt::RegexMatcherRuntimeState> state = rt::matcherStateOf(matcher);
    if (!state) return 0;
    std::lock_guard<std::mutex> lock(state->mutex);
    // Text, checkpoints and compiled pattern are kept, so the next find starts over on the same
    // text. With the groups cleared, group, start and end raise until that find succeeds.
    state->position = 0;
    state->done = false;
    rnd::clearMatcherGroups(*state);
    return 0;
  });
}

} // extern "C"
