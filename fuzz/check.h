// Checks inside fuzz targets: a failed property aborts, which libFuzzer records as a crash with
// the input that caused it.
#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzzing {

// Prints where two texts first differ, with their lengths, before aborting.
[[noreturn]] void ReportTextDifference(const QString& actual, const QString& expected, const char* file, int line);

}  // namespace fuzzing

#define FUZZ_CHECK_EQUAL_TEXT(actual, expected)                                                    \
    do {                                                                                           \
        if ((actual) != (expected))                                                                \
            fuzzing::ReportTextDifference((actual), (expected), __FILE__, __LINE__);               \
    } while (false)
