// The clock of the day stepped under a running program, as a user or a time service sets it: the
// window tests and the Wine tests step it back an hour and forward an hour, and W held afterwards must
// walk. Needs SCENE_FAKETIME, the path of libfaketime.
#pragma once

#include "picture.h"
#include "xsupport.h"

#include <X11/keysym.h>

#include <fstream>
#include <functional>
#include <string>

// What each test steps the clock by, as libfaketime's file holds it.
inline const char* const clocksteps[] = {"-3600", "+3600"};

// libfaketime loaded into the program: the clock of the day it reads is offset by what the file at
// `offset` holds, read afresh at every call, while the clock its sleeps go by goes on. `offset` must
// outlive the program's start.
inline Environment clockstepped(const std::string& offset)
{
    return {{"LD_PRELOAD", SCENE_FAKETIME}, {"FAKETIME_TIMESTAMP_FILE", offset.c_str()}, {"FAKETIME_NO_CACHE", "1"},
            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
}

// Steps the running program's clock by `step`, then holds W: whether the viewer walked forward within
// 30 s. `key` presses a key or lets it go, `picture` shows the window now.
inline bool walksafterstep(const std::string& offset, const char* step, const std::function<void(KeySym, bool)>& key,
                           const std::function<Picture()>& picture)
{
    std::ofstream(offset) << step << "\n";
    key(XK_w, true);
    const bool walked = waitfor([&] { return groundbegins(picture(), 400, 300) > 480; }, 30);
    key(XK_w, false);
    return walked;
}
