/* 100,000 one-line round trips over a socketpair, the echo on a thread of
   its own; lines read through a buffer, as a line reader does. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

struct reader { int fd; char buffer[4096]; size_t start, end; };

/* The next line into out (with its '\n'); 0 at the end. */
static size_t read_line(struct reader *r, char *out, size_t size) {
    size_t length = 0;
    for (;;) {
        while (r->start < r->end) {
            char c = r->buffer[r->start++];
            if (length < size) out[length++] = c;
            if (c == '\n') return length;
        }
        ssize_t n = recv(r->fd, r->buffer, sizeof r->buffer, 0);
        if (n <= 0) return length;
        r->start = 0;
        r->end = (size_t)n;
    }
}

static int ends[2];

static void *echo(void *unused) {
    (void)unused;
    struct reader r = {ends[1], {0}, 0, 0};
    char line[256];
    size_t n;
    while ((n = read_line(&r, line, sizeof line)) > 0) send(ends[1], line, n, MSG_NOSIGNAL);
    close(ends[1]);
    return NULL;
}

int main(void) {
    socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    pthread_t thread;
    pthread_create(&thread, NULL, echo, NULL);
    struct reader r = {ends[0], {0}, 0, 0};
    char line[256];
    long count = 0;
    for (int i = 0; i < 100000; i++) {
        send(ends[0], "ping\n", 5, MSG_NOSIGNAL);
        size_t n = read_line(&r, line, sizeof line);
        if (n == 5 && memcmp(line, "ping\n", 5) == 0) count++;
    }
    shutdown(ends[0], SHUT_WR);
    pthread_join(thread, NULL);
    printf("%ld\n", count);
    return 0;
}
