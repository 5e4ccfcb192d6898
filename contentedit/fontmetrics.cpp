#include "contentedit/fontmetrics.h"

#include <qpdf/Buffer.hh>

#include <QByteArray>
#include <QRegularExpression>

#include <exception>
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
            i += 2 + stride;
        } else {
            return;
        }
    }
}

QString FromHex(const QByteArray& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
    return text;
}

// The two-byte codes of a ToUnicode map by what they read as: its bfchar lines and bfrange
// ranges (a range of one destination counting up, or an array of them).
std::map<QString, std::uint32_t> ReverseToUnicode(QPDFObjectHandle stream)
{
    std::map<QString, std::uint32_t> codes;
    std::set<QString> ambiguous;
    if (!stream.isStream())
        return codes;
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    const QByteArray map(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
    auto add = [&](std::uint32_t code, const QString& text) {
        if (text.isEmpty() || ambiguous.count(text))
            return;
        if (!codes.emplace(text, code).second && codes[text] != code) {
            codes.erase(text);
            ambiguous.insert(text);
        }
    };
    static const QRegularExpression block(QStringLiteral("begin(bfchar|bfrange)(.*?)end\\1"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression token(QStringLiteral("<([0-9A-Fa-f]*)>|\\[|\\]"));
    for (auto blocks = block.globalMatch(QString::fromLatin1(map)); blocks.hasNext();) {
        const QRegularExpressionMatch found = blocks.next();
        std::vector<QString> tokens;
        for (auto t = token.globalMatch(found.captured(2)); t.hasNext();) {
            const QRegularExpressionMatch m = t.next();
            tokens.push_back(m.captured(0).startsWith(u'<') ? m.captured(1) : m.captured(0));
        }
        if (found.captured(1) == QStringLiteral("bfchar")) {
            for (std::size_t k = 0; k + 1 < tokens.size(); k += 2)
                add(tokens[k].toUInt(nullptr, 16), FromHex(tokens[k + 1].toLatin1()));
            continue;
        }
        for (std::size_t k = 0; k + 2 < tokens.size();) {
            const std::uint32_t low = tokens[k].toUInt(nullptr, 16);
            const std::uint32_t high = tokens[k + 1].toUInt(nullptr, 16);
            if (high < low || high - low > 0xFFFF)
                return codes;
            if (tokens[k + 2] == QStringLiteral("[")) {
                std::size_t j = k + 3;
                for (std::uint32_t c = low; j < tokens.size() && tokens[j] != QStringLiteral("]"); ++c, ++j)
                    add(c, FromHex(tokens[j].toLatin1()));
                k = j + 1;
            } else {
                QString first = FromHex(tokens[k + 2].toLatin1());
                for (std::uint32_t c = low; c <= high && !first.isEmpty(); ++c) {
                    add(c, first);
                    first.back() = QChar(char16_t(first.back().unicode() + 1));
                }
                k += 3;
            }
        }
    }
    return codes;
}

}  // namespace

std::optional<std::uint32_t> FontMetrics::CodeFor(const QString& text) const
{
    if (const auto found = m_codeOf.find(text); found != m_codeOf.end())
        return found->second;
    return std::nullopt;
}

bool FontMetrics::Read(QPDFObjectHandle font)
{
    try {
        if (!font.isDictionary())
            return false;
        const std::string subtype = font.getKey("/Subtype").isName() ? font.getKey("/Subtype").getName() : "";
        if (subtype == "/Type0") {
            QPDFObjectHandle encoding = font.getKey("/Encoding");
            const std::string name = encoding.isName() ? encoding.getName() : "";
            if (name != "/Identity-H" && name != "/Identity-V")
                return false;
            m_codeBytes = 2;
            m_vertical = name == "/Identity-V";
            m_codeOf = ReverseToUnicode(font.getKey("/ToUnicode"));
            QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
            QPDFObjectHandle cid = descendants.isArray() ? descendants.getArrayItem(0) : QPDFObjectHandle::newNull();
            if (!cid.isDictionary())
                return false;
            if (m_vertical) {
                QPDFObjectHandle dw2 = cid.getKey("/DW2");
                m_default = dw2.isArray() ? Number(dw2.getArrayItem(1), -1000.0) : -1000.0;
                ReadCidWidths(cid.getKey("/W2"), 3, m_widths);
            } else {
                m_default = Number(cid.getKey("/DW"), 1000.0);
                ReadCidWidths(cid.getKey("/W"), 1, m_widths);
            }
            return true;
        }
        m_type3 = subtype == "/Type3";
        m_codeOf = ReverseToUnicode(font.getKey("/ToUnicode"));
        if (m_type3) {
            QPDFObjectHandle matrix = font.getKey("/FontMatrix");
            m_scale = matrix.isArray() ? Number(matrix.getArrayItem(0), 0.001) * 1000.0 : 1.0;
        }
        QPDFObjectHandle widths = font.getKey("/Widths");
        if (widths.isArray()) {
            const auto first = std::uint32_t(Number(font.getKey("/FirstChar")));
            const int n = widths.getArrayNItems();
            for (int k = 0; k < n; ++k)
                m_widths[first + std::uint32_t(k)] = Number(widths.getArrayItem(k)) * m_scale;
            QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
            m_default = descriptor.isDictionary() ? Number(descriptor.getKey("/MissingWidth")) * m_scale : 0.0;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<Glyph> FontMetrics::Split(const std::string& bytes) const
{
    std::vector<Glyph> glyphs;
    for (std::size_t i = 0; i < bytes.size(); i += std::size_t(m_codeBytes)) {
        Glyph glyph;
        glyph.bytes = bytes.substr(i, std::size_t(m_codeBytes));
        for (const char c : glyph.bytes)
            glyph.code = (glyph.code << 8) | std::uint8_t(c);
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

std::optional<double> FontMetrics::Advance(std::uint32_t code) const
{
    if (const auto found = m_widths.find(code); found != m_widths.end())
        return found->second;
    return m_default;
}
