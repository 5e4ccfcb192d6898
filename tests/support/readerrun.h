// Reads a started reading process's output to its end and collects it: its wait status.
#pragma once

#include "engine/readerprocess.h"

#include <cerrno>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

inline int RunToEnd(ReaderProcess& process)
{
    char buffer[4096];
    for (;;) {
        pollfd ready{process.pipe, POLLIN, 0};
        ::poll(&ready, 1, 10000);
        const ssize_t got = ::read(process.pipe, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            break;
    }
    ::close(process.pipe);
    int status = 0;
    return ::waitpid(process.pid, &status, 0) == process.pid ? status : -1;
}
