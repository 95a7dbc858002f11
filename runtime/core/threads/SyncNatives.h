// The natives behind the library's `Mutex` (a recursive lock owned by an OS
// thread) and `Semaphore` (a counting semaphore). Neither object holds native
// state: a process-wide registry keyed by the object's hidden key holds it,
// made on first use and purged once the collector has reclaimed the object
// (a disappearing link). The registry's mutex is held only while a record is
// looked up; the natives then work under the record's own mutex.
#pragma once

#include <cstdint>

extern "C" {
void zolv_threading_Mutex__lockNative(void *mutex) noexcept;
void zolv_threading_Mutex__unlockNative(void *mutex) noexcept;
void zolv_threading_Semaphore__initNative(void *semaphore, std::int64_t permits) noexcept;
void zolv_threading_Semaphore__acquireNative(void *semaphore) noexcept;
void zolv_threading_Semaphore__releaseNative(void *semaphore) noexcept;
}
