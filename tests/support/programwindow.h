// What a window test has of the running program, whatever runs it (the program on each setup, the
// Windows build under Wine): the setup it runs on, its process, its record, its window on the X server
// the test watches; what the window shows, and the keys.
#pragma once

#include "picture.h"
#include "record.h"
#include "seats.h"
#include "views.h"
#include "xsupport.h"

#include <memory>
#include <utility>

class ProgramWindow {
protected:
    std::unique_ptr<Seat> seat;
    Display* display = nullptr;  // the seat's: the X server the program shows on
    std::unique_ptr<Program> program;
    std::unique_ptr<Record> record;  // the running program's
    Window window = 0;

    Picture picture() { return capture(display, window); }
    // Once the program has drawn a frame since this call and the picture stops changing: it then shows
    // what the record held at the call, however long a frame takes (under emulation on a loaded
    // machine one can take longer than the pause between the two pictures that are compared).
    Picture settled()
    {
        const int drawn = record->frames();
        if (!waitfor([&] { return record->frames() != drawn; }, 10))
            ADD_FAILURE() << "no frame drawn in 10 s; " << record->told();
        return ::settled([&] { return picture(); });
    }
    void key(KeySym symbol, bool pressed) { seat->hands().key(symbol, pressed); }

    std::pair<int, int> origin() { return originof(display, window); }

    // Whether the X pointer is at (x, y) in the window.
    bool pointerat(int x, int y) { return pointerin(display, window) == std::make_pair(x, y); }
};
