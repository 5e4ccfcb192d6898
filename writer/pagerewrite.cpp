#include "writer/pagerewrite.h"

#include "pdfium/scoped.h"
#include "pdfium/strings.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace {

// A replacement is narrowed down to this share of its natural width, then runs on.
constexpr double kMinCompression = 0.7;
// Inserted baselines closer than this would join a neighbouring line when the page is read.
constexpr double kMinLineStep = 2.5;
// Pitch of an inserted line after a lone line, in font sizes.
constexpr double kDefaultPitch = 1.2;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct PageChar {
    FPDF_PAGEOBJECT object = nullptr;
    unsigned code = 0;
    Point origin;
    FS_RECTF box{};  // loose: the font's full height, so that it covers what the glyph draws
};

struct TextStyle {
    FPDF_FONT font = nullptr;
    float size = 0.0f;
    FS_MATRIX matrix{1, 0, 0, 1, 0, 0};
    unsigned fill[4] = {0, 0, 0, 255};
    unsigned stroke[4] = {0, 0, 0, 255};
    float strokeWidth = 1.0f;
    int renderMode = 0;
};

// Objects go in line by line from the top, and along each line in reading order: the text page
// takes its spaces and line breaks from the order of the objects.
struct OrderKey {
    double line;
    double along;
    bool operator<(const OrderKey& other) const
    {
        return line < other.line || (line == other.line && along < other.along);
    }
};

OrderKey KeyOf(const FS_MATRIX& m, Point p)
{
    const double across = std::hypot(m.c, m.d);
    const double length = std::hypot(m.a, m.b);
    const double down = across > 0 ? -(p.x * m.c + p.y * m.d) / across : 0.0;
    return {std::round(down), length > 0 ? (p.x * m.a + p.y * m.b) / length : 0.0};
}

// What goes in where an original object stood: its kept characters and new text beside it.
struct Placement {
    std::vector<std::pair<OrderKey, ScopedPdfPageObject>> objects;
    bool remove = false;
};

std::vector<PageChar> ReadChars(FPDF_TEXTPAGE textPage)
{
    const int count = std::max(FPDFText_CountChars(textPage), 0);
    std::vector<PageChar> chars(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) {
        PageChar& c = chars[std::size_t(j)];
        // Spaces the text page adds for wide gaps name a neighbour's object but are not in it.
        if (FPDFText_IsGenerated(textPage, j) != 1)
            c.object = FPDFText_GetTextObject(textPage, j);
        c.code = FPDFText_GetUnicode(textPage, j);
        // A hyphen that breaks a word at the end of a line reads as U+0002; it draws a hyphen.
        if (FPDFText_IsHyphen(textPage, j) == 1)
            c.code = u'-';
        FPDFText_GetCharOrigin(textPage, j, &c.origin.x, &c.origin.y);
        FPDFText_GetLooseCharBox(textPage, j, &c.box);
    }
    return chars;
}

bool ReadStyle(FPDF_PAGEOBJECT object, TextStyle& style)
{
    style.font = FPDFTextObj_GetFont(object);
    if (!style.font || !FPDFTextObj_GetFontSize(object, &style.size) || !FPDFPageObj_GetMatrix(object, &style.matrix))
        return false;
    FPDFPageObj_GetFillColor(object, &style.fill[0], &style.fill[1], &style.fill[2], &style.fill[3]);
    FPDFPageObj_GetStrokeColor(object, &style.stroke[0], &style.stroke[1], &style.stroke[2], &style.stroke[3]);
    FPDFPageObj_GetStrokeWidth(object, &style.strokeWidth);
    style.renderMode = std::max(FPDFTextObj_GetTextRenderMode(object), 0);
    return true;
}

double Determinant(const FS_MATRIX& m)
{
    return double(m.a) * m.d - double(m.b) * m.c;
}

// The distance from a to b along the text's own x axis, in the object's units before its matrix.
double TextAdvance(const FS_MATRIX& m, Point a, Point b)
{
    const double det = Determinant(m);
    if (det == 0.0)
        return 0.0;
    const double vx = b.x - a.x;
    const double vy = b.y - a.y;
    return (vx * m.d - vy * m.c) / det;
}

float GlyphWidth(FPDF_FONT font, unsigned code, float size)
{
    float width = 0.0f;
    return FPDFFont_GetGlyphWidth(font, code, size, &width) ? width : 0.0f;
}

double TextWidth(FPDF_FONT font, const QString& text, float size)
{
    double width = 0.0;
    for (const char32_t c : text.toUcs4())
        width += GlyphWidth(font, c, size);
    return width;
}

int Segments(FPDF_FONT font, char32_t c)
{
    FPDF_GLYPHPATH path = FPDFFont_GetGlyphPath(font, c, 1.0f);
    return path ? FPDFGlyphPath_CountGlyphSegments(path) : -1;
}

// Whether font has a glyph for every character of text. A character the font cannot encode is
// drawn with its missing-glyph shape, the one a noncharacter gets; an embedded font cut down to
// the characters of its document has no outline or no width where a glyph was left out.
bool FontDraws(FPDF_FONT font, const QString& text)
{
    constexpr char32_t kNoCharacter = 0xFFFF;
    const float missingWidth = GlyphWidth(font, kNoCharacter, 1.0f);
    const int missingSegments = Segments(font, kNoCharacter);
    const bool embedded = FPDFFont_GetIsEmbedded(font) != 0;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c))
            continue;
        const float width = GlyphWidth(font, c, 1.0f);
        const int segments = Segments(font, c);
        if (width <= 0.0f || (embedded && segments <= 0) || (width == missingWidth && segments == missingSegments))
            return false;
    }
    return true;
}

// Lower-case family words found in font names, sans-serif ones first: "sans" names hold "serif".
constexpr const char* kSansNames[] = {"sans", "gothic", "goth", "helvetica", "arial", "verdana", "tahoma",
                                      "calibri", "segoe", "meiryo", "futura", "frutiger", "univers", "gill",
                                      "kaku", "hei", "dotum", "gulim", "roboto"};
constexpr const char* kSerifNames[] = {"serif", "mincho", "minch", "times", "roman", "ming", "song", "batang",
                                       "georgia", "garamond", "century", "palatino", "cambria"};

}  // namespace

bool IsSansSerif(FPDF_FONT font)
{
    QString name = QString::fromLatin1(pdfium::BaseFontName(font)).toLower();
    // A cut font's name starts with six capitals and a plus sign.
    if (const qsizetype plus = name.indexOf(u'+'); plus == 6)
        name.remove(0, 7);
    for (const char* sans : kSansNames) {
        if (name.contains(QLatin1String(sans)))
            return true;
    }
    for (const char* serif : kSerifNames) {
        if (name.contains(QLatin1String(serif)))
            return false;
    }
    constexpr int kSerif = 1 << 1;
    constexpr int kSymbolic = 1 << 2;
    constexpr int kNonsymbolic = 1 << 5;
    const int flags = FPDFFont_GetFlags(font);
    return flags >= 0 && (flags & kNonsymbolic) && !(flags & (kSerif | kSymbolic));
}

namespace {

// Gives a text object that holds its text the matrix and look of style.
bool Finish(FPDF_PAGEOBJECT object, const TextStyle& style, const FS_MATRIX& matrix)
{
    if (!FPDFPageObj_SetMatrix(object, &matrix))
        return false;
    FPDFPageObj_SetFillColor(object, style.fill[0], style.fill[1], style.fill[2], style.fill[3]);
    FPDFPageObj_SetStrokeColor(object, style.stroke[0], style.stroke[1], style.stroke[2], style.stroke[3]);
    FPDFPageObj_SetStrokeWidth(object, style.strokeWidth);
    return style.renderMode == 0 || FPDFTextObj_SetTextRenderMode(object, style.renderMode);
}

ScopedPdfPageObject MakeText(FPDF_DOCUMENT document, const TextStyle& style, FPDF_FONT font, const QString& text,
                             const FS_MATRIX& matrix)
{
    ScopedPdfPageObject object(FPDFPageObj_CreateTextObj(document, font, style.size));
    if (!object || !FPDFText_SetText(object.get(), pdfium::ToWide(text).data()) || !Finish(object.get(), style, matrix))
        return {};
    return object;
}

// New text in the font chosen for it: the original's by Unicode, a fallback by its glyphs' codes.
struct NewText {
    FPDF_FONT font = nullptr;
    std::vector<uint32_t> codes;  // for a fallback
    double width = 0.0;           // at the style's size
};

ScopedPdfPageObject MakeText(FPDF_DOCUMENT document, const TextStyle& style, const NewText& chosen,
                             const QString& text, const FS_MATRIX& matrix)
{
    if (chosen.codes.empty())
        return MakeText(document, style, chosen.font, text, matrix);
    ScopedPdfPageObject object(FPDFPageObj_CreateTextObj(document, chosen.font, style.size));
    if (!object || !FPDFText_SetCharcodes(object.get(), chosen.codes.data(), chosen.codes.size())
        || !Finish(object.get(), style, matrix))
        return {};
    return object;
}

FS_MATRIX At(FS_MATRIX m, Point origin)
{
    m.e = float(origin.x);
    m.f = float(origin.y);
    return m;
}

// A UTF-16 name or key PDFium gives, as the bytes it takes back.
template <typename Get>
QByteArray Utf8Name(Get get)
{
    unsigned long size = 0;
    if (!get(nullptr, 0, &size) || size < 2)
        return {};
    std::vector<FPDF_WCHAR> buffer(size / 2);
    if (!get(buffer.data(), size, &size))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), qsizetype(buffer.size()) - 1).toUtf8();
}

// Puts to's object in the marked content from's was in (structure tags with their MCID, spans
// with their replacement text), so that the page's structure still finds its text.
void CopyMarks(FPDF_DOCUMENT document, FPDF_PAGEOBJECT from, FPDF_PAGEOBJECT to)
{
    const int marks = FPDFPageObj_CountMarks(from);
    for (int m = 0; m < marks; ++m) {
        FPDF_PAGEOBJECTMARK mark = FPDFPageObj_GetMark(from, unsigned(m));
        const QByteArray name = Utf8Name([&](FPDF_WCHAR* b, unsigned long n, unsigned long* out) {
            return FPDFPageObjMark_GetName(mark, b, n, out);
        });
        FPDF_PAGEOBJECTMARK copy = name.isEmpty() ? nullptr : FPDFPageObj_AddMark(to, name.constData());
        if (!copy)
            continue;
        const int params = FPDFPageObjMark_CountParams(mark);
        for (int p = 0; p < params; ++p) {
            const QByteArray key = Utf8Name([&](FPDF_WCHAR* b, unsigned long n, unsigned long* out) {
                return FPDFPageObjMark_GetParamKey(mark, unsigned(p), b, n, out);
            });
            const int type = FPDFPageObjMark_GetParamValueType(mark, key.constData());
            int whole = 0;
            float number = 0.0f;
            unsigned long size = 0;
            if (type == FPDF_OBJECT_NUMBER && FPDFPageObjMark_GetParamFloatValue(mark, key.constData(), &number)) {
                if (FPDFPageObjMark_GetParamIntValue(mark, key.constData(), &whole) && float(whole) == number)
                    FPDFPageObjMark_SetIntParam(document, to, copy, key.constData(), whole);
                else
                    FPDFPageObjMark_SetFloatParam(document, to, copy, key.constData(), number);
            } else if (type == FPDF_OBJECT_STRING
                       && FPDFPageObjMark_GetParamBlobValue(mark, key.constData(), nullptr, 0, &size)) {
                std::vector<unsigned char> bytes(size);
                if (FPDFPageObjMark_GetParamBlobValue(mark, key.constData(), bytes.data(), size, &size))
                    FPDFPageObjMark_SetBlobParam(document, to, copy, key.constData(), bytes.data(), size);
            }
        }
    }
}

void AddBounds(FPDF_PAGEOBJECT object, std::vector<FS_RECTF>& boxes)
{
    FS_RECTF box{};
    if (FPDFPageObj_GetBounds(object, &box.left, &box.bottom, &box.right, &box.top))
        boxes.push_back(box);
}

class PageRewriter {
public:
    PageRewriter(FPDF_DOCUMENT document, FPDF_PAGE page, const std::vector<SourceLine>& lines,
                 const FallbackFont& fallback, FontCodes& codes, RewriteMode mode)
        : m_document(document), m_page(page), m_lines(lines), m_fallback(fallback), m_mode(mode),
          m_codes(codes)
    {
    }

    bool Plan(const PageEdits& edits);
    bool Apply();
    // Where the page may look different: the boxes of characters taken away or moved along,
    // and the bounds of new text. Characters kept in place are drawn as before.
    const std::vector<FS_RECTF>& Changed() const { return m_changed; }

private:
    int Source(int line, int unit) const;
    FPDF_PAGEOBJECT StyleObject(int line, int from, int to) const;
    bool IsPlaced(FPDF_PAGEOBJECT object) const { return m_objectIndex.count(object) > 0; }
    bool StyleOf(FPDF_PAGEOBJECT object, TextStyle& style) const;
    void FindFontsOfOneName();
    void IndexObjects();
    bool OpenForms(const PageEdits& edits);
    bool OpenForm(FPDF_PAGEOBJECT form);
    bool ChooseFont(const TextStyle& style, const QString& text, NewText& chosen) const;
    bool PlanRun(const PageEdits::Run& run);
    void MoveRestOfLine(int line, int from, Point delta);
    Point OriginOf(int index) const;
    bool PlanInsertion(const PageEdits::Insertion& insertion);
    bool RebuildTouched();
    struct Glyph {
        QString text;
        Point origin;
    };
    std::vector<Glyph> GlyphsOf(const std::vector<int>& indices) const;
    std::vector<Glyph> Spelled(const TextStyle& style, const std::vector<Glyph>& glyphs) const;
    ScopedPdfPageObject RebuildStretch(FPDF_PAGEOBJECT original, const TextStyle& style,
                                       const std::vector<int>& indices);
    bool RebuildObject(FPDF_PAGEOBJECT object, const std::vector<int>& kept);
    std::optional<Point> LineOrigin(int line) const;

    FPDF_DOCUMENT m_document;
    FPDF_PAGE m_page;
    const std::vector<SourceLine>& m_lines;
    const FallbackFont& m_fallback;
    RewriteMode m_mode;
    FontCodes& m_codes;
    // With allText, each font of the page's text to the first of its base name.
    std::map<FPDF_FONT, FPDF_FONT> m_fontOfName;
    std::vector<PageChar> m_chars;
    std::map<FPDF_PAGEOBJECT, int> m_objectIndex;  // the page's own objects, not those inside forms
    std::set<int> m_removed;                       // text page indices leaving the page
    std::map<int, Point> m_moved;                  // text page indices set further along their line
    std::map<FPDF_PAGEOBJECT, Placement> m_placements;
    std::vector<FS_RECTF> m_changed;
};

// Content generation names every font of one base name (and kind) by the resource of the first it
// writes, so that text in the others would be drawn in that one's encoding. Set anew with all
// text, text in any of them is set in the first, by the codes that give its characters there;
// where that font draws them otherwise, the look check refuses the page.
void PageRewriter::FindFontsOfOneName()
{
    std::map<QByteArray, FPDF_FONT> first;
    const int count = FPDFPage_CountObjects(m_page);
    for (int i = 0; i < count; ++i) {
        FPDF_PAGEOBJECT object = FPDFPage_GetObject(m_page, i);
        FPDF_FONT font = FPDFPageObj_GetType(object) == FPDF_PAGEOBJ_TEXT ? FPDFTextObj_GetFont(object) : nullptr;
        if (font)
            m_fontOfName.emplace(font, first.emplace(pdfium::BaseFontName(font), font).first->second);
    }
}

bool PageRewriter::StyleOf(FPDF_PAGEOBJECT object, TextStyle& style) const
{
    if (!ReadStyle(object, style))
        return false;
    if (const auto found = m_fontOfName.find(style.font); found != m_fontOfName.end())
        style.font = found->second;
    return true;
}

int PageRewriter::Source(int line, int unit) const
{
    const auto& sources = m_lines[std::size_t(line)].sources;
    return unit >= 0 && std::size_t(unit) < sources.size() ? sources[std::size_t(unit)] : -1;
}

// The object whose look new text in [from, to) takes: the first replaced character's, else the
// nearest character's of the line.
FPDF_PAGEOBJECT PageRewriter::StyleObject(int line, int from, int to) const
{
    const int size = int(m_lines[std::size_t(line)].sources.size());
    auto objectAt = [&](int unit) -> FPDF_PAGEOBJECT {
        const int source = Source(line, unit);
        return source >= 0 && std::size_t(source) < m_chars.size() ? m_chars[std::size_t(source)].object : nullptr;
    };
    for (int u = from; u < to; ++u) {
        if (FPDF_PAGEOBJECT object = objectAt(u))
            return object;
    }
    for (int d = 1; d < size; ++d) {
        if (FPDF_PAGEOBJECT object = objectAt(from - d))
            return object;
        if (FPDF_PAGEOBJECT object = objectAt(to - 1 + d))
            return object;
    }
    return nullptr;
}

bool PageRewriter::ChooseFont(const TextStyle& style, const QString& text, NewText& chosen) const
{
    if (!m_mode.fallbackOnly && FontDraws(style.font, text)) {
        chosen.font = style.font;
        chosen.width = TextWidth(style.font, text, style.size);
        return true;
    }
    const FallbackFace face = m_fallback(IsSansSerif(style.font), text);
    double thousandths = 0.0;
    if (!face.font || !face.glyphs || !face.glyphs(text, chosen.codes, thousandths))
        return false;
    chosen.font = face.font;
    chosen.width = thousandths * style.size / 1000.0;
    return true;
}

std::optional<Point> PageRewriter::LineOrigin(int line) const
{
    const int source = Source(line, 0);
    if (source < 0 || std::size_t(source) >= m_chars.size())
        return std::nullopt;
    return m_chars[std::size_t(source)].origin;
}

void PageRewriter::MoveRestOfLine(int line, int from, Point delta)
{
    const int size = int(m_lines[std::size_t(line)].sources.size());
    for (int u = from; u < size; ++u) {
        const int source = Source(line, u);
        if (source >= 0 && std::size_t(source) < m_chars.size() && m_chars[std::size_t(source)].object)
            m_moved[source] = delta;
    }
}

bool PageRewriter::PlanRun(const PageEdits::Run& edit)
{
    PageEdits::Run run = edit;
    const QString& lineText = m_lines[std::size_t(run.line)].text;
    // Text put between two characters takes the place of its neighbour too, so that it has a
    // position of its own and a stretch to fit into.
    if (run.from == run.to) {
        if (run.from > 0) {
            const int width = run.from > 1 && lineText.at(run.from - 1).isLowSurrogate() ? 2 : 1;
            run.from -= width;
            run.text = lineText.mid(run.from, width) + run.text;
        } else if (run.to < lineText.size()) {
            const int width = lineText.at(run.to).isHighSurrogate() && run.to + 1 < lineText.size() ? 2 : 1;
            run.text += lineText.mid(run.to, width);
            run.to += width;
        } else {
            return run.text.isEmpty();
        }
    }
    for (int u = run.from; u < run.to; ++u) {
        const int source = Source(run.line, u);
        if (source < 0 || std::size_t(source) >= m_chars.size())
            return false;
        m_removed.insert(source);
    }
    if (run.text.isEmpty())
        return true;

    FPDF_PAGEOBJECT styleObject = StyleObject(run.line, run.from, run.to);
    TextStyle style;
    if (!styleObject || !IsPlaced(styleObject) || !StyleOf(styleObject, style))
        return false;
    NewText chosen;
    if (!ChooseFont(style, run.text, chosen))
        return false;

    const PageChar& first = m_chars[std::size_t(Source(run.line, run.from))];
    double available = 0.0;
    const int next = Source(run.line, run.to);
    if (next >= 0) {
        available = TextAdvance(style.matrix, first.origin, m_chars[std::size_t(next)].origin);
    } else {
        const PageChar& last = m_chars[std::size_t(Source(run.line, run.to - 1))];
        FPDF_FONT lastFont = last.object ? FPDFTextObj_GetFont(last.object) : nullptr;
        available = TextAdvance(style.matrix, first.origin, last.origin)
            + GlyphWidth(lastFont ? lastFont : style.font, last.code, style.size);
    }
    const double natural = chosen.width;
    FS_MATRIX matrix = At(style.matrix, first.origin);
    if (natural > 0.0 && available > 0.0 && natural > available) {
        const double scale = std::max(available / natural, kMinCompression);
        matrix.a = float(matrix.a * scale);
        matrix.b = float(matrix.b * scale);
        // What still does not fit pushes the rest of the line along, so that it is not overprinted.
        const double overflow = natural * scale - available;
        if (overflow > 0.0)
            MoveRestOfLine(run.line, run.to, {style.matrix.a * overflow, style.matrix.b * overflow});
    }
    ScopedPdfPageObject object = MakeText(m_document, style, chosen, run.text, matrix);
    if (!object)
        return false;
    AddBounds(object.get(), m_changed);
    CopyMarks(m_document, styleObject, object.get());
    m_placements[styleObject].objects.emplace_back(KeyOf(style.matrix, first.origin), std::move(object));
    return true;
}

bool PageRewriter::PlanInsertion(const PageEdits::Insertion& insertion)
{
    const std::optional<Point> anchor = LineOrigin(insertion.anchor);
    if (!anchor)
        return false;
    FPDF_PAGEOBJECT styleObject = m_chars[std::size_t(Source(insertion.anchor, 0))].object;
    TextStyle style;
    if (!styleObject || !IsPlaced(styleObject) || !StyleOf(styleObject, style))
        return false;
    // Lines step along the text's own downward direction, so turned text stays turned.
    const double upLength = std::hypot(style.matrix.c, style.matrix.d);
    if (upLength == 0.0)
        return false;
    const Point up{style.matrix.c / upLength, style.matrix.d / upLength};
    auto height = [&](Point p) { return (p.x - anchor->x) * up.x + (p.y - anchor->y) * up.y; };

    std::optional<double> before;  // height of the nearest line above, and below
    std::optional<double> after;
    for (int k = insertion.anchor - 1; k >= 0 && !before; --k) {
        if (const auto origin = LineOrigin(k); origin && height(*origin) > 0)
            before = height(*origin);
    }
    for (int k = insertion.anchor + 1; k < int(m_lines.size()) && !after; ++k) {
        if (const auto origin = LineOrigin(k); origin && height(*origin) < 0)
            after = -height(*origin);
    }
    double pitch = insertion.above ? after.value_or(0.0) : before.value_or(0.0);
    if (pitch <= 0.0)
        pitch = kDefaultPitch * style.size * upLength;
    const int count = int(insertion.texts.size());
    const std::optional<double> room = insertion.above ? before : after;
    const double step = room ? std::min(pitch, *room / (count + 1)) : pitch;
    if (step < kMinLineStep)
        return false;

    FS_RECTF box{};
    if (!FPDF_GetPageBoundingBox(m_page, &box))
        return false;
    for (int t = 0; t < count; ++t) {
        const double offset = insertion.above ? step * (count - t) : -step * (t + 1);
        const Point origin{anchor->x + up.x * offset, anchor->y + up.y * offset};
        if (origin.x < std::min(box.left, box.right) || origin.x > std::max(box.left, box.right)
            || origin.y < std::min(box.bottom, box.top) || origin.y > std::max(box.bottom, box.top))
            return false;
        const QString& text = insertion.texts.at(t);
        if (text.trimmed().isEmpty())
            continue;
        NewText chosen;
        if (!ChooseFont(style, text, chosen))
            return false;
        ScopedPdfPageObject object = MakeText(m_document, style, chosen, text, At(style.matrix, origin));
        if (!object)
            return false;
        AddBounds(object.get(), m_changed);
        CopyMarks(m_document, styleObject, object.get());
        m_placements[styleObject].objects.emplace_back(KeyOf(style.matrix, origin), std::move(object));
    }
    return true;
}

Point PageRewriter::OriginOf(int index) const
{
    Point origin = m_chars[std::size_t(index)].origin;
    if (const auto moved = m_moved.find(index); moved != m_moved.end()) {
        origin.x += moved->second.x;
        origin.y += moved->second.y;
    }
    return origin;
}

// The ligature drawing letters as one glyph, 0 for letters that have none.
char32_t LigatureOf(const QString& letters)
{
    static const std::map<QString, char32_t> ligatures = {{QStringLiteral("ff"), 0xFB00},
                                                          {QStringLiteral("fi"), 0xFB01},
                                                          {QStringLiteral("fl"), 0xFB02},
                                                          {QStringLiteral("ffi"), 0xFB03},
                                                          {QStringLiteral("ffl"), 0xFB04}};
    const auto found = ligatures.find(letters);
    return found == ligatures.end() ? 0 : found->second;
}

// The glyphs of a stretch of kept characters. The text page gives a ligature's letters, or a
// surrogate pair's halves, as characters of their own at one origin: they are one glyph.
std::vector<PageRewriter::Glyph> PageRewriter::GlyphsOf(const std::vector<int>& indices) const
{
    std::vector<Glyph> glyphs;
    for (const int index : indices) {
        const unsigned code = m_chars[std::size_t(index)].code;
        if (code == 0 || code > 0xFFFF)
            return {};
        const Point origin = OriginOf(index);
        if (!glyphs.empty() && std::hypot(glyphs.back().origin.x - origin.x, glyphs.back().origin.y - origin.y) < 1e-3)
            glyphs.back().text += QChar(char16_t(code));
        else
            glyphs.push_back({QString(QChar(char16_t(code))), origin});
    }
    for (const Glyph& glyph : glyphs) {
        if (!QStringView(glyph.text).isValidUtf16())
            return {};
    }
    return glyphs;
}

// Glyphs to be set by their Unicode: a ligature as its own character where the font draws that,
// else its letters side by side from its origin. Set at one point they would overprint each other.
std::vector<PageRewriter::Glyph> PageRewriter::Spelled(const TextStyle& style, const std::vector<Glyph>& glyphs) const
{
    std::vector<Glyph> spelled;
    for (const Glyph& glyph : glyphs) {
        const QList<uint> letters = glyph.text.toUcs4();
        const char32_t ligature = LigatureOf(glyph.text);
        if (letters.size() == 1) {
            spelled.push_back(glyph);
        } else if (ligature && FontDraws(style.font, QString::fromUcs4(&ligature, 1))) {
            spelled.push_back({QString::fromUcs4(&ligature, 1), glyph.origin});
        } else {
            Point origin = glyph.origin;
            for (const char32_t letter : letters) {
                spelled.push_back({QString::fromUcs4(&letter, 1), origin});
                const double advance = GlyphWidth(style.font, letter, style.size);
                origin.x += style.matrix.a * advance;
                origin.y += style.matrix.b * advance;
            }
        }
    }
    return spelled;
}

// The kept characters as a new object at their old origins: by the codes they were drawn with
// where the font's codes tell them apart, else by their Unicode.
ScopedPdfPageObject PageRewriter::RebuildStretch(FPDF_PAGEOBJECT original, const TextStyle& style,
                                                 const std::vector<int>& indices)
{
    std::vector<Glyph> glyphs = GlyphsOf(indices);
    if (glyphs.empty())
        return {};
    std::vector<std::uint32_t> codes;
    for (const Glyph& glyph : glyphs) {
        const std::optional<std::uint32_t> code = m_codes.CodeOf(m_page, style.font, glyph.text);
        if (!code)
            break;
        codes.push_back(*code);
    }
    const bool byCode = codes.size() == glyphs.size();
    if (!byCode)
        glyphs = Spelled(style, glyphs);
    const Point first = glyphs.front().origin;
    ScopedPdfPageObject rebuilt(FPDFPageObj_CreateTextObj(m_document, style.font, style.size));
    if (!rebuilt)
        return {};
    if (byCode) {
        if (!FPDFText_SetCharcodes(rebuilt.get(), codes.data(), codes.size()))
            return {};
    } else {
        QString text;
        for (const Glyph& glyph : glyphs)
            text += glyph.text;
        if (!FPDFText_SetText(rebuilt.get(), pdfium::ToWide(text).data()))
            return {};
    }
    if (!Finish(rebuilt.get(), style, At(style.matrix, first)))
        return {};
    std::vector<float> positions;
    positions.reserve(glyphs.size());
    for (std::size_t k = 1; k < glyphs.size(); ++k)
        positions.push_back(float(TextAdvance(style.matrix, first, glyphs[k].origin)));
    if (!positions.empty() && !FPDFText_SetPositions(rebuilt.get(), positions.data(), positions.size()))
        return {};
    CopyMarks(m_document, original, rebuilt.get());
    return rebuilt;
}

// Replaces object by one for each stretch of consecutive kept characters, each at its old
// origin, in its own font, size and matrix. A stretch that reached across removed characters
// would bring a gap wide enough for the text page to move its spaces.
bool PageRewriter::RebuildObject(FPDF_PAGEOBJECT object, const std::vector<int>& kept)
{
    TextStyle style;
    if (!StyleOf(object, style))
        return false;
    std::vector<std::pair<OrderKey, ScopedPdfPageObject>> stretches;
    for (std::size_t first = 0; first < kept.size();) {
        std::size_t end = first + 1;
        while (end < kept.size() && kept[end] == kept[end - 1] + 1)
            ++end;
        ScopedPdfPageObject rebuilt = RebuildStretch(object, style, {kept.begin() + first, kept.begin() + end});
        if (!rebuilt)
            return false;
        stretches.emplace_back(KeyOf(style.matrix, OriginOf(kept[first])), std::move(rebuilt));
        first = end;
    }
    Placement& placement = m_placements[object];
    placement.remove = true;
    for (auto& stretch : stretches)
        placement.objects.push_back(std::move(stretch));
    return true;
}

// Every object that loses characters is replaced by one holding the rest of them; with allText
// every other text object of the page too, where its characters can be set again.
bool PageRewriter::RebuildTouched()
{
    std::set<FPDF_PAGEOBJECT> touched;
    for (const int index : m_removed) {
        m_changed.push_back(m_chars[std::size_t(index)].box);
        if (FPDF_PAGEOBJECT object = m_chars[std::size_t(index)].object)
            touched.insert(object);
    }
    for (const auto& [index, delta] : m_moved) {
        FS_RECTF box = m_chars[std::size_t(index)].box;
        m_changed.push_back(box);
        box.left += float(delta.x);
        box.right += float(delta.x);
        box.top += float(delta.y);
        box.bottom += float(delta.y);
        m_changed.push_back(box);
        touched.insert(m_chars[std::size_t(index)].object);
    }
    std::map<FPDF_PAGEOBJECT, std::vector<int>> kept;
    for (std::size_t j = 0; j < m_chars.size(); ++j) {
        FPDF_PAGEOBJECT object = m_chars[j].object;
        if (object && (touched.count(object) || (m_mode.allText && IsPlaced(object))) && !m_removed.count(int(j)))
            kept[object].push_back(int(j));
    }
    for (FPDF_PAGEOBJECT object : touched) {
        if (!IsPlaced(object))
            return false;
        const auto found = kept.find(object);
        if (found == kept.end())
            m_placements[object].remove = true;
        else if (!RebuildObject(object, found->second))
            return false;
    }
    // Untouched objects that cannot be set again stay as they were.
    for (const auto& [object, indices] : kept) {
        if (!touched.count(object))
            RebuildObject(object, indices);
    }
    return true;
}

void PageRewriter::IndexObjects()
{
    m_objectIndex.clear();
    const int objectCount = FPDFPage_CountObjects(m_page);
    for (int i = 0; i < objectCount; ++i)
        m_objectIndex.emplace(FPDFPage_GetObject(m_page, i), i);
}

// Puts the objects of a form on the page in its place, drawn where the form drew them, so that
// their text can be rewritten like the page's own: content generation does not write a form's
// content again. A form that is a transparency group (or has a mask, a blend or an alpha of its
// own) stays closed: its objects would no longer be composed together, and PDFium draws some of
// that (knockout) no differently, so that the look check could not tell.
bool PageRewriter::OpenForm(FPDF_PAGEOBJECT form)
{
    FS_MATRIX m;
    if (FPDFPageObj_HasTransparency(form) || !FPDFPageObj_GetMatrix(form, &m))
        return false;
    std::size_t at = std::size_t(m_objectIndex.at(form)) + 1;
    while (FPDFFormObj_CountObjects(form) > 0) {
        FPDF_PAGEOBJECT child = FPDFFormObj_GetObject(form, 0);
        if (!child || !FPDFFormObj_RemoveObject(form, child))
            return false;
        FPDFPageObj_Transform(child, m.a, m.b, m.c, m.d, m.e, m.f);
        FPDFPageObj_TransformClipPath(child, m.a, m.b, m.c, m.d, m.e, m.f);
        // The page owns the object from here on, also when the call fails.
        if (!FPDFPage_InsertObjectAtIndex(m_page, child, at++))
            return false;
    }
    if (!FPDFPage_RemoveObject(m_page, form))
        return false;
    FPDFPageObj_Destroy(form);
    IndexObjects();
    return true;
}

// Opens the forms (a form inside one in turn) that hold characters of the lines the edit touches.
bool PageRewriter::OpenForms(const PageEdits& edits)
{
    std::set<int> lines;
    for (const PageEdits::Run& run : edits.runs)
        lines.insert(run.line);
    for (const PageEdits::Insertion& insertion : edits.insertions)
        lines.insert(insertion.anchor);
    constexpr int kDeepest = 8;
    for (int depth = 0; depth < kDeepest; ++depth) {
        // Each page-level form with what it holds at any depth.
        std::map<FPDF_PAGEOBJECT, FPDF_PAGEOBJECT> formOf;
        std::function<void(FPDF_PAGEOBJECT, FPDF_PAGEOBJECT)> walk = [&](FPDF_PAGEOBJECT top, FPDF_PAGEOBJECT form) {
            const int count = FPDFFormObj_CountObjects(form);
            for (int k = 0; k < count; ++k) {
                FPDF_PAGEOBJECT child = FPDFFormObj_GetObject(form, unsigned(k));
                formOf.emplace(child, top);
                if (FPDFPageObj_GetType(child) == FPDF_PAGEOBJ_FORM)
                    walk(top, child);
            }
        };
        for (const auto& [object, index] : m_objectIndex) {
            if (FPDFPageObj_GetType(object) == FPDF_PAGEOBJ_FORM)
                walk(object, object);
        }
        std::set<FPDF_PAGEOBJECT> forms;
        for (const int line : lines) {
            for (const int source : m_lines[std::size_t(line)].sources) {
                FPDF_PAGEOBJECT object =
                    source >= 0 && std::size_t(source) < m_chars.size() ? m_chars[std::size_t(source)].object : nullptr;
                if (const auto found = formOf.find(object); object && !IsPlaced(object) && found != formOf.end())
                    forms.insert(found->second);
            }
        }
        if (forms.empty())
            return true;
        for (FPDF_PAGEOBJECT form : forms) {
            if (!OpenForm(form))
                return false;
        }
    }
    return false;
}

bool PageRewriter::Plan(const PageEdits& edits)
{
    IndexObjects();
    {
        ScopedPdfTextPage textPage(FPDFText_LoadPage(m_page));
        if (!textPage)
            return false;
        m_chars = ReadChars(textPage.get());
    }
    if (!OpenForms(edits))
        return false;
    if (m_mode.allText)
        FindFontsOfOneName();
    for (const PageEdits::Run& run : edits.runs) {
        if (!PlanRun(run))
            return false;
    }
    for (const PageEdits::Insertion& insertion : edits.insertions) {
        if (!PlanInsertion(insertion))
            return false;
    }
    return RebuildTouched();
}

bool PageRewriter::Apply()
{
    // From the last object back, so that the indices of those before stay valid.
    std::vector<std::pair<int, FPDF_PAGEOBJECT>> order;
    for (const auto& [object, placement] : m_placements)
        order.emplace_back(m_objectIndex.at(object), object);
    std::sort(order.rbegin(), order.rend());
    for (const auto& [index, object] : order) {
        Placement& placement = m_placements[object];
        std::size_t at = std::size_t(index) + 1;
        if (placement.remove) {
            if (!FPDFPage_RemoveObject(m_page, object))
                return false;
            ScopedPdfPageObject removed(object);
            at = std::size_t(index);
        }
        std::stable_sort(placement.objects.begin(), placement.objects.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [key, inserted] : placement.objects) {
            // The page owns the object from here on, also when the call fails.
            if (!FPDFPage_InsertObjectAtIndex(m_page, inserted.release(), at))
                return false;
            ++at;
        }
    }
    return true;
}

}  // namespace

bool RewritePageText(FPDF_DOCUMENT document, FPDF_PAGE page, const std::vector<SourceLine>& lines,
                     const PageEdits& edits, const FallbackFont& fallback, FontCodes& codes, RewriteMode mode,
                     std::vector<FS_RECTF>& changed)
{
    PageRewriter rewriter(document, page, lines, fallback, codes, mode);
    if (!rewriter.Plan(edits) || !rewriter.Apply())
        return false;
    changed = rewriter.Changed();
    return true;
}

