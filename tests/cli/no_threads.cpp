// Preloaded into qorvane-cli by a test: no thread can be started, as in a
// process short of memory (ulimit -v) or of threads, so that the test sees
// what qorvane-cli does where it cannot work on two halves at once.
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }
