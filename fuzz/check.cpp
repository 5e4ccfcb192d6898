/*
 * Prints where two texts part, with an excerpt of each, and ends the process.
 */
#include "fuzz/check.h"

namespace fuzzing {

void ReportTextDifference(const QString& actual, const QString& expected, const char* file, int line)
{
    qsizetype at = 0;
    // When one text begins with the other, this stops at the shorter length.
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    std::fprintf(stderr, "%s:%d: texts differ at unit %lld (lengths %lld and %lld)\n", file, line,
                 static_cast<long long>(at), static_cast<long long>(actual.size()),
                 static_cast<long long>(expected.size()));
    auto show = [at](const QString& text) {
        // Percent encoding keeps line breaks and control characters visible; spaces stay as they
        // are.
        return text.mid(std::max<qsizetype>(0, at - 20), 60).toUtf8().toPercentEncoding(" ");
    };
    std::fprintf(stderr, "  actual:   %s\n  expected: %s\n", show(actual).constData(), show(expected).constData());
    std::abort();
}

}  // namespace fuzzing
