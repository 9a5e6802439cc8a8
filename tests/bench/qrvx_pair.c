/* Times two programs against each other, in turn: A, B, A, B, ... after
 * unmeasured warm-up runs of each. Each run is one posix_spawn with standard
 * output on /dev/null and a waitpid; the monotonic clock is read just around
 * those two calls, so that nothing but the program measured (no shell, no
 * other fork) falls inside a timed interval.
 *
 *   qrvx_pair [-n RUNS] [-w WARMUP] [-a LABEL] [-b LABEL] -- PROGRAM_A [ARG...] -- PROGRAM_B [ARG...]
 *
 * PROGRAM_A and PROGRAM_B are paths (not looked up in PATH). RUNS (default
 * 25) runs of each, WARMUP (default 2) unmeasured ones first. Prints
 *
 *   LABEL_A median M ms, min M ms (RUNS runs)
 *   LABEL_B median M ms, min M ms (RUNS runs)
 *   ratio R
 *
 * where R is A's median over B's. Exits 1 when a run fails (its status is
 * named), 2 for usage errors.
 */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static int usage(const char* why) {
    fprintf(stderr,
            "qrvx_pair: %s\nusage: qrvx_pair [-n RUNS] [-w WARMUP] [-a LABEL] [-b LABEL] -- PROGRAM_A [ARG...] -- "
            "PROGRAM_B [ARG...]\n",
            why);
    return 2;
}

static int count(const char* text, int low, int* value) {
    char* end = NULL;
    long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > 100000) return 0;
    *value = (int)v;
    return 1;
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* One run of a program; its wall time in ms, or a negative value when it
 * could not run or did not exit 0. */
static double run(char** argv, const posix_spawn_file_actions_t* actions) {
    pid_t pid;
    const double start = now_ms();
    int error = posix_spawn(&pid, argv[0], actions, NULL, argv, environ);
    if (error != 0) {
        fprintf(stderr, "qrvx_pair: cannot run %s: %s\n", argv[0], strerror(error));
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            fprintf(stderr, "qrvx_pair: waitpid: %s\n", strerror(errno));
            return -1;
        }
    }
    const double end = now_ms();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (WIFEXITED(status))
            fprintf(stderr, "qrvx_pair: %s exited %d\n", argv[0], WEXITSTATUS(status));
        else
            fprintf(stderr, "qrvx_pair: %s ended by signal %d\n", argv[0], WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return -1;
    }
    return end - start;
}

static int ascending(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* v, int n) {
    qsort(v, (size_t)n, sizeof *v, ascending);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char** argv) {
    int runs = 25, warmup = 2;
    const char* labels[2] = {"A", "B"};
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) return usage("an option without its value");
        if (strcmp(argv[i], "-n") == 0) {
            if (!count(argv[++i], 1, &runs)) return usage("RUNS must be a number from 1 to 100000");
        } else if (strcmp(argv[i], "-w") == 0) {
            if (!count(argv[++i], 0, &warmup)) return usage("WARMUP must be a number from 0 to 100000");
        } else if (strcmp(argv[i], "-a") == 0) {
            labels[0] = argv[++i];
        } else if (strcmp(argv[i], "-b") == 0) {
            labels[1] = argv[++i];
        } else {
            return usage("unknown option");
        }
    }
    /* Split the rest at the second "--" into the two command lines. */
    if (i >= argc) return usage("no programs");
    char** programs[2];
    programs[0] = &argv[i + 1];
    int j = i + 1;
    while (j < argc && strcmp(argv[j], "--") != 0) ++j;
    if (j >= argc || j == i + 1 || j + 1 >= argc) return usage("two programs, each after a --");
    argv[j] = NULL; /* ends A's argument list */
    programs[1] = &argv[j + 1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    double* times[2] = {malloc(sizeof(double) * (size_t)runs), malloc(sizeof(double) * (size_t)runs)};
    if (times[0] == NULL || times[1] == NULL) return 1;
    for (int k = 0; k < warmup; ++k)
        for (int p = 0; p < 2; ++p)
            if (run(programs[p], &actions) < 0) return 1;
    for (int k = 0; k < runs; ++k) {
        for (int p = 0; p < 2; ++p) {
            times[p][k] = run(programs[p], &actions);
            if (times[p][k] < 0) return 1;
        }
    }
    double medians[2];
    for (int p = 0; p < 2; ++p) {
        medians[p] = median(times[p], runs);
        printf("%-8s median %.2f ms, min %.2f ms (%d runs)\n", labels[p], medians[p], times[p][0], runs);
    }
    printf("ratio %.2f\n", medians[1] > 0 ? medians[0] / medians[1] : 0.0);
    posix_spawn_file_actions_destroy(&actions);
    free(times[0]);
    free(times[1]);
    return 0;
}
