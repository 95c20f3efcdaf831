#pragma once

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

// For the commands the restart runs: asks the kernel to send signal when our parent
// goes, so a command never outlives the program that started it, killed or not.
// parent: getppid() as read first thing in main. A parent that left before the
// request took hold sent nothing, and a new parent would not: false then, and the
// caller ends at once.
inline bool EndWithParent(int signal, pid_t parent) {
    if (prctl(PR_SET_PDEATHSIG, signal) != 0)
        return false;
    return getppid() == parent;
}
