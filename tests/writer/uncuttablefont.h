// A copy of a TrueType font that the subsetter refuses while FreeType and PDFium load and draw it
// as before: its post table, which holds only glyph names, carries a version no font may have.
// Saving in it shows what the writer does with a font it cannot cut.
#pragma once

#include <QByteArray>
#include <QtEndian>

// Null when font is not a TrueType file with a post table.
inline QByteArray UncuttableFont(QByteArray font)
{
    if (font.size() < 12)
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(font.constData());
    const int tables = qFromBigEndian<quint16>(bytes + 4);
    for (qsizetype record = 12; record < 12 + 16 * qsizetype(tables) && record + 16 <= font.size(); record += 16) {
        if (font.mid(record, 4) != "post")
            continue;
        const qsizetype offset = qFromBigEndian<quint32>(bytes + record + 8);
        if (offset + 4 > font.size())
            return {};
        qToBigEndian<quint32>(0x00070000, font.data() + offset);
        return font;
    }
    return {};
}
