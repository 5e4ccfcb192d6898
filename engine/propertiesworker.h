// 文書のプロパティ of a PDF from outside are read in the reading program (readerprocess.h):
// started with kReaderArgument and kPropertiesArgument, it loads the PDF on its standard input,
// confines itself, and writes the encoded DocumentProperties on its standard output.
#pragma once

#include "document/documentproperties.h"
#include "engine/readerprocess.h"

#include <functional>

inline constexpr char kPropertiesArgument[] = "--properties";

bool IsPropertiesWorker(int argc, char** argv);
int PropertiesWorkerMain(int argc, char** argv);

// Reads the properties of the PDF open on descriptor (borrowed) in a reading process; false when
// it cannot start, the document does not load, or the process fails or outlives its limits.
// waiting, when given, is called about ten times a second while the answer has not come, so that
// a caller can repaint.
bool RunPropertiesReading(int descriptor, const DocumentPassword& password, const ProcessLimits& limits,
                          DocumentProperties& properties, const std::function<void()>& waiting = {});
