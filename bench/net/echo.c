/* 256 MiB echoed over an OS loopback connection: 4,096 sends of 64 KiB, each
   read back in full before the next, the echo on a thread of its own. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* Runs client and echoing peer in one process and prints how many bytes came back, 4096 * 65536 =
   268435456 for a full run. main has the listener ready before it starts the thread and connects,
   so neither accept nor connect depends on which thread runs first. Closing the client ends the
   echo's recv loop, and only then can the join return. */
enum { BLOCK = 65536, ROUNDS = 4096 };
static int listener;

static void *echo(void *unused) {
    (void)unused;
    static char buffer[BLOCK];
    int peer = accept(listener, NULL, NULL);
    ssize_t n;
    while ((n = recv(peer, buffer, sizeof buffer, 0)) > 0) {
        /* send may take only part of the n bytes, so the rest goes out from where it stopped. */
        for (ssize_t sent = 0; sent < n;) {
            ssize_t m = send(peer, buffer + sent, (size_t)(n - sent), MSG_NOSIGNAL);
            if (m <= 0) break;
            sent += m;
        }
    }
    close(peer);
    return NULL;
}

int main(void) {
    struct sockaddr_in address = {0};
    socklen_t length = sizeof address;
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listener = socket(AF_INET, SOCK_STREAM, 0);
    bind(listener, (struct sockaddr *)&address, sizeof address);
    listen(listener, 50);
    /* The port was left 0, so bind picked a free one; this reads it back into address for connect. */
    getsockname(listener, (struct sockaddr *)&address, &length);
    pthread_t thread;
    pthread_create(&thread, NULL, echo, NULL);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, (struct sockaddr *)&address, sizeof address);
    static char block[BLOCK], back[BLOCK];
    memset(block, 'x', sizeof block);
    long total = 0;
    for (int round = 0; round < ROUNDS; round++) {
        for (ssize_t sent = 0; sent < BLOCK;) sent += send(client, block + sent, BLOCK - (size_t)sent, MSG_NOSIGNAL);
        for (long got = 0; got < BLOCK;) {
            ssize_t n = recv(client, back, sizeof back, 0);
            if (n <= 0) return 1;
            got += n;
            total += n;
        }
    }
    close(client);
    pthread_join(thread, NULL);
    printf("%ld\n", total);
    return 0;
}
