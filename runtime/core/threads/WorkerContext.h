// The worker-context depth of the calling thread: raised while a thread body
// or a timed test body runs, so that code can tell it does not run on the
// main thread. Thread-local; no lock.
#pragma once

#include <cstdint>

extern "C" {
void zolv_threading_Thread__enterWorkerContext();
// Lowers the depth when it is above 0.
void zolv_threading_Thread__leaveWorkerContext();
bool zolv_threading_isWorkerContext();
}
