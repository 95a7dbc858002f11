/* 10^6 lock/unlock pairs on one pthread mutex. */
#include <pthread.h>
#include <stdio.h>

/* A single thread takes and releases this lock throughout, so it never waits, and the program
   prints 1000000. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

int main(void) {
    long count = 0;
    for (long i = 0; i < 1000000; i++) {
        pthread_mutex_lock(&lock);
        count++;
        pthread_mutex_unlock(&lock);
    }
    printf("%ld\n", count);
    return 0;
}
