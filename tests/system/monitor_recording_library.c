/* A monitoring library for the host's tests: each entry point appends its name as a line
   to the file that NALO_MONITOR_RECORD names. Built without NaloMonitorControl129 when
   NALO_LEAVE_OUT_CONTROL129 is defined, to show a library that lacks an entry point. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void record(const char* call) {
    const char* path = getenv("NALO_MONITOR_RECORD");
    if (path == NULL) return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char line[64];
    size_t length = strlen(call);
    memcpy(line, call, length);
    line[length] = '\n';
    (void)!write(fd, line, length + 1);
    close(fd);
}

int NaloMonitorStart(void) {
    record("start");
    return 1;
}

int NaloMonitorStop(void) {
    record("stop");
    return 1;
}

int NaloMonitorControl128(void) {
    record("control128");
    return 1;
}

#ifndef NALO_LEAVE_OUT_CONTROL129
int NaloMonitorControl129(void) {
    record("control129");
    return 1;
}
#endif
