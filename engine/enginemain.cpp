/*
 * Picks the engine's mode: the tests run in order, the first match runs, and its exit code becomes
 * the result.
 */
#include "engine/enginemain.h"

#include "engine/confinedload.h"
#include "engine/drawingworker.h"
#include "engine/layoutpreviewworker.h"
#include "engine/layoutsaveworker.h"
#include "engine/propertiesworker.h"

int ReaderWorkerMain(int argc, char** argv)
{
    // Comes before the tests; if it fails, no mode is started.
    if (!TakePassedArguments(argc, argv))
        return 1;
    if (IsLayoutSaveWorker(argc, argv))
        return LayoutSaveWorkerMain(argc, argv);
    if (IsLayoutPreviewWorker(argc, argv))
        return LayoutPreviewWorkerMain(argc, argv);
    if (IsDrawingWorker(argc, argv))
        return DrawingWorkerMain(argc, argv);
    if (IsPropertiesWorker(argc, argv))
        return PropertiesWorkerMain(argc, argv);
    // Arguments that match no other mode mean the reading.
    return ReadingWorkerMain(argc, argv);
}
