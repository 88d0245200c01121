/* A host built with MinGW against the installed kit, with the C runtime. */
#include "HostChecks.h"

#include <stdio.h>

static void printLine(const char* line) {
    puts(line);
}

int main(void) {
    const int failures = runHostChecks(printLine);
    fflush(stdout);
    return failures == 0 ? 0 : 1;
}
