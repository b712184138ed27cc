// The pace of a Windows build of the program under Wine, as its own record shows it, for the benchmark.
//   recordpace IMAGE WARMUP SECONDS [LAYOUTFROM]
// IMAGE: the build as Wine runs it; the process that maps it is found. Once start-up has filled the
// record in and the first frame is drawn, prints {"pid": PID}; then, WARMUP seconds later, every
// millisecond for SECONDS, the ticks and frames since start-up and when the last tick ran (the clock
// of the day, microseconds), with a steady clock's seconds:
//   {"seconds": S, "ticks": N, "frames": N, "tupdate": US}
// LAYOUTFROM: for a build from before the program published where its fields lie, a later build of
// it, whose places are taken.
#include "picture.h"
#include "record.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

int fail(const char* why)
{
    std::fprintf(stderr, "recordpace: %s\n", why);
    return 1;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 4 && argc != 5)
        return fail("usage: recordpace IMAGE WARMUP SECONDS [LAYOUTFROM]");
    const std::string image = argv[1];
    const double warmup = std::atof(argv[2]), seconds = std::atof(argv[3]);
    Record record(0, image, MINGW_NM, image, windowslinkbase(image));
    if (argc == 5 && !record.layoutfrom(MINGW_NM, argv[4]))
        return fail("the later build gives no places for the record's fields");
    // A fresh prefix's first program takes a while.
    if (!waitfor([&] { return record.found() && record.frames() > 0; }, 120))
        return fail("the program's record was not found");
    std::printf("{\"pid\": %d}\n", int(record.process()));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    for (const double end = now() + seconds; now() < end;) {
        std::printf("{\"seconds\": %.6f, \"ticks\": %d, \"frames\": %d, \"tupdate\": %lld}\n", now(), record.ticks(),
                    record.frames(), record.tupdate());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}
