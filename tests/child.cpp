/*
 * Forks silenced children that the kernel signals when their parent ends.
 */
#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

void endwithparent(int signal, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, signal);
    // A parent that ended before prctl() triggers no signal.
    if (getppid() != parent)
        _exit(1);
}

pid_t quietchild()
{
    // Taken before the fork, since an orphan's getppid() names its adopter.
    const pid_t self = getpid();
    const pid_t child = fork();
    if (child == 0) {
        endwithparent(SIGTERM, self);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
    }
    return child;
}
