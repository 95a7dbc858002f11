// The natives behind the library's `Mutex` (a recursive lock owned by an OS
// thread) and `Semaphore` (a counting semaphore). Neither object holds native
// state: a process-wide registry keyed by the object's hidden key holds it,
// made on first use. The record holds its object through a disappearing
// link: a lookup never hands a collected object's record to a new object at
// its address, and the records of collected objects are swept out whenever
// the registry has doubled. The registry's mutex is held only while a record
// is looked up; the natives then work under the record's own mutex.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
void zolv_threading_Mutex__lockNative(void *mutex) noexcept;
void zolv_threading_Mutex__unlockNative(void *mutex) noexcept;
void zolv_threading_Semaphore__initNative(void *semaphore, std::int64_t permits) noexcept;
void zolv_threading_Semaphore__acquireNative(void *semaphore) noexcept;
void zolv_threading_Semaphore__releaseNative(void *semaphore) noexcept;
}

namespace zolv::runtime::syncnatives {
// The Mutex records the registry holds now, live or not yet swept.
std::size_t userMutexRecordCount();
} // namespace zolv::runtime::syncnatives
