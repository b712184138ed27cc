// The running program's own record, `values`, read from outside through /proc: what the program took
// in from the hand, to tell a fault of the program's from one of the test's hand.
#pragma once

#include "recordlayout.h"

#include <array>
#include <string>
#include <utility>

#include <sys/types.h>

class Record {
public:
    // The program that `pid` runs from `image` (0: whichever process maps `image`, as Wine's does);
    // `nm` lists the symbols of `symbols`, the image or the build it was packed from, linked to start
    // at `linkbase`. Where each field lies is read from the program itself (`recordlayout`), so a build
    // for another platform reads as well as this one.
    Record(pid_t pid, std::string image, const std::string& nm, const std::string& symbols,
           unsigned long long linkbase);

    // The program built here, run by `pid` from `image`.
    Record(pid_t pid, const std::string& image);

    // For a build from before the program published where its fields lie: the places the Windows
    // build `symbols` (listed by `nm`) of the same program gives, read from its file. Fields are only
    // ever appended, so the fields both builds have lie in the same places. False where it gives none.
    bool layoutfrom(const std::string& nm, const std::string& symbols);

    // Whether the record is there, filled in by start-up.
    bool found();

    // Pitch and yaw, whole degrees; (0, 0) until the record is found.
    std::pair<int, int> view();
    int ticks();
    int frames();
    // The viewer's position along the walk (z), world units.
    int walked();
    // When the last update tick ran, microseconds by the clock of the day.
    long long tupdate();
    // The process whose record was found; 0 before.
    pid_t process() const { return running; }

    // What the record holds of the hand: the view, the ticks, where the last motion left the pointer
    // and how the movement is read.
    std::string told();

private:
    // Whether the record last found holds what start-up puts there.
    bool filledin();
    template <typename T> T read(unsigned long long address);
    // The field's `index`th element of type T.
    template <typename T> T field(RecordField f, int index = 0);

    pid_t pid, running = 0;
    std::string image, mem;
    unsigned long long symbol = 0, layoutsymbol = 0, linkbase, record = 0;
    std::array<unsigned, int(RecordField::count)> layout{};
    bool layoutgiven = false;
};

// Where the Windows build `exe` was linked to start, as its own header says.
unsigned long long windowslinkbase(const std::string& exe);
