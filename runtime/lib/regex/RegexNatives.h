// The natives of zolv.regex.RegEx and zolv.regex.RegExMatcher as generated
// code calls them (C ABI, receiver first). A null text or replacement is the
// empty text; failures raise RegExException, IllegalStateException or
// IndexException and give the neutral result.
#pragma once

#include <cstdint>

extern "C" {

void zolv_regex_RegEx_ctor(void *object, void *pattern, std::int64_t flags);
void *zolv_regex_RegEx_find(void *object, void *text);
void *zolv_regex_RegEx_findAll(void *object, void *text);
void *zolv_regex_RegEx__findRaw(void *object, void *text);
void *zolv_regex_RegEx__findAllRaw(void *object, void *text);
void *zolv_regex_RegEx_matcher(void *object, void *text);
bool zolv_regex_RegEx_matches(void *object, void *text);
void *zolv_regex_RegEx_replace(void *object, void *text, void *replacement);
void *zolv_regex_RegEx_replaceFirst(void *object, void *text, void *replacement);
void *zolv_regex_RegEx_replaceLast(void *object, void *text, void *replacement);
void *zolv_regex_RegEx_split(void *object, void *text);

bool zolv_regex_RegExMatcher_find(void *matcher);
void *zolv_regex_RegExMatcher_group(void *matcher, std::int64_t group);
std::int64_t zolv_regex_RegExMatcher_start(void *matcher, std::int64_t group);
std::int64_t zolv_regex_RegExMatcher_end(void *matcher, std::int64_t group);
void zolv_regex_RegExMatcher_reset(void *matcher);

} // extern "C"
