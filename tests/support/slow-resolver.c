/* A name resolver that takes its time, loaded with LD_PRELOAD: every
 * getaddrinfo() for a name under the reserved ".test" domain sleeps
 * SLOW_RESOLVER_SECONDS (a decimal, default 8), then answers as for
 * 127.0.0.1, so a made-up name such as "slow.test" reaches a loopback test
 * site. Every other name and numeric address goes to the real resolver at
 * once (whatever else the program looks up is left alone).
 *
 * A test learns that a slow look-up has begun, without guessing how long
 * the program takes to get there: one byte on the file descriptor named by
 * SLOW_RESOLVER_NOTIFY_FD (another process), or the count returned by
 * slow_resolver_lookups_begun() (the same process, through dlsym).
 *
 * Into a program built with AddressSanitizer it loads only with
 * ASAN_OPTIONS=verify_asan_link_order=0. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

typedef int (*GetAddrInfo)(char const*, char const*, struct addrinfo const*, struct addrinfo**);

static int lookupsBegun;

int slow_resolver_lookups_begun(void)
{
    return __atomic_load_n(&lookupsBegun, __ATOMIC_SEQ_CST);
}

static int IsTestName(char const* node)
{
    static char const suffix[] = ".test";
    size_t const length = strlen(node);
    size_t const suffixLength = sizeof suffix - 1;
    return length > suffixLength && strcasecmp(node + length - suffixLength, suffix) == 0;
}

static void TellLookupBegun(void)
{
    __atomic_add_fetch(&lookupsBegun, 1, __ATOMIC_SEQ_CST);
    char const* const fd = getenv("SLOW_RESOLVER_NOTIFY_FD");
    if (fd != NULL && *fd != '\0') {
        ssize_t written;
        do {
            written = write(atoi(fd), "l", 1);
        } while (written < 0 && errno == EINTR);
    }
}

static void SleepSeconds(double seconds)
{
    struct timespec left;
    left.tv_sec = (time_t)seconds;
    left.tv_nsec = (long)((seconds - (double)left.tv_sec) * 1e9);
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int getaddrinfo(char const* node, char const* service, struct addrinfo const* hints, struct addrinfo** result)
{
    GetAddrInfo const real = (GetAddrInfo)dlsym(RTLD_NEXT, "getaddrinfo");
    if (real == NULL)
        return EAI_SYSTEM;
    if (node == NULL || !IsTestName(node))
        return real(node, service, hints, result);
    TellLookupBegun();
    char const* const setting = getenv("SLOW_RESOLVER_SECONDS");
    double const seconds = setting != NULL ? atof(setting) : 8.0;
    if (seconds > 0)
        SleepSeconds(seconds);
    return real("127.0.0.1", service, hints, result);
}
