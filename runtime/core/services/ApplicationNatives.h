// The natives behind the library's `Application` class (and the process id
// of `Process`): ending the process, the clocks, and the three values the
// program reads about itself: its arguments, its environment and a fixed set
// of properties. Compiled code reaches them through the host symbol table.
//
// The three values are built together by `ensureApplicationValues` under a
// once-guard on the first call of any getter and kept in registered root
// slots until the process ends; every getter returns the same object.
#pragma once

#include <cstdint>
#include <string>

namespace zolv::runtime {

void ensureApplicationValues();

// Puts a runtime string pair into a map (the value's text up to the first NUL).
void putStringProperty(void *map, const char *key, const std::string &value);
void putIntegerProperty(void *map, const char *key, std::int64_t value);

} // namespace zolv::runtime

extern "C" {
[[noreturn]] void zolv_Application_exit(std::int64_t code) noexcept;
double zolv_Application_time() noexcept;
double zolv_Application_timeMs() noexcept;
std::int64_t zolv_Application_timeNs() noexcept;
double zolv_Application_monotonicMs() noexcept;
std::int64_t zolv_process_Process__osPid() noexcept;
std::int64_t __zolv_propget_zolv_Application_pid() noexcept;
void *__zolv_propget_zolv_Application_arguments() noexcept;
void *__zolv_propget_zolv_Application_environmentVariables() noexcept;
void *__zolv_propget_zolv_Application_properties() noexcept;
}
