/*
 * Loads Qt's Japanese texts into a translator owned by the application object, which must
 * therefore exist before the call.
 */
#include "platform/translation.h"

#include <QCoreApplication>
#include <QTranslator>

bool InstallQtJapanese(const QString& folder)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ja"), folder)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
