// The reading process on its own: the PDF library and Qt's core, nothing of the window or of
// recognition, so that it starts in a quarter of the time of the program that asks for it
// (readerworker.h). Started only by the program, with the reader's arguments.
#include "engine/enginemain.h"

int main(int argc, char** argv)
{
    return IsReaderWorker(argc, argv) ? ReaderWorkerMain(argc, argv) : 2;
}
