// Faults for trackshot's tests, preloaded (LD_PRELOAD) into a trackshot built
// without the sanitizers, chosen by TRACKSHOT_FAULT:
//   alloc   every allocation (operator new) in a thread started by std::thread
//           (trackshot's only such threads are the conversion's helpers) fails,
//           as under a memory limit;
//   thread  every std::thread after the process's first fails to start (EAGAIN),
//           as when no thread is to be had.
// The encoders' own threads, started from their libraries, are left alone. Each
// failure is certain, where a real limit hits whichever allocation comes first.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <pthread.h>

namespace {

bool Fault(const char* name) {
    const char* f = std::getenv("TRACKSHOT_FAULT");
    return f != nullptr && std::strcmp(f, name) == 0;
}

thread_local bool failing = false;

struct Start {
    void* (*start)(void*);
    void* arg;
};

void* Failing(void* p) {
    Start s = *static_cast<Start*>(p);
    std::free(p);
    failing = true;
    return s.start(s.arg);
}

} // namespace

void* operator new(std::size_t size) {
    if (failing) {
        throw std::bad_alloc();
    }
    for (;;) {
        if (void* p = std::malloc(size == 0 ? 1 : size)) {
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    static std::atomic<int> standard{0};
    Dl_info info;
    const bool std_thread = dladdr(reinterpret_cast<void*>(start), &info) != 0 &&
                            info.dli_fname != nullptr &&
                            std::strstr(info.dli_fname, "libstdc++") != nullptr;
    if (std_thread && Fault("thread") && standard++ > 0) {
        return EAGAIN;
    }
    if (std_thread && Fault("alloc")) {
        Start* s = static_cast<Start*>(std::malloc(sizeof(Start)));
        if (s == nullptr) {
            return EAGAIN;
        }
        *s = Start{start, arg};
        int code = real(thread, attr, Failing, s);
        if (code != 0) {
            std::free(s);
        }
        return code;
    }
    return real(thread, attr, start, arg);
}
