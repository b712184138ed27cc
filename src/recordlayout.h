// The record's fields that are read from outside the running program, and where each build says
// they lie (values.h says who reads them).
#pragma once

// In the order `recordlayout` gives their places. Only ever appended. `tupdate_usec`: the microseconds
// of `tupdate`, whose place in a timeval differs between platforms.
enum class RecordField { iWidth, iHeight, camera, ppos, drehen, tupdate, fps, fps_limit, pointerseen, pointer,
                         devicemotion, tupdate_usec, count };

// Where each RecordField lies in `Values`, in bytes from its start, as this build lays it out: the
// outside readers find it by its name among the program's symbols and read it from the program. Its
// length is the definition's, which the build checks against RecordField.
extern "C" const unsigned recordlayout[];
