/*
 * Reads a PDF font dictionary to learn how the bytes of a string divide into codes, how far each
 * code advances, and which code shows a given text. Read fills the members according to the font's
 * type, and the other public questions are answered from them: Split makes glyphs of a string, and
 * Advance looks up their widths through CidOf. An empty m_codeSpace means codes of the fixed
 * length m_codeBytes; otherwise its ranges decide the length. Read adds to the members without
 * clearing them and may leave them partly filled when it returns false, so it wants a fresh object
 * each time.
 */
#include "contentedit/fontmetrics.h"

#include <qpdf/Buffer.hh>

#include <QByteArray>
#include <QRegularExpression>

#include <exception>
#include <functional>
#include <memory>
#include <set>

namespace {

double Number(QPDFObjectHandle object, double otherwise = 0.0)
{
    return object.isNumber() ? object.getNumericValue() : otherwise;
}

// A CID font's /W (horizontal) or /W2 (vertical: the first of each three numbers) into widths.
void ReadCidWidths(QPDFObjectHandle w, int stride, std::map<std::uint32_t, double>& widths)
{
    // With stride 1, [5 [500 600] 10 12 700] gives 5 the width 500, 6 the width 600, and 10 to 12
    // the width 700. With stride 3, 7 [-1000 500 880 -900 500 880] gives 7 the advance -1000 and 8
    // the advance -900. Malformed input ends the reading, and the widths found before it stay.
    if (!w.isArray())
        return;
    const int n = w.getArrayNItems();
    for (int i = 0; i < n;) {
        QPDFObjectHandle first = w.getArrayItem(i);
        if (!first.isNumber())
            return;
        const auto from = std::uint32_t(Number(first));
        QPDFObjectHandle next = w.getArrayItem(i + 1);
        if (next.isArray()) {
            const int count = next.getArrayNItems() / stride;
            for (int k = 0; k < count; ++k)
                widths[from + std::uint32_t(k)] = Number(next.getArrayItem(k * stride));
            i += 2;
        } else if (next.isNumber() && i + 2 < n) {
            const auto to = std::uint32_t(Number(next));
            const double width = Number(w.getArrayItem(i + 2));
            // A range wider than any CID font is not a width table to trust.
            if (to < from || to - from > 0xFFFF)
                return;
            for (std::uint32_t c = from; c <= to; ++c)
                widths[c] = width;
            // Past both ends of the range and its numbers: three items for /W, five for /W2.
            i += 2 + stride;
        } else {
            return;
        }
    }
}

QString FromHex(const QByteArray& hex)
{
    // Two bytes make one UTF-16 unit: 0041 reads as A, and D840DC0B as a surrogate pair. An odd
    // last byte is dropped, so a single byte gives an empty text.
    const QByteArray bytes = QByteArray::fromHex(hex);
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
    return text;
}

std::uint32_t CodeValue(const std::string& bytes)
{
    // The first byte is the highest: 82 A0 becomes 0x82A0. The cast to unsigned keeps bytes from
    // 0x80 up from spreading their sign over the higher bits.
    std::uint32_t code = 0;
    for (const char c : bytes)
        code = (code << 8) | std::uint8_t(c);
    return code;
}

QByteArray StreamBytes(QPDFObjectHandle stream)
{
    // Throws when the stream's filters cannot be decoded at this level; Read catches it and
    // returns false.
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
}

// The hex strings and numbers (or brackets) of each begin<kind> ... end<kind> block of a CMap.
std::vector<std::vector<QString>> Blocks(const QByteArray& map, const QString& kind)
{
    // The lazy match ends each block at its own end keyword, and the dot option lets it run over
    // several lines.
    const QRegularExpression block(QStringLiteral("begin%1(.*?)end%1").arg(kind),
                                   QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression token(QStringLiteral("<([0-9A-Fa-f]*)>|\\[|\\]|\\b\\d+\\b"));
    std::vector<std::vector<QString>> blocks;
    for (auto found = block.globalMatch(QString::fromLatin1(map)); found.hasNext();) {
        const QString body = found.next().captured(1);
        std::vector<QString> tokens;
        for (auto t = token.globalMatch(body); t.hasNext();) {
            const QRegularExpressionMatch m = t.next();
            // The < stays in front of hex strings, so that <10> and the decimal number 10 remain
            // distinct; IsHex and HexBytes depend on it.
            tokens.push_back(m.captured(0).startsWith(u'<') ? QStringLiteral("<") + m.captured(1) : m.captured(0));
        }
        blocks.push_back(std::move(tokens));
    }
    return blocks;
}

bool IsHex(const QString& token)
{
    return token.startsWith(u'<');
}

std::string HexBytes(const QString& token)
{
    return QByteArray::fromHex(token.mid(1).toLatin1()).toStdString();
}

// The codes of a ToUnicode map by what they read as: its bfchar lines and bfrange ranges (a range
// of one destination counting up, or an array of them). glyph gives the font's glyph of a code
// as the map writes it, none where the font has no such code.
std::map<QString, Glyph> ReverseToUnicode(QPDFObjectHandle stream,
                                          const std::function<std::optional<Glyph>(const std::string&)>& glyph)
{
    std::map<QString, Glyph> codes;
    std::set<QString> ambiguous;
    if (!stream.isStream())
        return codes;
    const QByteArray map = StreamBytes(stream);
    auto add = [&](const std::string& bytes, const QString& text) {
        const std::optional<Glyph> code = glyph(bytes);
        if (!code || text.isEmpty() || ambiguous.count(text))
            return;
        // A text that two different codes read as is taken out and barred for good: after 01 and
        // 02 both give A, a later 03 giving A is ignored too. The same code listed twice does no
        // harm.
        if (!codes.emplace(text, *code).second && codes[text].bytes != code->bytes) {
            codes.erase(text);
            ambiguous.insert(text);
        }
    };
    for (const std::vector<QString>& tokens : Blocks(map, QStringLiteral("bfchar"))) {
        for (std::size_t k = 0; k + 1 < tokens.size(); k += 2) {
            if (IsHex(tokens[k]) && IsHex(tokens[k + 1]))
                add(HexBytes(tokens[k]), FromHex(tokens[k + 1].mid(1).toLatin1()));
        }
    }
    for (const std::vector<QString>& tokens : Blocks(map, QStringLiteral("bfrange"))) {
        for (std::size_t k = 0; k + 2 < tokens.size();) {
            // A malformed range ends the reading, but the codes collected so far are kept.
            if (!IsHex(tokens[k]) || !IsHex(tokens[k + 1]))
                return codes;
            const std::string low = HexBytes(tokens[k]);
            const std::uint32_t from = CodeValue(low);
            const std::uint32_t to = CodeValue(HexBytes(tokens[k + 1]));
            // Bounds the loop below, so that a broken range cannot run through billions of codes.
            if (to < from || to - from > 0xFFFF)
                return codes;
            // The codes of the range, as long as its first.
            const auto bytesOf = [&](std::uint32_t code) {
                // Leading zeros must survive, as the length is part of the code: in a range
                // starting at <0005>, 0x0A becomes the bytes 00 0A.
                std::string bytes(low.size(), '\0');
                for (std::size_t b = 0; b < low.size(); ++b)
                    bytes[low.size() - 1 - b] = char((code >> (8 * b)) & 0xFF);
                return bytes;
            };
            // One destination per code: <01> <03> [<0041> <0058> <0061>] maps 01 to A, 02 to X and
            // 03 to a. The closing bracket ends the list, not the upper end of the range.
            if (tokens[k + 2] == QStringLiteral("[")) {
                std::size_t j = k + 3;
                for (std::uint32_t c = from; j < tokens.size() && tokens[j] != QStringLiteral("]"); ++c, ++j)
                    add(bytesOf(c), FromHex(tokens[j].mid(1).toLatin1()));
                k = j + 1;
            } else {
                QString first = FromHex(tokens[k + 2].mid(1).toLatin1());
                // <20> <22> <0041> maps 20, 21 and 22 to A, B and C. Only the last UTF-16 unit
                // counts up, so any units before it stay the same for the whole range.
                for (std::uint32_t c = from; c <= to && !first.isEmpty(); ++c) {
                    add(bytesOf(c), first);
                    first.back() = QChar(char16_t(first.back().unicode() + 1));
                }
                k += 3;
            }
        }
    }
    return codes;
}

}  // namespace

// Compares byte by byte, not as numbers: the range 8140 to 9FFC does not hold 8230, though it lies
// between them, because 30 is below 40. The two ends must have the same length, which ReadCMap
// checks.
bool FontMetrics::CodeRange::Holds(const std::string& bytes) const
{
    if (bytes.size() != low.size())
        return false;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (std::uint8_t(bytes[k]) < std::uint8_t(low[k]) || std::uint8_t(bytes[k]) > std::uint8_t(high[k]))
            return false;
    }
    return true;
}

// Answers only for fonts whose codes are UTF-16 themselves. Four bytes are a surrogate pair: the
// code 0xD840DC0B is U+2000B.
std::optional<char32_t> FontMetrics::CodedCharacter(const Glyph& glyph) const
{
    if (!m_utf16)
        return std::nullopt;
    if (glyph.bytes.size() == 4)
        return QChar::surrogateToUcs4(char16_t(glyph.code >> 16), char16_t(glyph.code & 0xFFFF));
    return char32_t(glyph.code);
}

std::optional<Glyph> FontMetrics::CodeFor(const QString& text) const
{
    if (const auto found = m_codeOf.find(text); found != m_codeOf.end())
        return found->second;
    return std::nullopt;
}

Glyph FontMetrics::FixedGlyph(std::uint32_t code) const
{
    // Writes the code with its highest byte first, in m_codeBytes bytes: with two, 0x41 becomes 00
    // 41.
    Glyph glyph{code, {}};
    for (int k = m_codeBytes - 1; k >= 0; --k)
        glyph.bytes += char((code >> (8 * k)) & 0xFF);
    return glyph;
}

// An embedded CMap: its code space (codes of one to four bytes), the CIDs of its codes, and
// whether it writes down a column. False for one built on another (usecmap), whose codes lie
// partly elsewhere.
bool FontMetrics::ReadCMap(QPDFObjectHandle stream)
{
    if (stream.getDict().hasKey("/UseCMap"))
        return false;
    const QByteArray map = StreamBytes(stream);
    if (map.contains("usecmap"))
        return false;
    for (const std::vector<QString>& tokens : Blocks(map, QStringLiteral("codespacerange"))) {
        for (std::size_t k = 0; k + 1 < tokens.size(); k += 2) {
            CodeRange range{HexBytes(tokens[k]), HexBytes(tokens[k + 1])};
            // At most four bytes, so that a code fits the 32 bits of CodeValue; both ends equally
            // long, as Holds compares them byte for byte.
            if (!IsHex(tokens[k]) || !IsHex(tokens[k + 1]) || range.low.empty() || range.low.size() > 4
                || range.low.size() != range.high.size())
                return false;
            m_codeSpace.push_back(std::move(range));
        }
    }
    // An empty code space would make the other methods take the font for one with codes of fixed
    // length.
    if (m_codeSpace.empty())
        return false;
    for (const std::vector<QString>& tokens : Blocks(map, QStringLiteral("cidrange"))) {
        for (std::size_t k = 0; k + 2 < tokens.size(); k += 3) {
            if (!IsHex(tokens[k]) || !IsHex(tokens[k + 1]) || IsHex(tokens[k + 2]))
                return false;
            const std::string low = HexBytes(tokens[k]);
            // The length is kept because <01> and <0001> have the same value but are different
            // codes. For <0100> <01FF> 500, CidOf turns 0x0105 into 505.
            m_cids.push_back({low.size(), CodeValue(low), CodeValue(HexBytes(tokens[k + 1])), tokens[k + 2].toUInt()});
        }
    }
    for (const std::vector<QString>& tokens : Blocks(map, QStringLiteral("cidchar"))) {
        for (std::size_t k = 0; k + 1 < tokens.size(); k += 2) {
            if (!IsHex(tokens[k]) || IsHex(tokens[k + 1]))
                return false;
            // A single code is stored as a range of one, so CidOf needs only one kind of entry.
            const std::string code = HexBytes(tokens[k]);
            m_cids.push_back({code.size(), CodeValue(code), CodeValue(code), tokens[k + 1].toUInt()});
        }
    }
    static const QRegularExpression wmode(QStringLiteral("/WMode\\s+1\\b"));
    QPDFObjectHandle mode = stream.getDict().getKey("/WMode");
    // An integer /WMode in the stream's dictionary decides; only without one is the CMap's text
    // searched.
    m_vertical = mode.isInteger() ? mode.getIntValue() == 1 : wmode.match(QString::fromLatin1(map)).hasMatch();
    return true;
}

std::uint32_t FontMetrics::CidOf(const Glyph& glyph) const
{
    // Without a code space the code is itself the key of m_widths: the CID under the Identity
    // encodings, the character code in a simple font.
    if (m_codeSpace.empty())
        return glyph.code;
    // Later entries win, as a CMap's later lines override earlier ones; an unmapped code is CID 0.
    for (auto it = m_cids.rbegin(); it != m_cids.rend(); ++it) {
        if (it->length == glyph.bytes.size() && glyph.code >= it->low && glyph.code <= it->high)
            return it->cid + (glyph.code - it->low);
    }
    return 0;
}

bool FontMetrics::Read(QPDFObjectHandle font)
{
    try {
        if (!font.isDictionary())
            return false;
        const std::string subtype = font.getKey("/Subtype").isName() ? font.getKey("/Subtype").getName() : "";
        // How the map back to Unicode writes a code, as the font's glyph.
        const auto glyph = [this](const std::string& bytes) -> std::optional<Glyph> {
            // The length used in the map does not count here: in a font with two-byte codes, <41>
            // still becomes 00 41, the form that strings use.
            if (m_codeSpace.empty())
                return FixedGlyph(CodeValue(bytes));
            // With a code space, a code that no range holds is left out, as Split would never
            // produce it whole from a string.
            for (const CodeRange& range : m_codeSpace) {
                if (range.Holds(bytes))
                    return Glyph{CodeValue(bytes), bytes};
            }
            return std::nullopt;
        };
        if (subtype == "/Type0") {
            m_composite = true;
            QPDFObjectHandle encoding = font.getKey("/Encoding");
            const std::string name = encoding.isName() ? encoding.getName() : "";
            // The predefined CMaps that code characters by their UTF-16 (UniJIS-UCS2-H, ...).
            static const QRegularExpression utf16(QStringLiteral("^/Uni[A-Za-z0-9]+-(UCS2|UTF16)-(H|V)$"));
            const QRegularExpressionMatch coded = utf16.match(QString::fromStdString(name));
            if (encoding.isStream()) {
                if (!ReadCMap(encoding))
                    return false;
            } else if (name == "/Identity-H" || name == "/Identity-V") {
                m_codeBytes = 2;
                m_vertical = name == "/Identity-V";
            } else if (coded.hasMatch()) {
                m_utf16 = true;
                m_codeBytes = 2;
                // A character beyond the Basic Multilingual Plane is two surrogates, four bytes.
                if (coded.captured(1) == QStringLiteral("UTF16")) {
                    const auto bytes = [](std::initializer_list<unsigned char> list) {
                        return std::string(list.begin(), list.end());
                    };
                    // The two-byte ranges leave out D800 to DFFF, so Split finds no match for the
                    // first two bytes of a pair and goes on to four: 00 41 D8 40 DC 0B divides
                    // into 00 41 and D8 40 DC 0B.
                    m_codeSpace = {{bytes({0x00, 0x00}), bytes({0xD7, 0xFF})},
                                   {bytes({0xD8, 0x00, 0xDC, 0x00}), bytes({0xDB, 0xFF, 0xDF, 0xFF})},
                                   {bytes({0xE0, 0x00}), bytes({0xFF, 0xFF})}};
                }
                m_vertical = coded.captured(2) == QStringLiteral("V");
            } else {
                // For other predefined CMaps neither the code lengths nor the CIDs are known here,
                // so the font is refused.
                return false;
            }
            // Must follow the choice of encoding above, since the glyph function builds codes from
            // m_codeSpace and m_codeBytes.
            m_codeOf = ReverseToUnicode(font.getKey("/ToUnicode"), glyph);
            QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
            QPDFObjectHandle cid = descendants.isArray() ? descendants.getArrayItem(0) : QPDFObjectHandle::newNull();
            if (!cid.isDictionary())
                return false;
            // Its widths are by CIDs that only the predefined CMap's data gives.
            if (m_utf16)
                return true;
            if (m_vertical) {
                QPDFObjectHandle dw2 = cid.getKey("/DW2");
                // The second number of /DW2 is the vertical advance, negative because a column
                // runs downwards; -1000 is the PDF default, as 1000 is for /DW below.
                m_default = dw2.isArray() ? Number(dw2.getArrayItem(1), -1000.0) : -1000.0;
                ReadCidWidths(cid.getKey("/W2"), 3, m_widths);
            } else {
                m_default = Number(cid.getKey("/DW"), 1000.0);
                ReadCidWidths(cid.getKey("/W"), 1, m_widths);
            }
            return true;
        }
        m_type3 = subtype == "/Type3";
        m_codeOf = ReverseToUnicode(font.getKey("/ToUnicode"), glyph);
        if (m_type3) {
            QPDFObjectHandle matrix = font.getKey("/FontMatrix");
            // Type 3 widths are in the font's own glyph space, and this brings them to thousandths
            // like the others. A matrix starting with 0.01 gives the scale 10, so a width of 50
            // becomes 500; the usual 0.001 gives 1.
            m_scale = matrix.isArray() ? Number(matrix.getArrayItem(0), 0.001) * 1000.0 : 1.0;
        }
        QPDFObjectHandle widths = font.getKey("/Widths");
        if (widths.isArray()) {
            const auto first = std::uint32_t(Number(font.getKey("/FirstChar")));
            const int n = widths.getArrayNItems();
            // The array starts at /FirstChar: with 32 there, the entry at index 2 is the width of
            // code 34.
            for (int k = 0; k < n; ++k)
                m_widths[first + std::uint32_t(k)] = Number(widths.getArrayItem(k)) * m_scale;
            QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
            // Codes outside /Widths take /MissingWidth, or 0 without one. A font with no /Widths
            // at all does not get here and keeps m_default as it was.
            m_default = descriptor.isDictionary() ? Number(descriptor.getKey("/MissingWidth")) * m_scale : 0.0;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The glyphs' bytes joined in order give the input back. whole is only ever set to false, so the
// caller sets it to true beforehand; it may be null.
std::vector<Glyph> FontMetrics::Split(const std::string& bytes, bool* whole) const
{
    std::vector<Glyph> glyphs;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length = std::size_t(m_codeBytes);
        if (!m_codeSpace.empty()) {
            // The shortest code the code space has room for, as CMaps are read.
            length = 0;
            for (std::size_t n = 1; n <= 4 && i + n <= bytes.size() && length == 0; ++n) {
                const std::string code = bytes.substr(i, n);
                for (const CodeRange& range : m_codeSpace) {
                    if (range.Holds(code))
                        length = n;
                }
            }
            if (length == 0) {
                if (whole)
                    *whole = false;
                // A byte that starts no known code becomes a glyph of its own, so the loop always
                // moves forward and reading resumes at the next byte.
                length = 1;
            }
        }
        Glyph glyph;
        glyph.bytes = bytes.substr(i, length);
        glyph.code = CodeValue(glyph.bytes);
        glyphs.push_back(std::move(glyph));
        i += length;
    }
    return glyphs;
}

std::optional<double> FontMetrics::Advance(const Glyph& glyph) const
{
    // For a vertical composite font this is the advance down the column, from /W2 or /DW2, and so
    // normally negative.
    if (const auto found = m_widths.find(CidOf(glyph)); found != m_widths.end())
        return found->second;
    return m_default;
}
