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

// A face the desktop names itself, not an alias such as "Sans Serif" that font configuration
// resolves as it likes: for Japanese often to IPA Gothic, whose small sizes are bitmaps.
bool NamesAFace(const QFont& desktop)
{
    return QFontDatabase::hasFamily(desktop.family());
}

}  // namespace

QFont JapaneseUiFont(const QFont& desktop)
{
    if (NamesAFace(desktop) && ShowsJapanese(QFontInfo(desktop).family()))
        return desktop;
    for (const char* name : kJapaneseSansFamilies) {
        const QString family = QString::fromLatin1(name);
        if (QFontDatabase::hasFamily(family) && ShowsJapanese(family)) {
            QFont font = desktop;
            font.setFamilies(QStringList{family});
            return font;
        }
    }
    return desktop;  // an alias that resolves to a Japanese face is still better than none
}
