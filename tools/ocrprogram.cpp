/*
 * Finds the recognition program relative to the running executable's own path, and hands the
 * process to the first candidate it may execute; a successful execv never returns, so the message
 * means none was found or execv failed.
 */
#include "tools/ocrprogram.h"

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Beside this executable in the build tree, in the package's private folder when installed.
std::string OcrProgram()
{
    char self[4096];
    // readlink adds no terminator, so the returned length bounds the string.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    const std::string path(self, size_t(length));
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    for (const char* relative : {"korvatelle-text-ocr", "../lib/korvatelle/korvatelle-text-ocr"}) {
        const std::string candidate = folder + relative;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

}  // namespace

int RunOcrProgram(char** argv)
{
    const std::string program = OcrProgram();
    if (!program.empty())
        ::execv(program.c_str(), argv);
    std::fputs("文字認識のプログラムを起動できませんでした。\n", stderr);
    return 1;
}
