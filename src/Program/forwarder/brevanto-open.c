/*
 * brevanto-open: the handler of "brevanto:" addresses that the desktop entry's
 * Exec line runs when a launcher does not use D-Bus activation.
 *
 * A sign-in callback carries a one-time code, and every local user can read
 * a process's arguments in /proc/<pid>/cmdline. So this program is small,
 * plain C and linked statically, and on x86-64 its entry point (before the C
 * library starts) copies the addresses out and overwrites them in its
 * argument memory; elsewhere main does so first. Then it hands them to the
 * client and exits:
 *   1. over the session bus: org.freedesktop.Application.Open on
 *      nl.brevanto.Brevanto, which starts the client (with no arguments) when
 *      it does not run;
 *   2. else over the running client's single-instance socket
 *      ("open <address>\n" ... "end\n", answered "ok\n");
 *   3. else it starts the client beside it with no arguments and hands the
 *      addresses over that socket once the client listens.
 * The address is never on any command line but this process's own, and
 * there only until main's first loop has run.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stddef.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define SERVICE_NAME "nl.brevanto.Brevanto"
#define OBJECT_PATH "/nl/brevanto/Brevanto"
#define APPLICATION_INTERFACE "org.freedesktop.Application"
#define CLIENT_NAME "brevanto"
#define MAX_ADDRESSES 16
#define MAX_ADDRESS_BYTES 16000 /* the client's line limit is 16 KiB, with "open " */
#define BUS_TIMEOUT_MS 30000    /* activation may start the client first */
#define SOCKET_TIMEOUT_MS 3000
#define START_TIMEOUT_MS 30000

static char *addresses[MAX_ADDRESSES];
static int addressCount;

/* Whether `text` starts with "brevanto:" in any letter case, without the C library. */
static int isSchemeAddress(const char *text) {
    static const char scheme[] = "brevanto:";
    for (int i = 0; scheme[i]; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != scheme[i]) return 0;
    }
    return 1;
}

#if defined(__x86_64__) && defined(BREVANTO_EARLY_ENTRY)
/* The addresses as the entry point found them: the C library is not running
 * yet, so no call into it (and volatile stores, which the compiler cannot
 * turn into such calls). */
static char earlyAddresses[MAX_ADDRESSES][MAX_ADDRESS_BYTES + 1];
static int earlyCount;

__attribute__((used, noinline, no_stack_protector)) void brevantoTakeArguments(long *stack) {
    long argc = stack[0];
    char **argv = (char **)(stack + 1);
    for (long i = 1; i < argc; ++i) {
        volatile char *bytes = argv[i];
        long length = 0;
        int lineBreak = 0;
        while (bytes[length]) {
            lineBreak |= bytes[length] == '\n' || bytes[length] == '\r';
            ++length;
        }
        if (isSchemeAddress(argv[i]) && !lineBreak && length <= MAX_ADDRESS_BYTES && earlyCount < MAX_ADDRESSES) {
            volatile char *copy = earlyAddresses[earlyCount++];
            for (long at = 0; at < length; ++at) copy[at] = bytes[at];
        }
        for (long at = 0; at < length; ++at) bytes[at] = 0;
    }
}

/* The program's entry: the stack as the kernel left it goes to
 * brevantoTakeArguments, then on to the C library's own _start, registers
 * and stack as they were. */
__asm__(".text\n"
        ".globl brevantoEntry\n"
        ".type brevantoEntry,@function\n"
        "brevantoEntry:\n"
        "  mov %rsp, %r12\n"
        "  mov %rdx, %r13\n"
        "  mov %rsp, %rdi\n"
        "  and $-16, %rsp\n"
        "  call brevantoTakeArguments\n"
        "  mov %r12, %rsp\n"
        "  mov %r13, %rdx\n"
        "  xor %r12d, %r12d\n"
        "  xor %r13d, %r13d\n"
        "  jmp _start\n");
#endif

static long long nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* Writes all of `length` bytes; 0 on success. */
static int writeAll(int fd, const void *data, size_t length) {
    const char *at = data;
    while (length > 0) {
        ssize_t n = write(fd, at, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        at += n;
        length -= (size_t)n;
    }
    return 0;
}

/* Reads exactly `length` bytes before `deadline`; 0 on success. */
static int readAll(int fd, void *data, size_t length, long long deadline) {
    char *at = data;
    while (length > 0) {
        long long left = deadline - nowMs();
        if (left <= 0) return -1;
        struct pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, (int)left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        ssize_t n = read(fd, at, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        at += n;
        length -= (size_t)n;
    }
    return 0;
}

static int connectUnix(const char *path, int abstract) {
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    size_t length = strlen(path);
    size_t offset = abstract ? 1 : 0;
    if (length + offset >= sizeof address.sun_path) return -1;
    memcpy(address.sun_path + offset, path, length);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    socklen_t size = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + offset + length + (abstract ? 0 : 1));
    if (connect(fd, (struct sockaddr *)&address, size) != 0) {
        close(fd);
        return -1;
    }
    /* Only a peer of this user gets the addresses. */
    struct ucred peer;
    socklen_t peerSize = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != getuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

/* MARK: the session bus, as much of the wire protocol as one call needs */

struct buffer {
    unsigned char data[65536 + 4096];
    size_t length;
    int failed;
};

static void pad(struct buffer *b, size_t alignment) {
    while (b->length % alignment != 0) {
        if (b->length >= sizeof b->data) { b->failed = 1; return; }
        b->data[b->length++] = 0;
    }
}

static void putBytes(struct buffer *b, const void *data, size_t length) {
    if (b->length + length > sizeof b->data) { b->failed = 1; return; }
    memcpy(b->data + b->length, data, length);
    b->length += length;
}

static void putByte(struct buffer *b, unsigned char value) { putBytes(b, &value, 1); }

static void putUint32(struct buffer *b, uint32_t value) {
    pad(b, 4);
    unsigned char bytes[4] = {(unsigned char)value, (unsigned char)(value >> 8), (unsigned char)(value >> 16),
                              (unsigned char)(value >> 24)};
    putBytes(b, bytes, 4);
}

static void setUint32(struct buffer *b, size_t at, uint32_t value) {
    b->data[at] = (unsigned char)value;
    b->data[at + 1] = (unsigned char)(value >> 8);
    b->data[at + 2] = (unsigned char)(value >> 16);
    b->data[at + 3] = (unsigned char)(value >> 24);
}

static void putString(struct buffer *b, const char *text) {
    size_t length = strlen(text);
    putUint32(b, (uint32_t)length);
    putBytes(b, text, length + 1);
}

static void putSignature(struct buffer *b, const char *signature) {
    putByte(b, (unsigned char)strlen(signature));
    putBytes(b, signature, strlen(signature) + 1);
}

/* One header field: (code, variant of a string-like type). */
static void putField(struct buffer *b, unsigned char code, const char *type, const char *value) {
    pad(b, 8);
    putByte(b, code);
    putSignature(b, type);
    if (type[0] == 'g') putSignature(b, value);
    else putString(b, value);
}

/* A method call (little endian); the body is given marshalled from offset 0. */
static void methodCall(struct buffer *m, uint32_t serial, const char *destination, const char *path,
                       const char *interface, const char *member, const char *signature, const struct buffer *body) {
    m->length = 0;
    m->failed = 0;
    putByte(m, 'l');
    putByte(m, 1); /* method call */
    putByte(m, 0); /* flags: a reply is wanted, auto-start allowed */
    putByte(m, 1); /* protocol version */
    putUint32(m, (uint32_t)(body ? body->length : 0));
    putUint32(m, serial);
    size_t fieldsLength = m->length;
    putUint32(m, 0);
    size_t fieldsStart = m->length;
    putField(m, 1, "o", path);
    if (interface) putField(m, 2, "s", interface);
    putField(m, 3, "s", member);
    putField(m, 6, "s", destination);
    if (signature) putField(m, 8, "g", signature);
    setUint32(m, fieldsLength, (uint32_t)(m->length - fieldsStart));
    pad(m, 8);
    if (body) putBytes(m, body->data, body->length);
}

static uint32_t readUint32(const unsigned char *at, int bigEndian) {
    if (bigEndian) return ((uint32_t)at[0] << 24) | ((uint32_t)at[1] << 16) | ((uint32_t)at[2] << 8) | at[3];
    return ((uint32_t)at[3] << 24) | ((uint32_t)at[2] << 16) | ((uint32_t)at[1] << 8) | at[0];
}

/* Reads messages until the reply to `serial`: 1 for a method return, 0 for an error or none. */
static int awaitReply(int fd, uint32_t serial, long long deadline) {
    static unsigned char message[1 << 20];
    for (;;) {
        unsigned char fixed[16];
        if (readAll(fd, fixed, sizeof fixed, deadline) != 0) return 0;
        int bigEndian = fixed[0] == 'B';
        uint32_t bodyLength = readUint32(fixed + 4, bigEndian);
        uint32_t fieldsLength = readUint32(fixed + 12, bigEndian);
        size_t headerEnd = 16 + fieldsLength;
        size_t padded = (headerEnd + 7) / 8 * 8;
        size_t rest = padded - 16 + bodyLength;
        if (fieldsLength > (1u << 16) || rest > sizeof message) return 0;
        if (readAll(fd, message, rest, deadline) != 0) return 0;
        int type = fixed[1];
        if (type != 2 && type != 3) continue;
        /* The fields: find REPLY_SERIAL (5), a variant of 'u'. */
        size_t at = 0;
        while (at + 8 <= fieldsLength) {
            at = (at + 7) / 8 * 8;
            if (at + 4 > fieldsLength) break;
            unsigned char code = message[at];
            unsigned char signatureLength = message[at + 1];
            size_t value = at + 2 + signatureLength + 1;
            char kind = signatureLength == 1 ? (char)message[at + 2] : 0;
            size_t end = value;
            if (kind == 'u' || kind == 's' || kind == 'o') {
                /* Alignment is relative to the message start; the fields start at 16. */
                value = ((value + 16 + 3) / 4 * 4) - 16;
                if (value + 4 > fieldsLength) break;
                uint32_t number = readUint32(message + value, bigEndian);
                if (kind == 'u') {
                    end = value + 4;
                    if (code == 5 && number == serial) return type == 2;
                } else {
                    end = value + 4 + number + 1;
                }
            } else if (kind == 'g') {
                end = value + 1 + message[value] + 1;
            } else {
                break;
            }
            at = end;
        }
    }
}

/* Connects to the session bus and authenticates; -1 when there is none. */
static int openSessionBus(void) {
    char path[PATH_MAX];
    int abstract = 0;
    const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
    path[0] = 0;
    if (address && strncmp(address, "unix:", 5) == 0) {
        /* unix:path=... or unix:abstract=..., other keys after commas, %XX escapes. */
        const char *keys = address + 5;
        const char *value = NULL;
        for (const char *k = keys; k && *k; k = strchr(k, ',') ? strchr(k, ',') + 1 : NULL) {
            if (strncmp(k, "path=", 5) == 0) { value = k + 5; abstract = 0; break; }
            if (strncmp(k, "abstract=", 9) == 0) { value = k + 9; abstract = 1; break; }
        }
        size_t n = 0;
        for (const char *c = value; c && *c && *c != ',' && *c != ';' && n + 1 < sizeof path; ++c) {
            if (*c == '%' && c[1] && c[2]) {
                char hex[3] = {c[1], c[2], 0};
                path[n++] = (char)strtol(hex, NULL, 16);
                c += 2;
            } else {
                path[n++] = *c;
            }
        }
        path[n] = 0;
    } else if (!address) {
        const char *runtime = getenv("XDG_RUNTIME_DIR");
        if (runtime && runtime[0] == '/') snprintf(path, sizeof path, "%s/bus", runtime);
    }
    if (!path[0]) return -1;
    int fd = connectUnix(path, abstract);
    if (fd < 0) return -1;
    char uid[32], hex[64], line[256];
    snprintf(uid, sizeof uid, "%u", (unsigned)getuid());
    for (size_t i = 0; uid[i]; ++i) snprintf(hex + 2 * i, 3, "%02x", (unsigned char)uid[i]);
    int length = snprintf(line, sizeof line, "AUTH EXTERNAL %s\r\n", hex);
    if (writeAll(fd, "", 1) != 0 || writeAll(fd, line, (size_t)length) != 0) goto fail;
    /* The answer, one line: "OK <guid>\r\n". */
    size_t n = 0;
    long long deadline = nowMs() + SOCKET_TIMEOUT_MS;
    while (n + 1 < sizeof line) {
        if (readAll(fd, line + n, 1, deadline) != 0) goto fail;
        if (line[n++] == '\n') break;
    }
    line[n] = 0;
    if (strncmp(line, "OK ", 3) != 0) goto fail;
    if (writeAll(fd, "BEGIN\r\n", 7) != 0) goto fail;
    return fd;
fail:
    close(fd);
    return -1;
}

static int handOverOnBus(void) {
    int fd = openSessionBus();
    if (fd < 0) return 0;
    static struct buffer message, body;
    methodCall(&message, 1, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", NULL,
               NULL);
    if (message.failed || writeAll(fd, message.data, message.length) != 0 ||
        !awaitReply(fd, 1, nowMs() + SOCKET_TIMEOUT_MS)) {
        close(fd);
        return 0;
    }
    body.length = 0;
    body.failed = 0;
    const char *member = "Activate", *signature = "a{sv}";
    if (addressCount > 0) {
        member = "Open";
        signature = "asa{sv}";
        putUint32(&body, 0);
        size_t start = body.length;
        for (int i = 0; i < addressCount; ++i) putString(&body, addresses[i]);
        setUint32(&body, start - 4, (uint32_t)(body.length - start));
    }
    /* The platform data: an empty a{sv} (its length, then padding to the entries' 8). */
    putUint32(&body, 0);
    pad(&body, 8);
    methodCall(&message, 2, SERVICE_NAME, OBJECT_PATH, APPLICATION_INTERFACE, member, signature, &body);
    int handed = !message.failed && !body.failed && writeAll(fd, message.data, message.length) == 0 &&
                 awaitReply(fd, 2, nowMs() + BUS_TIMEOUT_MS);
    close(fd);
    return handed;
}

/* MARK: the single-instance socket */

/* The client's own rule: the runtime folder only when it is the user's alone. */
static int isPrivateRuntimeFolder(const char *folder) {
    struct stat info;
    return stat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

static void instanceSocketPath(char *path, size_t size) {
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    const char *data = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    if (runtime && runtime[0] == '/' && isPrivateRuntimeFolder(runtime)) snprintf(path, size, "%s/brevanto/instance", runtime);
    else if (data && data[0] == '/') snprintf(path, size, "%s/Brevanto/instance", data);
    else if (home && home[0] == '/') snprintf(path, size, "%s/.local/share/Brevanto/instance", home);
    else path[0] = 0;
}

static int handOverOnSocket(void) {
    char path[PATH_MAX];
    instanceSocketPath(path, sizeof path);
    if (!path[0]) return 0;
    int fd = connectUnix(path, 0);
    if (fd < 0) return 0;
    int ok = 1;
    if (addressCount == 0) ok = writeAll(fd, "activate \n", 10) == 0;
    for (int i = 0; ok && i < addressCount; ++i) {
        ok = writeAll(fd, "open ", 5) == 0 && writeAll(fd, addresses[i], strlen(addresses[i])) == 0 &&
             writeAll(fd, "\n", 1) == 0;
    }
    ok = ok && writeAll(fd, "end\n", 4) == 0;
    char answer[3];
    ok = ok && readAll(fd, answer, 3, nowMs() + SOCKET_TIMEOUT_MS) == 0 && memcmp(answer, "ok\n", 3) == 0;
    close(fd);
    return ok;
}

/* Starts the client beside this program, with no arguments, in a session of its own. */
static int startClient(void) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 0;
    self[n] = 0;
    char *slash = strrchr(self, '/');
    if (!slash || (size_t)(slash - self) + 1 + sizeof CLIENT_NAME > sizeof self) return 0;
    strcpy(slash + 1, CLIENT_NAME);
    pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        setsid();
        /* The grandchild is the client, so that it is no child of ours to wait for. */
        if (fork() != 0) _exit(0);
        execl(self, self, (char *)NULL);
        _exit(127);
    }
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 1;
}

int main(int argc, char **argv) {
#if defined(__x86_64__) && defined(BREVANTO_EARLY_ENTRY)
    for (int i = 0; i < earlyCount; ++i) addresses[addressCount++] = earlyAddresses[i];
#endif
    /* First: the addresses out of the argument memory (already empty after the early entry). */
    for (int i = 1; i < argc; ++i) {
        size_t length = strlen(argv[i]);
        if (isSchemeAddress(argv[i]) && length <= MAX_ADDRESS_BYTES && addressCount < MAX_ADDRESSES &&
            strpbrk(argv[i], "\r\n") == NULL) {
            addresses[addressCount] = malloc(length + 1);
            if (addresses[addressCount]) memcpy(addresses[addressCount++], argv[i], length + 1);
        }
        volatile char *bytes = argv[i];
        for (size_t at = 0; at < length; ++at) bytes[at] = 0;
    }
    signal(SIGPIPE, SIG_IGN);
    if (handOverOnBus()) return 0;
    if (handOverOnSocket()) return 0;
    if (!startClient()) {
        fprintf(stderr, "brevanto-open: Brevanto kon niet worden gestart.\n");
        return 1;
    }
    for (long long deadline = nowMs() + START_TIMEOUT_MS; nowMs() < deadline;) {
        if (handOverOnSocket()) return 0;
        struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    fprintf(stderr, "brevanto-open: Brevanto reageert niet.\n");
    return 1;
}
