// Feeds update() and the main loop's passes arbitrary event sequences and clock readings, and
// checks the state's invariants after every step.
#include "scene.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    template <typename T>
    T take()
    {
        T v{};
        const size_t n = size < sizeof v ? size : sizeof v;
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
};

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Degrees within one turn, 0..359.
double turn(double degrees)
{
    const double r = std::fmod(degrees, 360);
    return r < 0 ? r + 360 : r;
}

void checkinvariants()
{
    const Values& v = *values;
    check(v.camera[0] >= -90 && v.camera[0] <= 90, "pitch within -90..90");
    check(v.camera[2] == 0, "camera[2] stays 0");
    check(v.ppos[1] == 0, "ppos[1] stays 0");
    check(v.drehen >= 0, "the tick count stays non-negative");
    for (int m : v.pmov)
        check(m == -10 || m == 0 || m == 10, "pmov is -10, 0 or 10");
}

SDL_Event event(Input& in)
{
    static const uint8_t types[] = {SDL_MOUSEMOTION, SDL_KEYDOWN, SDL_KEYUP, SDL_MOUSEBUTTONDOWN,
                                    SDL_MOUSEBUTTONUP, SDL_ACTIVEEVENT, SDL_VIDEOEXPOSE, SDL_USEREVENT};
    static const SDLKey keys[] = {SDLK_w, SDLK_a, SDLK_s, SDLK_d, SDLK_q, SDLK_SPACE, SDLK_UP, SDLK_LSHIFT};
    SDL_Event e{};
    e.type = types[in.take<uint8_t>() % sizeof types];
    if (e.type == SDL_MOUSEMOTION) {
        e.motion.x = in.take<Uint16>();
        e.motion.y = in.take<Uint16>();
        e.motion.xrel = in.take<Sint16>();
        e.motion.yrel = in.take<Sint16>();
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        // Escape and the close request end the process; the exits have tests of their own.
        e.key.keysym.sym = keys[in.take<uint8_t>() % (sizeof keys / sizeof keys[0])];
    }
    return e;
}

// A clock step: mostly small forward steps as a running loop sees them, sometimes large jumps
// forward or back.
long step(Input& in)
{
    const uint8_t kind = in.take<uint8_t>();
    const long amount = in.take<uint16_t>();
    switch (kind % 4) {
    case 0: return amount;                       // within a tick
    case 1: return amount * 16;                  // up to about a second
    case 2: return amount * 60000000L;           // up to about 45 days forward
    default: return -amount * 60000000L;         // or back
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    delete values;
    startvalues();
    values->ppos[0] = -300;
    // A start somewhere in the next centuries, as seconds since 1970.
    timeval start{};
    start.tv_sec = 1700000000 + (in.take<uint32_t>() % 15000000000UL);
    start.tv_usec = in.take<uint32_t>() % 1000000;
    values->tupdate = values->fpsupdate = values->timenow = start;
    SDL_Event drop;
    while (SDL_PollEvent(&drop)) {
    }

    while (in.size > 0) {
        switch (in.take<uint8_t>() % 4) {
        case 0: update(event(in)); break;
        case 1: {
            SDL_Event e = event(in);
            SDL_PushEvent(&e);
            break;
        }
        case 2:  // any uptime, up to the counter's end
            values->drehen = int(in.take<uint32_t>() & 0x7fffffff);
            break;
        default: {
            const long usec = long(values->timenow.tv_usec) + step(in);
            values->timenow.tv_sec += usec / 1000000;
            values->timenow.tv_usec = usec % 1000000;
            if (values->timenow.tv_usec < 0) {
                values->timenow.tv_usec += 1000000;
                values->timenow.tv_sec -= 1;
            }
            const int before = values->drehen;
            looppass();
            if (values->drehen != before)
                check(turn(double(cubeangle(values->drehen)) - cubeangle(before)) == 2, "the cube turns 2 degrees a tick");
            const long idle = untildue();
            check(idle >= 0 && idle <= tickperiod, "a wait never outlasts a tick's period");
            break;
        }
        }
        checkinvariants();
    }
    return 0;
}
