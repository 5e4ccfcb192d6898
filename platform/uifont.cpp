#include "platform/uifont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QList>
#include <QStringList>

namespace {

const char* const kJapaneseSansFamilies[] = {"Noto Sans CJK JP", "IPAPGothic"};

bool ShowsJapanese(const QString& family)
{
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese);
}

}  // namespace

QFont JapaneseUiFont(const QFont& desktop)
{
    // The family the desktop's name resolves to: an alias such as "Sans Serif" names no face.
    if (ShowsJapanese(QFontInfo(desktop).family()))
        return desktop;
    for (const char* name : kJapaneseSansFamilies) {
        const QString family = QString::fromLatin1(name);
        if (QFontDatabase::hasFamily(family) && ShowsJapanese(family)) {
            QFont font = desktop;
            font.setFamilies(QStringList{family});
            return font;
        }
    }
    return desktop;
}
