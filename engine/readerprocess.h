// Starting the reading program (readerworker.h) as a process of its own under limits of address
// space and CPU time: one descriptor becomes its standard input, a pipe its standard output, and
// it inherits nothing else but standard error. Used for every piece of PDFium work on a file
// that comes from outside.
#pragma once

#include "document/documentpassword.h"

#include <QString>

#include <string>
#include <vector>

struct ProcessLimits {
    // Address space; 0: none. Sanitizer builds, whose shadow memory alone exceeds any sensible
    // limit, bound the process's resident memory by twice the number instead.
    quint64 addressSpaceBytes = 0;
    int cpuSeconds = 0;  // 0: none
};

struct ReaderProcess {
    int pid = -1;
    int pipe = -1;  // the read end of its standard output: non-blocking, close-on-exec
};

// Starts the reading program with arguments (after the program name) reading input (borrowed).
// The descriptors passed (borrowed) become 3, 4, ... in the process, in their order. A password
// that is set reaches it through a pipe of its own on the descriptor after them, which the program
// reads before it loads the document (LoadInputDocument, readerworker.h).
bool StartReaderProcess(int input, const std::vector<std::string>& arguments, const ProcessLimits& limits,
                        ReaderProcess& started, const DocumentPassword& password = {},
                        const std::vector<int>& passed = {});

// Collects the process if it has ended, without waiting; status as waitpid gives it.
bool TryCollect(int pid, int& status);

// Kills the process and collects it. A process the kernel holds (in an uninterruptible wait) is
// collected later, by a following call, so that no caller blocks on it.
void KillAndCollect(int pid);

// True where the address-space limit cannot apply.
bool SanitizerBuild();

// Lets the processes started from now on read unconfined where the kernel refuses their sandbox
// (no seccomp): korvatelle-text --no-sandbox. Otherwise such a process reads nothing and says
// OpenFailure::Unconfined.
void AllowUnconfinedReading(bool allowed);

// Reads with the reading program at path, for executables that do not lie beside it (the
// benchmarks of the build tree measure the reading as the window does it).
void UseReaderProgram(const QString& path);
