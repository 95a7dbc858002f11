#include "compiler/syntax/ReservedWords.h"

namespace zolv::compiler {

const ReservedWordSet &reservedWords() {
  static const ReservedWordSet words = [] {
    ReservedWordSet set;
    for (std::string_view word : reservedWordList) set.emplace(word);
    return set;
  }();
  return words;
}

namespace {

// Builds the set before main runs, so that no parsing thread races its creation.
[[maybe_unused]] const ReservedWordSet &reservedWordsAtStartUp = reservedWords();

constexpr std::size_t shortestReservedWord = 2;
constexpr std::size_t longestReservedWord = 10;
constexpr std::size_t wordsPerLetter = 12;

// The list's indices grouped by first letter, so that a lookup compares a
// handful of words instead of hashing (the scanner asks for every name).
struct LetterIndex {
  std::array<std::array<unsigned char, wordsPerLetter>, 26> words{};
  std::array<unsigned char, 26> counts{};
};

constexpr LetterIndex letterIndex = [] {
  LetterIndex index;
  for (std::size_t i = 0; i < reservedWordList.size(); ++i) {
    const auto letter = static_cast<std::size_t>(reservedWordList[i].front() - 'a');
    index.words[letter][index.counts[letter]++] = static_cast<unsigned char>(i);
  }
  return index;
}();

} // namespace

bool isReservedWord(std::string_view text) {
  // Every reserved word is 2 to 10 lower-case letters: most names are decided here.
  if (text.size() < shortestReservedWord || text.size() > longestReservedWord) return false;
  if (text.front() < 'a' || text.front() > 'z') return false;
  const auto letter = static_cast<std::size_t>(text.front() - 'a');
  for (std::size_t i = 0; i < letterIndex.counts[letter]; ++i) {
    if (reservedWordList[letterIndex.words[letter][i]] == text) return true;
  }
  return false;
}

} // namespace zolv::compiler
