/*
 * Runs the process as a reading worker, a command-line answer or the windowed application, tried
 * in that order.
 */
#include "app/korvatelleapp.h"
#include "engine/enginemain.h"
#include "platform/qtplatform.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "usage: korvatelle [FILE.pdf]\n"
    "       korvatelle --help | --version\n";

// Answered before the application is made, so they need no display. True when one was asked.
bool AnswerInformationRequest(int argc, char* argv[])
{
    // The first match wins: "--version --help" prints only the version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("korvatelle " KORVATELLE_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Tested first, so a worker's arguments are not searched for --help and no QApplication is
    // made for it.
    if (IsReaderWorker(argc, argv))
        return ReaderWorkerMain(argc, argv);
    if (AnswerInformationRequest(argc, argv))
        return 0;
    QApplication application(argc, argv);
    // Locals are destroyed in reverse order: app goes before the platform it was given, and both
    // before the QApplication.
    QtPlatform platform;
    CKorvatelleApp app(platform);
    return app.InitInstance(application, argc, argv);
}
