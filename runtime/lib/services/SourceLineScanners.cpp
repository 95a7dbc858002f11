/*
 * Sorts every line of a source text into exactly one of blank, comment or code, and adds up
 * complexity keywords and distinct lines along the way. The scanners share one shape:
 * forEachSourceLine cuts the text and hands the lines in order to a lambda, which keeps what is
 * still open between lines in captured variables. A line is judged first by the state the lines
 * before it left, and by its own markers only when nothing is open. State and counts belong to one
 * call, so calls do not affect one another.
 */
#include "runtime/lib/services/SourceLineScanners.h"

#include <algorithm>
#include <unordered_set>

namespace zolv::runtime {

namespace source_scanner_detail {

// The largest std::size_t, so a marker that was not found loses every std::min and every "comes
// earlier" comparison below without a test of its own.
constexpr std::size_t none = std::string_view::npos;

bool isSourceSpace(unsigned char byte) { return byte == 9 || byte == 10 || byte == 13 || byte == 32; }

// Also true for empty text, so a marker at the very start of a line has no code before it.
bool isBlankText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return isSourceSpace(static_cast<unsigned char>(c)); });
}

std::string_view trimmedText(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && isSourceSpace(static_cast<unsigned char>(text[start]))) ++start;
  while (end > start && isSourceSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(start, end - start);
}

// Calls `step` with every line: cut at line feeds, one carriage return
// before a line feed dropped; a last piece only when not empty.
template <class Step> void forEachSourceLine(std::string_view bytes, Step &&step) {
  std::size_t start = 0;
  // "a\n" gives one line, "a\n\n" gives two with the second empty, and empty text gives none.
  while (start < bytes.size()) {
    const std::size_t feed = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, feed == none ? none : feed - start);
    // This also applies to a last piece that has no line feed after it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    step(line);
    // Without this exit, none + 1 would wrap to 0 and the scan would start over for ever.
    if (feed == none) break;
    start = feed + 1;
  }
}

// The distinct trimmed lines of one file, when asked for.
class UniqueLines {
public:
  explicit UniqueLines(bool enabled) : enabled_(enabled) {}
  void remember(std::string_view line) {
    if (!enabled_) return;
    const std::string_view trimmed = trimmedText(line);
    // The set stores its own copies, and a line that differs only in its indentation counts as the
    // same line.
    if (!trimmed.empty()) lines_.emplace(trimmed);
  }
  std::int64_t count() const { return enabled_ ? static_cast<std::int64_t>(lines_.size()) : 0; }

private:
  bool enabled_;
  std::unordered_set<std::string> lines_;
};

std::int64_t countOccurrences(std::string_view text, std::string_view keyword) {
  // An empty keyword would match at the same place again and again, and the loop below would not
  // end.
  if (keyword.empty()) return 0;
  std::int64_t count = 0;
  // Matches do not overlap, as the search resumes behind the last one: "||||" holds "||" twice.
  for (std::size_t at = text.find(keyword); at != none; at = text.find(keyword, at + keyword.size())) ++count;
  return count;
}

std::int64_t countKeywords(std::string_view text, const std::vector<std::string> &keywords, bool enabled) {
  if (!enabled || text.empty()) return 0;
  std::int64_t count = 0;
  // Keywords are plain substrings and are counted independently, so with the C list "else if (x)"
  // adds 2, one for "else " and one for "if ".
  for (const std::string &keyword : keywords) count += countOccurrences(text, keyword);
  return count;
}

// The lists are function-local statics, so the returned reference stays valid after the call. A
// language without a list of its own, C++ and its headers included, gets the C list; "C Header"
// differs from that only by "case ".
const std::vector<std::string> &cFamilyKeywords(std::string_view language) {
  static const std::vector<std::string> zolv{"for ", "for(", "if ", "if(",  "while ", "catch ",
                                             "elif ", "else ", " and ", " or ", "&&",    "||"};
  static const std::vector<std::string> c{"for ",   "for(",   "if ",  "if(", "switch ", "switch(", "while ",
                                          "while(", "else ",  "|| ",  "&& ", "!= ",     "== "};
  static const std::vector<std::string> header{"for ",   "for(",  "if ", "if(", "switch ", "switch(", "while ",
                                               "while(", "else ", "|| ", "&& ", "!= ",     "== ",     "case "};
  if (language == "Zolv") return zolv;
  if (language == "C Header") return header;
  return c;
}

// The string state after the text, from `inside`: an unescaped double quote
// flips it, a backslash escapes the next byte.
bool quoteStateAfter(std::string_view text, bool inside) {
  // Each call starts unescaped, so a backslash at the end of one line does not reach the next.
  // From outside a string, the text "a\" ends inside: its first quote opens the string and its
  // second is escaped.
  bool escaped = false;
  for (const char c : text) {
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '"') {
      inside = !inside;
    }
  }
  return inside;
}

// The HTML counterpart of quoteStateAfter: a backslash has no meaning here, so an odd number of
// quotes flips the state and an even number keeps it.
bool doubleQuoteParity(std::string_view text, bool inside) {
  for (const char c : text) {
    if (c == '"') inside = !inside;
  }
  return inside;
}

// An empty needle counts as absent. std::string_view::find would report it at 0, and an empty
// marker in a profile would then match every line.
std::size_t firstOf(std::string_view text, std::string_view needle) {
  if (needle.empty() || needle.size() > text.size()) return none;
  return text.find(needle);
}

} // namespace source_scanner_detail

namespace ssd = source_scanner_detail;

bool isCFamilyLanguage(std::string_view language) {
  return language == "Zolv" || language == "C" || language == "C++" || language == "C Header" ||
         language == "C++ Header";
}

// At most one of inString and inBlock is set between lines. A block comment opens only when no
// double quote stands before it, so the text scanned for the string state on that line leaves the
// state closed.
SourceMetrics scanCFamilySource(std::string_view bytes, std::string_view language, bool countComplexity,
                                bool countUnique) {
  const bool isZolv = language == "Zolv";
  // For Zolv, quotes only hide markers on their own line; no string is carried over to the next.
  const bool tracksStrings = !isZolv;
  const std::string_view marker = isZolv ? "#" : "//";
  const std::vector<std::string> &keywords = ssd::cFamilyKeywords(language);
  SourceMetrics metrics;
  ssd::UniqueLines unique(countUnique);
  bool inString = false;
  bool inBlock = false;
  ssd::forEachSourceLine(bytes, [&](std::string_view line) {
    const std::size_t n = line.size();
    ++metrics.lines;
    // Inside a string that an earlier line opened.
    if (tracksStrings && inString) {
      // Even a blank line is code here, since it is part of the string's content.
      ++metrics.code;
      metrics.complexity += ssd::countKeywords(line, keywords, countComplexity);
      inString = ssd::quoteStateAfter(line, true);
      unique.remember(line);
      return;
    }
    // Inside a block comment.
    if (inBlock) {
      const std::size_t end = n >= 2 ? line.find("*/") : ssd::none;
      if (end == ssd::none) {
        // Blank lines within the block land here as well and count as comments, not as blanks.
        ++metrics.comments;
      } else {
        inBlock = false;
        const std::string_view rest = line.substr(end + 2);
        if (!ssd::isBlankText(rest)) {
          ++metrics.code;
          metrics.complexity += ssd::countKeywords(rest, keywords, countComplexity);
        } else {
          ++metrics.comments;
        }
      }
      unique.remember(line);
      return;
    }
    if (ssd::isBlankText(line)) {
      ++metrics.blanks;
      return;
    }
    // Quotes hide the markers after them.
    std::size_t quote = line.find('"');
    // Zolv strings may also open with a single quote, so the earlier of the two kinds decides.
    if (isZolv) quote = std::min(quote, line.find('\''));
    std::size_t lineComment = line.find(marker);
    if (quote != ssd::none && quote < lineComment) lineComment = ssd::none;
    std::size_t blockStart = line.find("/*");
    std::size_t opener = 2;
    if (isZolv && blockStart != ssd::none && line.compare(blockStart, 3, "/**") == 0) opener = 3;
    if (quote != ssd::none && quote < blockStart) blockStart = ssd::none;
    const bool isBlock = blockStart != ssd::none && (lineComment == ssd::none || blockStart < lineComment);
    const std::size_t cut = isBlock ? blockStart : lineComment;
    const std::string_view before = line.substr(0, cut);
    bool hasCode = !ssd::isBlankText(before);
    std::string_view after;
    bool hasAfter = false;
    if (isBlock) {
      const std::size_t from = blockStart + opener;
      // The length test comes first because n - 2 would wrap on a shorter line.
      const std::size_t end = n >= 2 && from <= n - 2 ? line.find("*/", from) : ssd::none;
      if (end == ssd::none) {
        inBlock = true;
      } else if (end + 2 < n) {
        after = line.substr(end + 2);
        hasAfter = true;
        if (!ssd::isBlankText(after)) hasCode = true;
      }
    }
    if (hasCode) {
      ++metrics.code;
      // The text on either side of the comment is counted separately, so keywords inside the
      // comment add nothing.
      metrics.complexity += ssd::countKeywords(before, keywords, countComplexity);
      if (hasAfter) metrics.complexity += ssd::countKeywords(after, keywords, countComplexity);
    } else {
      ++metrics.comments;
    }
    // When a marker cuts the line, no double quote stands before it and the state stays closed. So
    // only an uncut line can leave a string open: x = "a // b has its quote before the marker, is
    // read whole and ends inside.
    if (tracksStrings && hasCode) inString = ssd::quoteStateAfter(cut == ssd::none ? line : before, false);
    unique.remember(line);
  });
  metrics.uloc = unique.count();
  return metrics;
}

// HTML has no keyword list, so complexity stays 0.
SourceMetrics scanHtmlSource(std::string_view bytes, bool countUnique) {
  SourceMetrics metrics;
  ssd::UniqueLines unique(countUnique);
  bool inString = false;
  bool inComment = false;
  ssd::forEachSourceLine(bytes, [&](std::string_view line) {
    const std::size_t n = line.size();
    ++metrics.lines;
    // Only code lines set the string state; quotes on lines counted as comments leave it alone.
    auto codeLine = [&] {
      ++metrics.code;
      inString = ssd::doubleQuoteParity(line, false);
    };
    if (inString) {
      ++metrics.code;
      inString = ssd::doubleQuoteParity(line, true);
      unique.remember(line);
      return;
    }
    if (!inComment) {
      if (ssd::isBlankText(line)) {
        ++metrics.blanks;
        return;
      }
      const std::size_t open = n >= 4 ? line.find("<!--") : ssd::none;
      if (open == ssd::none) {
        codeLine();
      } else if (open > 0 && !ssd::isBlankText(line.substr(0, open))) {
        codeLine();
      } else {
        // The end must lie wholly behind the four-byte opener: "<!---->" closes at 4, while
        // "<!-->" is too short and leaves the comment open.
        const std::size_t close = n >= 3 && n - 3 >= open + 4 ? line.find("-->", open + 4) : ssd::none;
        if (close == ssd::none) {
          inComment = true;
          ++metrics.comments;
        } else if (!ssd::isBlankText(line.substr(close + 3))) {
          codeLine();
        } else {
          ++metrics.comments;
        }
      }
      unique.remember(line);
      return;
    }
    const std::size_t close = n >= 3 ? line.find("-->") : ssd::none;
    if (close == ssd::none) {
      ++metrics.comments;
    } else {
      inComment = false;
      if (close + 3 < n && !ssd::isBlankText(line.substr(close + 3))) {
        codeLine();
      } else {
        ++metrics.comments;
      }
    }
    unique.remember(line);
  });
  metrics.uloc = unique.count();
  return metrics;
}

SourceMetrics scanGenericSource(std::string_view bytes, const LanguageProfile &profile, bool countComplexity,
                                bool countUnique) {
  if (profile.name == "HTML") return scanHtmlSource(bytes, countUnique);
  SourceMetrics metrics;
  ssd::UniqueLines unique(countUnique);
  bool inBlock = false;
  // The end text of the block that is open, kept because a profile can have several kinds of block
  // comment, each with its own end.
  std::string pendingEnd;
  ssd::forEachSourceLine(bytes, [&](std::string_view line) {
    const std::size_t n = line.size();
    ++metrics.lines;
    if (inBlock) {
      const std::size_t end = n < pendingEnd.size() ? ssd::none : pendingEnd.empty() ? 0 : line.find(pendingEnd);
      if (end == ssd::none) {
        ++metrics.comments;
      } else {
        inBlock = false;
        const std::string_view rest = line.substr(end + pendingEnd.size());
        if (ssd::isBlankText(rest)) {
          ++metrics.comments;
        } else {
          ++metrics.code;
          metrics.complexity += ssd::countKeywords(rest, profile.complexityChecks, countComplexity);
        }
      }
      unique.remember(line);
      return;
    }
    if (ssd::isBlankText(line)) {
      ++metrics.blanks;
      return;
    }
    std::size_t quote = ssd::none;
    for (const auto &pair : profile.quotes) quote = std::min(quote, ssd::firstOf(line, pair.first));
    std::size_t lineComment = ssd::none;
    for (const std::string &marker : profile.lineComments) {
      const std::size_t at = ssd::firstOf(line, marker);
      // A marker at the same place as a quote still counts, so a comment opener of three double
      // quotes is not hidden by a one-quote string opener.
      if (at != ssd::none && (quote == ssd::none || at <= quote)) lineComment = std::min(lineComment, at);
    }
    std::size_t blockStart = ssd::none;
    const std::pair<std::string, std::string> *block = nullptr;
    for (const auto &pair : profile.multiLineComments) {
      const std::size_t at = ssd::firstOf(line, pair.first);
      // The strict comparison keeps the first listed pair when two openers start at the same byte,
      // so the order in the profile matters.
      if (at != ssd::none && (quote == ssd::none || at <= quote) && at < blockStart) {
        blockStart = at;
        block = &pair;
      }
    }
    const std::size_t cut = std::min(lineComment, blockStart);
    const std::string_view before = line.substr(0, cut);
    bool hasCode = !ssd::isBlankText(before);
    // Declared outside the branch that fills it, because checked may be a view into it until the
    // keywords are counted.
    std::string joined;
    std::string_view checked = before;
    // If both kinds start at the same byte, the line comment wins.
    if (block != nullptr && (lineComment == ssd::none || blockStart < lineComment)) {
      const std::size_t from = blockStart + block->first.size();
      const std::string &end = block->second;
      const std::size_t close =
          n < end.size() || n - end.size() < from ? ssd::none : end.empty() ? from : line.find(end, from);
      if (close == ssd::none) {
        inBlock = true;
        pendingEnd = end;
      } else {
        const std::string_view rest = line.substr(close + end.size());
        if (!ssd::isBlankText(rest)) {
          hasCode = true;
          joined.assign(before);
          joined += ' ';
          joined.append(rest);
          checked = joined;
        }
      }
    }
    if (hasCode) {
      ++metrics.code;
      metrics.complexity += ssd::countKeywords(checked, profile.complexityChecks, countComplexity);
    } else {
      ++metrics.comments;
    }
    unique.remember(line);
  });
  metrics.uloc = unique.count();
  return metrics;
}

} // namespace zolv::runtime
