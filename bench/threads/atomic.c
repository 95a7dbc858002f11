/* Four pthreads each add 1 to an atomic counter 10^6 times. */
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>

/* Four threads contend for this one counter, which static storage starts at zero; all are joined
   before the final load, so it prints 4000000. */
static atomic_long counter;

static void *adder(void *arg) {
    (void)arg;
    for (long i = 0; i < 1000000; i++)
        atomic_fetch_add(&counter, 1);
    return NULL;
}

int main(void) {
    pthread_t t[4];
    for (int i = 0; i < 4; i++)
        pthread_create(&t[i], NULL, adder, NULL);
    for (int i = 0; i < 4; i++)
        pthread_join(t[i], NULL);
    printf("%ld\n", atomic_load(&counter));
    return 0;
}
