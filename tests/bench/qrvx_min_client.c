/* The yardstick a management client is measured against: the least a
 * process can do to make the same exchanges with an agent. It knows nothing
 * of the byte format; it replays request bytes captured from a real client
 * (qrvx_raw_client capture) and reads each reply to its end. Written in C so
 * that no C++ run-time is loaded: its start-up is the system's, not ours.
 *
 *   qrvx_min_client PORT FILE
 *
 * For each exchange of FILE in order: connect to 127.0.0.1 port PORT, send
 * the exchange's bytes, read until the agent closes, close. FILE holds, per
 * exchange, a 4-byte little-endian byte count and the bytes. Exits 0 on
 * success, 1 on a failure, 2 for usage errors. Only 127.0.0.1 is used.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static int fail(const char* what) {
    fprintf(stderr, "qrvx_min_client: %s: %s\n", what, strerror(errno));
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: qrvx_min_client PORT FILE\n");
        return 2;
    }
    char* end = NULL;
    long port = strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || port < 1 || port > 65535) {
        fprintf(stderr, "qrvx_min_client: the port must be a number from 1 to 65535\n");
        return 2;
    }

    /* The whole capture in one read: it is a few kilobytes. */
    int file = open(argv[2], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (file < 0 || fstat(file, &st) != 0) return fail(argv[2]);
    size_t size = (size_t)st.st_size;
    uint8_t* capture = malloc(size + 1);
    if (capture == NULL) return fail("memory");
    size_t have = 0;
    while (have < size) {
        ssize_t n = read(file, capture + have, size - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(argv[2]);
        have += (size_t)n;
    }
    close(file);

    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons((uint16_t)port);

    static uint8_t buffer[1 << 16];
    size_t at = 0;
    int exchanges = 0;
    while (at < size) {
        if (size - at < 4) break;
        const uint8_t* c = capture + at;
        size_t count = (size_t)c[0] | (size_t)c[1] << 8 | (size_t)c[2] << 16 | (size_t)c[3] << 24;
        at += 4;
        if (count > size - at) break;
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || connect(fd, (struct sockaddr*)&sa, sizeof sa) != 0) return fail("connect");
        const uint8_t* data = capture + at;
        size_t left = count;
        while (left > 0) {
            ssize_t n = send(fd, data, left, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return fail("send");
            data += n;
            left -= (size_t)n;
        }
        for (;;) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail("recv");
            break;
        }
        close(fd);
        at += count;
        ++exchanges;
    }
    if (at != size || exchanges == 0) {
        fprintf(stderr, "qrvx_min_client: %s is no capture\n", argv[2]);
        return 1;
    }
    free(capture);
    return 0;
}
