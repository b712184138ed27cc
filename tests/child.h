// Processes a test starts end with it, however it ends.
#pragma once

#include <sys/types.h>

// In a child about to exec: end with the test process (by `signal`), also where that ended before
// this ran.
void endwithparent(int signal, pid_t parent);

// Forks a child that ends with this process and writes nowhere; returns as fork() does.
pid_t quietchild();
