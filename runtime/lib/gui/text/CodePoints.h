// Code-point positions over UTF-8 text as the text boxes count them, the way
// a String counts its characters: a well-formed sequence is one code point,
// each byte of anything else (a stray or cut byte, an overlong form, a
// surrogate) is one by itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::runtime::gui::windows {

std::int32_t codePointCount(std::string_view text);

// The byte offset after `count` code points (at most the text's length; 0
// for a count of 0 or below).
std::size_t byteOffsetOfCodePoint(std::string_view text, std::int32_t count);

// The code points [from, to); empty when from is negative or not below to.
std::string codePointSubstring(std::string_view text, std::int32_t from, std::int32_t to);

// Whether the widget's "_echoMode" is "password" in any letter case.
bool isPasswordEcho(void *widget);

} // namespace zolv::runtime::gui::windows
