// Line reconstruction and page assembly from arbitrary character streams, checked against the
// plain linear scan over lines in creation order that the indexed lookup must agree with.
#include "document/extract.h"
#include "fuzz/charstream.h"
#include "fuzz/check.h"

#include <algorithm>
#include <cmath>

namespace {

// The rule written the slow, obvious way.
class LinearPage {
public:
    void Add(unsigned code, double x, double y)
    {
        if (code == 0 || code == 10 || code == 13 || !std::isfinite(x) || !std::isfinite(y))
            return;
        const double limit = PageLineBuilder::kCoordinateLimit;
        x = std::clamp(x, -limit, limit);
        y = std::clamp(y, -limit, limit);
        Line* best = nullptr;
        double bestDistance = 1e30;
        for (Line& line : m_lines) {
            const double d = std::fabs(line.y - y);
            if (d < 2.0 && d < bestDistance) {
                bestDistance = d;
                best = &line;
            }
        }
        if (!best) {
            m_lines.push_back({y, {{code, x}}});
            return;
        }
        const double k = double(best->chars.size());
        best->y = (k * best->y + y) / (k + 1);
        best->chars.push_back({code, x});
    }

    void AppendTo(QString& text)
    {
        std::sort(m_lines.begin(), m_lines.end(), [](const Line& a, const Line& b) { return a.y > b.y; });
        for (std::size_t k = 0; k < m_lines.size(); ++k) {
            std::stable_sort(m_lines[k].chars.begin(), m_lines[k].chars.end(),
                             [](const Char& a, const Char& b) { return a.x < b.x; });
            if (k > 0) {
                text += u"\r\n";
                const double gap = m_lines[k - 1].y - m_lines[k].y;
                if (gap > 22.5) {
                    const double empty = std::min(std::floor(gap / 15.0) - 1.0,
                                                  double(kMaxEmptyLinesPerGap));
                    for (int e = 0; e < int(empty); ++e)
                        text += u"\r\n";
                }
            }
            for (const Char& c : m_lines[k].chars) {
                if (c.code > 0x10FFFF)
                    text += QChar(QChar::ReplacementCharacter);
                else if (c.code > 0xFFFF)
                    text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c.code), 1);
                else
                    text += QChar(char16_t(c.code));
            }
        }
        m_lines.clear();
    }

private:
    struct Char {
        unsigned code;
        double x;
    };
    struct Line {
        double y;
        std::vector<Char> chars;
    };
    std::vector<Line> m_lines;
};

// Line breaks come only as CR LF: the builder never passes a CR or LF of its own input through.
void CheckLineBreaks(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\r')
            FUZZ_CHECK(i + 1 < text.size() && text.at(i + 1) == u'\n');
        if (text.at(i) == u'\n')
            FUZZ_CHECK(i > 0 && text.at(i - 1) == u'\r');
        FUZZ_CHECK(text.at(i) != QChar(0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<fuzzing::CharRecord> records = fuzzing::DecodeCharStream(data, size);
    // One builder serves every page, as a reused object must; the extraction loop makes a fresh
    // one per page, which the first page covers.
    PageLineBuilder builder;
    LinearPage linear;
    QString text;
    QString expected;
    QList<int> pageStarts;
    auto finishPage = [&] {
        if (!pageStarts.isEmpty()) {
            text += u"\r\n\r\n";
            expected += u"\r\n\r\n";
        }
        pageStarts.append(int(text.size()));
        builder.AppendTo(text);
        FUZZ_CHECK(builder.IsEmpty());
        linear.AppendTo(expected);
    };
    for (const fuzzing::CharRecord& record : records) {
        if (record.pageBreak) {
            finishPage();
            continue;
        }
        if (!record.originOk)
            continue;
        builder.Add(record.code, record.x, record.y);
        linear.Add(record.code, record.x, record.y);
    }
    finishPage();
    FUZZ_CHECK_EQUAL_TEXT(text, expected);
    CheckLineBreaks(text);
    FUZZ_CHECK(std::is_sorted(pageStarts.begin(), pageStarts.end()));
    return 0;
}
