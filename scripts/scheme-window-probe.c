/*
 * How long a "brevanto:" address with a one-time code stays readable in
 * /proc/<pid>/cmdline, as another local user would poll it.
 *
 *   scheme-window-probe <runs> <command> [arguments...]
 *
 * Each run starts <command> with its arguments, "@CODE@" in them replaced by a
 * fresh code. One thread reads the started process's cmdline in a tight loop
 * and records when after the start the code was first and last seen there (the
 * window is the time between the two); another
 * scans every process's cmdline and counts the processes other than the
 * started one that ever show the code. The run ends when the started process
 * has ended and a last scan is done. Prints the window of each run, the
 * largest, and the other processes seen.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static char code[64];
static atomic_int child = 0;
static atomic_int running = 0;
static atomic_int others = 0;
static char otherNames[4096];

static double nowUs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

/* Whether /proc/<pid>/cmdline holds the code (-1 when the process is gone). */
static int showsCode(int pid, char *name, size_t nameSize) {
    char path[64], text[65536];
    snprintf(path, sizeof path, "/proc/%d/cmdline", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = 0;
    if (name) snprintf(name, nameSize, "%s", text);
    for (ssize_t i = 0; i < n; ++i)
        if (text[i] == 0) text[i] = ' ';
    return memmem(text, (size_t)n, code, strlen(code)) != NULL;
}

static void *scanAll(void *unused) {
    (void)unused;
    int seen[256];
    int seenCount = 0;
    while (atomic_load(&running)) {
        DIR *proc = opendir("/proc");
        struct dirent *entry;
        while (proc && (entry = readdir(proc))) {
            int pid = atoi(entry->d_name);
            if (pid <= 0 || pid == getpid() || pid == atomic_load(&child)) continue;
            char name[256];
            if (showsCode(pid, name, sizeof name) == 1) {
                int known = 0;
                for (int i = 0; i < seenCount; ++i) known |= seen[i] == pid;
                if (!known && seenCount < 256) {
                    seen[seenCount++] = pid;
                    atomic_fetch_add(&others, 1);
                    size_t used = strlen(otherNames);
                    snprintf(otherNames + used, sizeof otherNames - used, " %d:%s", pid, name);
                }
            }
        }
        if (proc) closedir(proc);
    }
    return NULL;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <runs> <command> [arguments...]\n", argv[0]);
        return 2;
    }
    int runs = atoi(argv[1]);
    double largest = 0, total = 0;
    int readable = 0;
    for (int run = 0; run < runs; ++run) {
        snprintf(code, sizeof code, "c0de%08x%04d", (unsigned)rand(), run);
        char *arguments[64];
        int count = 0;
        for (int i = 2; i < argc && count < 63; ++i) {
            const char *at = strstr(argv[i], "@CODE@");
            if (!at) {
                arguments[count++] = argv[i];
                continue;
            }
            char *filled = malloc(strlen(argv[i]) + sizeof code);
            snprintf(filled, strlen(argv[i]) + sizeof code, "%.*s%s%s", (int)(at - argv[i]), argv[i], code, at + 6);
            arguments[count++] = filled;
        }
        arguments[count] = NULL;
        atomic_store(&running, 1);
        pthread_t scanner;
        pthread_create(&scanner, NULL, scanAll, NULL);
        double start = nowUs(), first = -1, last = -1;
        int pid = fork();
        if (pid == 0) {
            execvp(arguments[0], arguments);
            _exit(127);
        }
        atomic_store(&child, pid);
        for (;;) {
            int shown = showsCode(pid, NULL, 0);
            if (shown == 1) {
                last = nowUs() - start;
                if (first < 0) first = last;
            }
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) break;
        }
        /* A last full scan after the handler ended. */
        usleep(300 * 1000);
        atomic_store(&running, 0);
        pthread_join(scanner, NULL);
        double window = last < 0 ? 0 : last - first;
        if (last >= 0) {
            ++readable;
            total += window;
            if (window > largest) largest = window;
        }
        printf("run %2d: code seen in the handler's cmdline from %.0f us to %.0f us after the start\n", run + 1,
               first < 0 ? 0 : first, last < 0 ? 0 : last);
    }
    printf("readable in %d of %d runs; largest window %.0f us, mean %.0f us\n", readable, runs, largest,
           readable ? total / readable : 0);
    printf("other processes that showed the code: %d%s\n", atomic_load(&others), otherNames);
    return 0;
}
