// The engine's one entry: a process started with kReaderArgument (readerworker.h) takes the
// password and the other handed arguments, then runs the mode its arguments name: the reading,
// the drawing, the layout-keeping save or the properties. Every main() of the program, its tool
// and its tests begins with:
//     if (IsReaderWorker(argc, argv))
//         return ReaderWorkerMain(argc, argv);
#pragma once

#include "engine/readerworker.h"

int ReaderWorkerMain(int argc, char** argv);
