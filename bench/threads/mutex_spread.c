/* 10^6 lock/unlock pairs spread over 10,000 pthread mutexes, each locked 100
   times in turn. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

/* Visits the whole array once per round on a single thread, so a mutex is taken again only after
   the other 9,999 have been used; the printed total is 1000000. */
int main(void) {
    enum { kMutexes = 10000 };
    pthread_mutex_t *locks = malloc(sizeof(pthread_mutex_t) * kMutexes);
    if (locks == NULL) return 1;
    for (int i = 0; i < kMutexes; i++) pthread_mutex_init(&locks[i], NULL);
    long count = 0;
    for (int round = 0; round < 100; round++) {
        for (int i = 0; i < kMutexes; i++) {
            pthread_mutex_lock(&locks[i]);
            count++;
            pthread_mutex_unlock(&locks[i]);
        }
    }
    printf("%ld\n", count);
    free(locks);
    return 0;
}
