// Where the trained recognition data lives.
#pragma once

#include <QString>

// The folder holding the Japanese models, horizontal and vertical. TESSDATA_PREFIX, when set,
// is the only place looked at (as the engine itself treats it); else the folders the distribution
// installs. Empty when no folder has both files.
QString FindTessdataFolder();

// True when folder holds a non-empty language.traineddata.
bool HasTrainedData(const QString& folder, const QString& language);

// The version of the recognition engine linked in.
QString RecognitionEngineVersion();
