// The loop that spins, for the benchmark: the program's own sources with a sleep that never sleeps.
#include "platform.h"

long sleepfor(long)
{
    return 0;
}

long sleepuntilinput(long)
{
    return 0;
}
