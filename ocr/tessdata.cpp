/*
 * Finds the Japanese models by testing candidate folders in order, and reports the engine's
 * version. The first folder that passes HasTrainedData for both jpn and jpn_vert wins; models
 * split between two folders don't count.
 */
#include "ocr/tessdata.h"

#include <QFileInfo>
#include <QStringList>

#include <tesseract/capi.h>

bool HasTrainedData(const QString& folder, const QString& language)
{
    const QFileInfo file(folder + QLatin1Char('/') + language + QLatin1String(".traineddata"));
    return file.isFile() && file.isReadable() && file.size() > 0;
}

QString FindTessdataFolder()
{
    QStringList candidates;
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty()) {
        // The variable may name the model folder itself or its parent, so both are tried.
        candidates << prefix << prefix + QLatin1String("/tessdata");
    } else {
        candidates << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
                   << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata") << QStringLiteral("/usr/share/tessdata");
    }
    for (const QString& folder : candidates) {
        if (HasTrainedData(folder, QStringLiteral("jpn")) && HasTrainedData(folder, QStringLiteral("jpn_vert")))
            return folder;
    }
    return {};
}

QString RecognitionEngineVersion()
{
    return QString::fromLatin1(TessVersion());
}
