/*
 * Sets Japanese text at exact positions and embeds the fixture font, so that extraction can be
 * tested on known layouts. Columns and Lines turn strings into positioned runs; Build looks up
 * each character's glyph in the font, writes one content stream per page and then the font objects
 * that all pages share. Glyph ids double as character codes, so the content, the widths and the
 * ToUnicode map all depend on the same lookup. Build returns an empty array when the font cannot
 * be read or lacks a character.
 */
#include "tests/support/japanesepdf.h"

#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"

#include <QFile>

#include <map>

namespace japanesepdf {

namespace {

// Reads a big-endian number, the byte order of TrueType files. A range outside the data gives 0
// instead of failing. The result has 32 bits, so bytes may be at most 4.
quint32 Read(const QByteArray& data, qsizetype offset, int bytes)
{
    if (offset < 0 || offset + bytes > data.size())
        return 0;
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | quint8(data.at(offset + i));
    return value;
}

// The few tables of a TrueType file that the fixtures need: glyph ids and advance widths.
class FontFile {
public:
    explicit FontFile(const QByteArray& data) : m_data(data)
    {
        // The table count is at byte 4, and records of 16 bytes start at byte 12, each with a tag
        // and, 8 bytes in, the table's offset from the start of the file. The data must be a
        // single font, as a collection starts with a different header.
        const int tables = int(Read(m_data, 4, 2));
        for (int i = 0; i < tables; ++i) {
            const qsizetype record = 12 + 16 * i;
            m_tables[m_data.mid(record, 4)] = Read(m_data, record + 8, 4);
        }
        // Table() searches m_tables, so these reads have to come after the loop that fills it.
        // They fetch the units per em and the number of full entries in hmtx.
        m_unitsPerEm = int(Read(m_data, Table("head") + 18, 2));
        m_horizontalMetrics = int(Read(m_data, Table("hhea") + 34, 2));
    }

    // 0 when the font has no glyph for code.
    quint32 Glyph(char32_t code) const
    {
        // Characters without a glyph are remembered as well, as 0, so the cmap is searched once
        // per character.
        const auto known = m_glyphs.find(code);
        if (known != m_glyphs.end())
            return known->second;
        return m_glyphs[code] = LookUp(code);
    }

    // Advance width in thousandths of the em.
    int Width(quint32 glyph) const
    {
        // Only the first m_horizontalMetrics glyphs have an entry with an advance; later glyphs
        // share the last one. With 3 entries, glyph 7 uses index 2.
        const quint32 index = std::min<quint32>(glyph, quint32(std::max(m_horizontalMetrics - 1, 0)));
        const int advance = int(Read(m_data, Table("hmtx") + 4 * qsizetype(index), 2));
        // An advance of 1024 in an em of 2048 gives 500. The division drops fractions, and an em
        // of 0 gives the full width of 1000 instead of dividing by zero.
        return m_unitsPerEm > 0 ? advance * 1000 / m_unitsPerEm : 1000;
    }

private:
    quint32 LookUp(char32_t code) const
    {
        const qsizetype cmap = Table("cmap");
        const int subtables = int(Read(m_data, cmap + 2, 2));
        // Remembered instead of used at once, because a format 12 subtable, which also covers
        // characters beyond U+FFFF, may come later in the list and takes precedence.
        qsizetype format4 = -1;
        for (int i = 0; i < subtables; ++i) {
            // Platform and encoding are read as one number: 0x0003000A is platform 3 with encoding
            // 10, and 0x00030001 is platform 3 with encoding 1. Subtable offsets count from the
            // start of cmap, not of the file.
            const quint32 platformEncoding = Read(m_data, cmap + 4 + 8 * i, 4);
            const qsizetype subtable = cmap + Read(m_data, cmap + 4 + 8 * i + 4, 4);
            if (platformEncoding == 0x0003000A && Read(m_data, subtable, 2) == 12)
                return Format12Glyph(subtable, code);
            if (platformEncoding == 0x00030001 && Read(m_data, subtable, 2) == 4)
                format4 = subtable;
        }
        return format4 >= 0 && code <= 0xFFFF ? Format4Glyph(format4, code) : 0;
    }

    qsizetype Table(const char* tag) const
    {
        const auto it = m_tables.find(QByteArray(tag));
        return it == m_tables.end() ? -1 : qsizetype(it->second);
    }

    // Each group of 12 bytes maps a run of characters to consecutive glyphs. If a group starts at
    // U+4E00 with glyph 1200, U+4E02 gives 1202.
    quint32 Format12Glyph(qsizetype subtable, char32_t code) const
    {
        const quint32 groups = Read(m_data, subtable + 12, 4);
        for (quint32 i = 0; i < groups; ++i) {
            const qsizetype group = subtable + 16 + 12 * qsizetype(i);
            const quint32 first = Read(m_data, group, 4);
            const quint32 last = Read(m_data, group + 4, 4);
            if (code >= first && code <= last)
                return Read(m_data, group + 8, 4) + (code - first);
        }
        return 0;
    }

    quint32 Format4Glyph(qsizetype subtable, char32_t code) const
    {
        // The file stores twice the number of segments. Four parallel arrays of 16-bit values
        // follow, and the extra 2 bytes after the end codes are padding that the format
        // prescribes.
        const int segments = int(Read(m_data, subtable + 6, 2)) / 2;
        const qsizetype ends = subtable + 14;
        const qsizetype starts = ends + 2 * segments + 2;
        const qsizetype deltas = starts + 2 * segments;
        const qsizetype rangeOffsets = deltas + 2 * segments;
        for (int i = 0; i < segments; ++i) {
            // Segments are sorted by end code, so the first one that ends at or after code is the
            // only one that can hold it. If it starts after code, the character has no glyph.
            if (code > Read(m_data, ends + 2 * i, 2))
                continue;
            const quint32 start = Read(m_data, starts + 2 * i, 2);
            if (code < start)
                return 0;
            const quint32 delta = Read(m_data, deltas + 2 * i, 2);
            const quint32 rangeOffset = Read(m_data, rangeOffsets + 2 * i, 2);
            // The delta is added modulo 65536, which lets it act as a negative number: 0x41 +
            // 0xFFE3 is 0x10024, masked to glyph 0x24.
            if (rangeOffset == 0)
                return (code + delta) & 0xFFFF;
            // The range offset counts bytes from its own place in the array, so that position is
            // part of the address. A 0 found there means no glyph and must not have the delta
            // added.
            const quint32 glyph = Read(m_data, rangeOffsets + 2 * i + rangeOffset + 2 * (code - start), 2);
            return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
        }
        return 0;
    }

    QByteArray m_data;
    std::map<QByteArray, quint32> m_tables;
    // Mutable so that the const Glyph() can fill it.
    mutable std::map<char32_t, quint32> m_glyphs;
    int m_unitsPerEm = 1000;
    int m_horizontalMetrics = 0;
};

const QByteArray& FontData()
{
    // Read once and kept for the whole run. A failed read is kept too, as an empty array, which
    // makes every later Build return nothing.
    static const QByteArray data = [] {
        QFile file(FixtureFontPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return data;
}

QByteArray Number(double value)
{
    // Fixed notation, because PDF numbers may not have an exponent. 447.5 becomes 447.500.
    return QByteArray::number(value, 'f', 3);
}

QByteArray Hex4(quint32 value)
{
    // The font's codes are two bytes, so every code has to be exactly four digits: glyph 36
    // becomes 0024. The value must not exceed 0xFFFF, which would give more.
    return QByteArray::number(value, 16).rightJustified(4, '0').toUpper();
}

QByteArray Utf16Hex(char32_t code)
{
    // A character beyond U+FFFF becomes a surrogate pair of eight digits: U+20B9F gives D842DF9F.
    const QString text = QString::fromUcs4(&code, 1);
    QByteArray hex;
    for (const QChar unit : text)
        hex += Hex4(unit.unicode());
    return hex;
}

}  // namespace

namespace {

// The four hex digits of each code.
QList<QByteArray> SplitCodes(const QByteArray& codes)
{
    QList<QByteArray> each;
    for (qsizetype i = 0; i + 4 <= codes.size(); i += 4)
        each.append(codes.mid(i, 4));
    return each;
}

// The matrix from the page as shown, turned clockwise by its /Rotate, to the page's own space.
QByteArray ShownToPage(const Page& page)
{
    const QByteArray w = Number(page.width);
    const QByteArray h = Number(page.height);
    // Brings any multiple of 90, negative ones included, to 0 to 3 quarter turns: -90 gives -1,
    // then 3. For one turn a shown point (x, y) lands at (w - y, x), where w is the page's own
    // width before turning.
    switch (((page.rotate / 90) % 4 + 4) % 4) {
    case 1: return "0 1 -1 0 " + w + " 0";
    case 2: return "-1 0 0 -1 " + w + " " + h;
    case 3: return "0 -1 1 0 0 " + h;
    default: return "1 0 0 1 0 0";
    }
}

}  // namespace

QList<Run> Columns(const QStringList& columns, double right, double top, double size, double pitch)
{
    QList<Run> runs;
    // The first column is the rightmost, as vertical Japanese is read. With right = 500 and pitch
    // = 17.5 they stand at 500, 482.5 and 465.
    for (qsizetype k = 0; k < columns.size(); ++k)
        runs.append({columns.at(k), right - double(k) * pitch, top, size, Direction::Vertical});
    return runs;
}

QList<Run> Lines(const QStringList& lines, double x, double top, double size, double pitch)
{
    QList<Run> runs;
    for (qsizetype k = 0; k < lines.size(); ++k)
        runs.append({lines.at(k), x, top - double(k) * pitch, size, Direction::Horizontal});
    return runs;
}

QByteArray Build(const QList<Page>& pages, bool fontMetrics)
{
    const QByteArray& fontData = FontData();
    if (fontData.isEmpty())
        return {};
    const FontFile font(fontData);

    // Glyph ids serve as character codes (CIDToGIDMap /Identity).
    std::map<quint32, char32_t> used;
    QList<QByteArray> contents;
    for (const Page& page : pages) {
        QByteArray content;
        for (const Run& run : page.runs) {
            QByteArray codes;
            for (const char32_t code : run.text.toUcs4()) {
                const quint32 glyph = font.Glyph(code);
                // One missing glyph gives up the whole document instead of leaving a gap in the
                // text, so callers have to expect an empty result.
                if (glyph == 0)
                    return {};
                // Collected over all pages for the widths and the ToUnicode map. A glyph maps back
                // to a single character, so if two characters share one, the later replaces the
                // earlier.
                used[glyph] = code;
                codes += Hex4(glyph);
            }
            const QByteArray size = Number(run.size);
            // Upright glyphs of the horizontal font, each placed on its own, one run size lower
            // than the last: from y = 700 at size 10 they stand at 700, 690 and 680.
            if (run.direction == Direction::Stacked) {
                const QList<QByteArray> each = SplitCodes(codes);
                for (qsizetype k = 0; k < each.size(); ++k) {
                    content += "BT /FH " + size + " Tf 1 0 0 1 " + Number(run.x) + " " + Number(run.y - double(k) * run.size)
                        + " Tm <" + each.at(k) + "> Tj ET\n";
                }
                continue;
            }
            const QByteArray at = Number(run.x) + " " + Number(run.y);
            // Each case stops after the position, and the code below adds Tm and the text. The
            // vertical font advances down the page by itself; TurnedDown uses the horizontal font
            // with a matrix that turns it a quarter clockwise, so its line runs downwards.
            switch (run.direction) {
            case Direction::Vertical: content += "BT /FV " + size + " Tf 1 0 0 1 " + at; break;
            case Direction::Horizontal: content += "BT /FH " + size + " Tf 1 0 0 1 " + at; break;
            case Direction::TurnedDown: content += "BT /FH " + size + " Tf 0 -1 1 0 " + at; break;
            case Direction::Stacked: break;  // set above, a glyph at a time
            }
            if (run.spacing != 0.0)
                content += " Tm " + Number(run.spacing) + " Tc <" + codes + "> Tj ET\n";
            else
                content += " Tm <" + codes + "> Tj ET\n";
        }
        for (const QLineF& rule : page.rules) {
            content += "0.5 w " + Number(rule.x1()) + " " + Number(rule.y1()) + " m " + Number(rule.x2()) + " "
                + Number(rule.y2()) + " l S\n";
        }
        // Wrapped last, so that the matrix applies to the rules as well as the text and the page
        // reads upright once the viewer has applied /Rotate.
        if (page.drawnUpright)
            content = "q " + ShownToPage(page) + " cm\n" + content + "Q\n";
        contents.append(content);
    }

    QByteArray toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                           "/CMapName /Fixture-UCS def /CMapType 2 def\n"
                           "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    QByteArray widths;
    auto entry = used.begin();
    while (entry != used.end()) {
        // bfchar blocks hold at most 100 entries.
        QByteArray block;
        int count = 0;
        // The block is built before its header because beginbfchar has to be preceded by the
        // number of entries: 250 glyphs give blocks of 100, 100 and 50.
        for (; entry != used.end() && count < 100; ++entry, ++count) {
            block += "<" + Hex4(entry->first) + "> <" + Utf16Hex(entry->second) + ">\n";
            const int width = font.Width(entry->first);
            // /DW 1000 in the CID font covers full-width glyphs, so only the others are listed;
            // glyph 36 at half width adds "36 [500] ".
            if (width != 1000)
                widths += QByteArray::number(entry->first) + " [" + QByteArray::number(width) + "] ";
        }
        toUnicode += QByteArray::number(count) + " beginbfchar\n" + block + "endbfchar\n";
    }
    toUnicode += "endcmap CMapName currentdict /CMap defineresource pop end end";

    // 1 catalog, 2 page tree, 3 and 4 the two Type0 fonts, 5 CID font, 6 descriptor, 7 font
    // file, 8 ToUnicode; then each page and its content.
    const int firstPage = 9;
    QByteArray kids;
    // Each page takes two numbers, itself and then its content: pages are 9, 11, 13 and their
    // contents 10, 12, 14.
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(firstPage + 2 * i) + " 0 R ";
    // The order has to match the numbering above. Both Type0 fonts share the CID font and the
    // ToUnicode map, so a code means the same in either direction. /DW2 puts the origin of a
    // vertical glyph 880 above its baseline and advances 1000 downwards, which is why a vertical
    // run's y is its top.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /IPAMincho /Encoding /Identity-V "
        "/DescendantFonts [5 0 R] /ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /IPAMincho /Encoding /Identity-H "
        "/DescendantFonts [5 0 R] /ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /IPAMincho "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
        "/FontDescriptor 6 0 R /CIDToGIDMap /Identity /DW 1000 /W [" + widths + "] /DW2 [880 -1000] >>",
        "<< /Type /FontDescriptor /FontName /IPAMincho /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
        + QByteArray(fontMetrics ? "/Ascent 880 /Descent -120 " : "/Ascent 0 /Descent 0 ")
            + "/CapHeight 800 /StemV 80 /FontFile2 7 0 R >>",
        rawpdf::Stream("/Length1 " + QByteArray::number(fontData.size()), fontData),
        rawpdf::Stream("", toUnicode),
    };
    // Page and content are appended in pairs to keep to the numbers already used in /Kids.
    for (int i = 0; i < pages.size(); ++i) {
        const Page& page = pages.at(i);
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(page.width) + " "
                       + Number(page.height) + "] /Rotate " + QByteArray::number(page.rotate)
                       + " /Resources << /Font << /FV 3 0 R /FH 4 0 R >> >> /Contents "
                       + QByteArray::number(firstPage + 2 * i + 1) + " 0 R >>");
        objects.append(rawpdf::Stream("", contents.at(i)));
    }
    return rawpdf::Build(objects);
}

}  // namespace japanesepdf
