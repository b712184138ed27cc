// Preloaded into the program under measurement: timestamps every buffer swap (its start and end), the
// first GL call of each frame and the first event poll of each update tick's drain into the file named
// by $BENCH_OUT, without changing what the program does.
// The file is mapped shared, so the stamps survive however the process ends.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

enum Kind : uint32_t { sdlswap = 1, tick = 2, glxswap = 3, swapped = 4, framestart = 5 };

struct Record {
    uint32_t kind, unused;
    uint64_t ns;  // CLOCK_MONOTONIC
};

const uint64_t capacity = uint64_t(1) << 21;
uint64_t* count;
Record* records;
bool draining;  // the last poll delivered an event, so the drain goes on

__attribute__((constructor)) void openrecords()
{
    const char* path = std::getenv("BENCH_OUT");
    if (!path)
        return;
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    const size_t size = sizeof(Record) * (capacity + 1);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0)
        return;
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (base == MAP_FAILED)
        return;
    count = static_cast<uint64_t*>(base);
    records = static_cast<Record*>(base) + 1;
}

void stamp(Kind kind)
{
    if (!records || *count >= capacity)
        return;
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    records[*count] = {kind, 0, uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec)};
    ++*count;
}

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void SDL_GL_SwapBuffers()
{
    static auto real = next<void (*)()>("SDL_GL_SwapBuffers");
    stamp(sdlswap);
    real();
    stamp(swapped);
}

// A frame's drawing begins with the choice of the model-view matrix.
void glMatrixMode(unsigned mode)
{
    static auto real = next<void (*)(unsigned)>("glMatrixMode");
    stamp(framestart);
    real(mode);
}

int SDL_PollEvent(void* event)
{
    static auto real = next<int (*)(void*)>("SDL_PollEvent");
    if (!draining)
        stamp(tick);
    const int delivered = real(event);
    draining = delivered != 0;
    return delivered;
}

void glXSwapBuffers(void* display, unsigned long drawable)
{
    static auto real = next<void (*)(void*, unsigned long)>("glXSwapBuffers");
    stamp(glxswap);
    real(display, drawable);
}
}
