#include "contentedit/pageedit.h"

#include "contentedit/contentstream.h"
#include "contentedit/fontmetrics.h"
#include "contentedit/markedcontent.h"
#include "contentedit/qpdfdocument.h"
#include "pdfium/scoped.h"
#include "pdfium/strings.h"


#include <algorithm>
#include <limits>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

// A replacement is narrowed down to this share of its natural width, then runs on.
constexpr double kMinCompression = 0.7;
// Inserted baselines closer than this would join a neighbouring line when the page is read.
constexpr double kMinLineStep = 2.5;
// Pitch of an inserted line after a lone line, in font sizes.
constexpr double kDefaultPitch = 1.2;
// A gap narrower than this, in thousandths of the font size, reads as none.
constexpr double kNoGap = 50.0;
// What a replacement may stand over its room, in thousandths of the font size: rounding.
constexpr double kSlack = 0.5;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

struct PageChar {
    FPDF_PAGEOBJECT object = nullptr;
    unsigned code = 0;
    Point origin;
    FS_RECTF box{};  // loose: the font's full height, so that it covers what the glyph draws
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
        FPDFText_GetCharOrigin(textPage, j, &c.origin.x, &c.origin.y);
        FPDFText_GetLooseCharBox(textPage, j, &c.box);
    }
    return chars;
}

float GlyphWidth(FPDF_FONT font, unsigned code, float size)
{
    float width = 0.0f;
    return FPDFFont_GetGlyphWidth(font, code, size, &width) ? width : 0.0f;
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

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (const char c : bytes) {
        out += digits[std::uint8_t(c) >> 4];
        out += digits[std::uint8_t(c) & 15];
    }
    return out + ">";
}

std::string CodeBytes(std::uint32_t code, int width)
{
    std::string bytes;
    for (int k = width - 1; k >= 0; --k)
        bytes += char((code >> (8 * k)) & 0xFF);
    return bytes;
}

std::string FormatNumber(double value)
{
    QString text = QString::number(value, 'f', 3);
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text == QStringLiteral("-0") ? "0" : text.toStdString();
}

// One element of what an operator shows: a glyph of one of its strings, or a TJ displacement.
struct Item {
    bool glyph = false;
    Glyph code;
    std::string number;  // as written, for a displacement
    double value = 0.0;  // the displacement, or the glyph's width in thousandths of the font size
};

// New text for a stretch: in the operator's own font, or in a fallback by its resource name.
struct NewText {
    std::vector<Glyph> glyphs;
    std::vector<double> widths;  // each glyph's advance, where known (in the original font)
    double advance = 0.0;   // in thousandths of the font size, spacing included
    std::string fontName;   // empty: the operator's font
    double scale = 1.0;     // narrowed to this share with Tz
    // In the operator's font with as many glyphs as the stretch had: each takes an old glyph's
    // place, and the displacements between them stay (the spacing a typesetter gave them).
    bool inPlace = false;
};

// A stretch of one operator's glyphs [first, last] that leaves, and what comes in its place.
struct Span {
    int first = 0;
    int last = 0;
    std::optional<NewText> text;
    QString wanted;      // what it reads as
    double shift = 0.0;  // how far the rest of the operator moves along, in thousandths
};

// A content stream and what PDFium made of it: the page's own, or a form's that it draws.
struct Container {
    ParsedContent content;
    QPDFObjectHandle resources;                      // in force for its content
    std::map<FPDF_PAGEOBJECT, std::size_t> drawing;  // its own text objects -> their operator
    std::map<FPDF_PAGEOBJECT, std::size_t> forms;    // its form objects -> the Do drawing them
    Container* parent = nullptr;
    std::size_t doOp = 0;     // the parent's operator that draws the form
    QPDFObjectHandle stream;  // the form's stream; none for the page
    std::map<std::string, QPDFObjectHandle> added;  // resources it gains: "/Font" or "/XObject" + name
    std::map<QPDFObjGen, std::string> fallbackNames;
    std::map<std::size_t, std::string> rewritten;   // operators written anew, by index
};

// A text-drawing operator with its glyphs and the characters each drew.
struct OpText {
    Container* container = nullptr;
    std::size_t op = 0;
    FPDF_PAGEOBJECT object = nullptr;
    FontMetrics metrics;
    std::vector<Item> items;
    std::vector<std::size_t> glyphItems;       // the item of each glyph
    std::vector<std::vector<int>> glyphChars;  // the text page characters of each glyph (none: a space)
    std::map<int, int> glyphOf;                // text page character -> glyph
    std::size_t firstRead = 0;                 // the first and last glyph the text page read
    std::size_t lastRead = 0;
    Point unit;                                // page units a thousandth of the font size moves
    std::vector<Span> spans;
    // The marked content around it whose replacement text the text page reads in place of its
    // glyphs (their first holds every character): it leaves whole, and its text is written anew.
    std::optional<std::size_t> replaced;
};

// The colour object's glyphs draw with, over white where it is not opaque: its stroke colour
// where the render mode only strokes, else its fill. Black where neither is known (a pattern).
std::uint32_t InkColour(FPDF_PAGEOBJECT object, int render)
{
    unsigned r = 0, g = 0, b = 0, a = 255;
    const bool stroked = render == 1 || render == 5;
    if (!(stroked ? FPDFPageObj_GetStrokeColor(object, &r, &g, &b, &a) : FPDFPageObj_GetFillColor(object, &r, &g, &b, &a)))
        return 0;
    const auto over = [a](unsigned c) { return 255 - (255 - std::min(c, 255u)) * std::min(a, 255u) / 255; };
    return over(r) << 16 | over(g) << 8 | over(b);
}

class PageEditor {
public:
    PageEditor(QPDF& qpdf, QPDFObjectHandle qpdfPage, FPDF_PAGE page, const std::vector<SourceLine>& lines,
               const FallbackFont& fallback, FontCodes& codes)
        : m_qpdf(qpdf), m_qpdfPage(qpdfPage), m_page(page), m_lines(lines), m_fallback(fallback), m_codes(codes)
    {
    }

    PageRefusal Edit(const PageEdits& edits);
    const std::vector<FS_RECTF>& Changed() const { return m_changed; }
    const std::vector<AddedText>& Added() const { return m_added; }
    const std::vector<FS_RECTF>& Kept() const { return m_kept; }
    const std::vector<int>& RemovedChars() const { return m_removedChars; }
    const std::vector<std::pair<int, QString>>& NewTextAt() const { return m_newTextAt; }

private:
    int Source(int line, int unit) const;
    bool Prepare();
    QPDFObjectHandle PageResources() const;
    bool Match(Container& container, const std::vector<FPDF_PAGEOBJECT>& objects);
    Container* ContainerOf(FPDF_PAGEOBJECT object);
    Container* OpenForm(Container& parent, FPDF_PAGEOBJECT form);
    static const ContentOp& OpOf(const OpText& text) { return text.container->content.ops[text.op]; }
    OpText* TextOf(FPDF_PAGEOBJECT object, PageRefusal& refusal);
    bool ReadGlyphs(OpText& text);
    static bool IsSpaceGlyph(const OpText& text, std::size_t g);
    bool MatchInOrder(OpText& text, const std::vector<std::vector<int>>& groups) const;
    bool StandsAsMeasured(const OpText& text) const;
    double ItemAdvance(const OpText& text, const Item& item) const;
    double Advance(const OpText& text, std::size_t from, std::size_t to) const;
    std::optional<double> CodeAdvance(const OpText& text, const Glyph& glyph, unsigned unicode) const;
    static QPDFObjGen FontObject(const OpText& text);
    std::optional<Glyph> ShownCode(OpText& text, const QString& wanted, const Span* replaced,
                                   std::set<std::size_t>& used);
    // replaced: the stretch the new text takes the place of, if any.
    PageRefusal ChooseText(OpText& text, const QString& wanted, NewText& chosen, const Span* replaced = nullptr);
    std::string FallbackName(Container& container, const QPDFObjectHandle& font);
    static std::string FreeName(const Container& container, const std::string& kind, const std::string& stem);
    bool JoinsPiecesApart(const PageEdits::Run& run, Point unit) const;
    double ReachOf(const PageEdits::Run& run, Point origin, Point unit) const;
    std::optional<double> GlyphApartAhead(const PageEdits::Run& run, Point origin, Point unit, double reach,
                                          const std::map<OpText*, std::set<int>>& removed) const;
    // Whether a line holds a character of the operator's glyph.
    bool InText(const OpText& text, int glyph) const;
    PageRefusal PlanRun(const PageEdits::Run& run);
    PageRefusal WidenToWholeGlyphs(PageEdits::Run& run);
    void RewriteReplacementText(const OpText& text);
    // A glyph a run takes away: its operator, its number there, the character it drew and that
    // character's unit in the line.
    struct Placed {
        OpText* text;
        int glyph;
        int source;
        int unit;
    };
    // How a replacement may take more room than the glyphs it replaces had.
    enum class Room { MoveTheRest, Narrow, None };
    std::optional<std::vector<Placed>> OneForOne(const PageEdits::Run& run,
                                                 const std::map<OpText*, std::set<int>>& removed) const;
    bool LieApart(const std::vector<Placed>& glyphs) const;
    bool HoldsGlyphApart(const PageEdits::Run& run, const std::vector<Placed>& glyphs,
                         const std::map<OpText*, std::set<int>>& removed) const;
    PageRefusal PlaceOneForOne(const PageEdits::Run& run, const std::vector<Placed>& glyphs, Room room,
                               const std::map<OpText*, std::set<int>>& removed);
    PageRefusal PlaceText(OpText& text, Span& stretch, int firstChar, int line, int after, const QString& newText,
                          Room more, const PageEdits::Run& whole, const std::map<OpText*, std::set<int>>& removed);
    // What planning a replacement changes, to be put back when another way is tried.
    struct Planned {
        std::size_t changed = 0;
        std::size_t added = 0;
        std::size_t newTextAt = 0;
        std::map<OpText*, std::vector<Span>> spans;
        std::map<Container*, std::map<std::string, QPDFObjectHandle>> resources;
        std::map<Container*, std::map<QPDFObjGen, std::string>> fallbackNames;
    };
    Planned Keep(const std::vector<Placed>& glyphs) const;
    void Restore(const Planned& planned);
    PageRefusal PlanInsertion(const PageEdits::Insertion& insertion);
    std::optional<Point> LineOrigin(int line) const;
    double RoomToEdge(Point from, Point unit) const;
    std::string Rewrite(const OpText& text) const;
    bool Splice(Container& container, std::vector<QPDFObjectHandle>& streams);
    bool WriteContainers();
    static QPDFObjectHandle OwnResources(const Container& container);
    void AddBox(const FS_RECTF& box, Point by = {});
    // A box where new text must draw ink, where it can be seen.
    void AddVisible(const AddedText& text);

    QPDF& m_qpdf;
    QPDFObjectHandle m_qpdfPage;
    FPDF_PAGE m_page;
    const std::vector<SourceLine>& m_lines;
    const FallbackFont& m_fallback;
    FontCodes& m_codes;
    std::vector<PageChar> m_chars;
    std::vector<bool> m_inText;  // whether a line holds the character
    std::vector<std::unique_ptr<Container>> m_containers;  // the page's first, each form after its parent
    std::map<FPDF_PAGEOBJECT, FPDF_PAGEOBJECT> m_formOf;  // an object inside a form -> that form
    std::map<FPDF_PAGEOBJECT, Container*> m_opened;       // form objects -> their content
    std::map<FPDF_PAGEOBJECT, std::unique_ptr<OpText>> m_texts;
    std::string m_insertedLines;  // content drawn after the page's own
    std::vector<FS_RECTF> m_changed;
    std::vector<AddedText> m_added;
    std::vector<FS_RECTF> m_kept;
    FS_RECTF m_crop{};
    std::vector<int> m_removedChars;
    std::vector<std::pair<int, QString>> m_newTextAt;
};

int PageEditor::Source(int line, int unit) const
{
    const auto& sources = m_lines[std::size_t(line)].sources;
    const int source = unit >= 0 && std::size_t(unit) < sources.size() ? sources[std::size_t(unit)] : -1;
    return source >= 0 && std::size_t(source) < m_chars.size() ? source : -1;
}

QPDFObjectHandle PageEditor::PageResources() const
{
    // Resources may be inherited from the page tree.
    QPDFObjectHandle node = m_qpdfPage;
    for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
        QPDFObjectHandle resources = node.getKey("/Resources");
        if (resources.isDictionary())
            return resources;
        node = node.getKey("/Parent");
    }
    return QPDFObjectHandle::newDictionary();
}

std::vector<FPDF_PAGEOBJECT> FormObjects(FPDF_PAGEOBJECT form)
{
    std::vector<FPDF_PAGEOBJECT> objects;
    const int count = FPDFFormObj_CountObjects(form);
    for (int i = 0; i < count; ++i)
        objects.push_back(FPDFFormObj_GetObject(form, unsigned(i)));
    return objects;
}

// Matches a content's objects with its operators: the i-th text object PDFium made of it is its
// i-th operator drawing a string, the i-th form object its i-th Do of a form.
bool PageEditor::Match(Container& container, const std::vector<FPDF_PAGEOBJECT>& objects)
{
    std::vector<std::size_t> drawing;
    std::vector<std::size_t> forms;
    QPDFObjectHandle xobjects = container.resources.getKey("/XObject");
    for (std::size_t k = 0; k < container.content.ops.size(); ++k) {
        ContentOp& op = container.content.ops[k];
        if (op.DrawsText()) {
            drawing.push_back(k);
        } else if (op.name == "Do" && op.operands.size() == 1 && op.operands[0].isName() && xobjects.isDictionary()) {
            QPDFObjectHandle xobject = xobjects.getKey(op.operands[0].getName());
            if (xobject.isStream() && xobject.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
                forms.push_back(k);
        }
    }
    std::vector<FPDF_PAGEOBJECT> texts;
    std::vector<FPDF_PAGEOBJECT> formObjects;
    for (FPDF_PAGEOBJECT object : objects) {
        const int type = FPDFPageObj_GetType(object);
        if (type == FPDF_PAGEOBJ_TEXT)
            texts.push_back(object);
        else if (type == FPDF_PAGEOBJ_FORM)
            formObjects.push_back(object);
    }
    if (texts.size() != drawing.size() || formObjects.size() != forms.size())
        return false;
    for (std::size_t k = 0; k < texts.size(); ++k)
        container.drawing.emplace(texts[k], drawing[k]);
    for (std::size_t k = 0; k < formObjects.size(); ++k)
        container.forms.emplace(formObjects[k], forms[k]);
    return true;
}

// The page's characters, and its own objects matched with its operators.
bool PageEditor::Prepare()
{
    {
        ScopedPdfTextPage textPage(FPDFText_LoadPage(m_page));
        if (!textPage)
            return false;
        m_chars = ReadChars(textPage.get());
    }
    m_inText.assign(m_chars.size(), false);
    for (const SourceLine& line : m_lines) {
        for (const int source : line.sources) {
            if (source >= 0 && std::size_t(source) < m_chars.size())
                m_inText[std::size_t(source)] = true;
        }
    }
    if (!FPDF_GetPageBoundingBox(m_page, &m_crop))
        return false;
    auto page = std::make_unique<Container>();
    page->resources = PageResources();
    if (!ParseContent(m_qpdfPage.getKey("/Contents"), page->content))
        return false;
    std::vector<FPDF_PAGEOBJECT> objects;
    const int count = FPDFPage_CountObjects(m_page);
    for (int i = 0; i < count; ++i)
        objects.push_back(FPDFPage_GetObject(m_page, i));
    if (!Match(*page, objects))
        return false;
    m_containers.push_back(std::move(page));
    // Which form holds each object drawn inside one.
    std::function<void(FPDF_PAGEOBJECT)> walk = [&](FPDF_PAGEOBJECT form) {
        for (FPDF_PAGEOBJECT child : FormObjects(form)) {
            m_formOf.emplace(child, form);
            if (FPDFPageObj_GetType(child) == FPDF_PAGEOBJ_FORM)
                walk(child);
        }
    };
    for (FPDF_PAGEOBJECT object : objects) {
        if (FPDFPageObj_GetType(object) == FPDF_PAGEOBJ_FORM)
            walk(object);
    }
    return true;
}

// The content of a form that parent draws, matched with the objects PDFium made of it.
Container* PageEditor::OpenForm(Container& parent, FPDF_PAGEOBJECT form)
{
    const auto drawn = parent.forms.find(form);
    if (drawn == parent.forms.end())
        return nullptr;
    ContentOp& op = parent.content.ops[drawn->second];
    QPDFObjectHandle stream = parent.resources.getKey("/XObject").getKey(op.operands[0].getName());
    auto container = std::make_unique<Container>();
    container->parent = &parent;
    container->doOp = drawn->second;
    container->stream = stream;
    QPDFObjectHandle resources = stream.getDict().getKey("/Resources");
    container->resources = resources.isDictionary() ? resources : parent.resources;
    if (!ParseContent(stream, container->content) || !Match(*container, FormObjects(form)))
        return nullptr;
    m_containers.push_back(std::move(container));
    m_opened.emplace(form, m_containers.back().get());
    return m_containers.back().get();
}

// The content that drew object: the page's, or that of the forms holding it, opened in turn.
Container* PageEditor::ContainerOf(FPDF_PAGEOBJECT object)
{
    const auto form = m_formOf.find(object);
    if (form == m_formOf.end())
        return m_containers.front().get();
    if (const auto opened = m_opened.find(form->second); opened != m_opened.end())
        return opened->second;
    Container* parent = ContainerOf(form->second);
    return parent ? OpenForm(*parent, form->second) : nullptr;
}

double PageEditor::ItemAdvance(const OpText& text, const Item& item) const
{
    if (!item.glyph)
        return -item.value;
    const TextState& state = OpOf(text).text;
    const double width = item.value;
    double spacing = state.charSpacing;
    if (FontMetrics::IsWordSpace(item.code))
        spacing += state.wordSpacing;
    return width + (state.size != 0.0 ? spacing * 1000.0 / state.size : 0.0);
}

// What the displacements among items [from, to) move, in thousandths of the font size.
double Displacements(const std::vector<Item>& items, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k) {
        if (!items[k].glyph)
            sum -= items[k].value;
    }
    return sum;
}

double PageEditor::Advance(const OpText& text, std::size_t from, std::size_t to) const
{
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k)
        sum += ItemAdvance(text, text.items[k]);
    return sum;
}

// The operator's glyphs, each matched with the characters the text page read of it: those of
// one glyph share its origin (a ligature's letters). False when they cannot be matched one to one.
bool PageEditor::ReadGlyphs(OpText& text)
{
    const ContentOp& op = OpOf(text);
    QPDFObjectHandle shown = op.operands.back();
    bool whole = true;
    auto addString = [&](const std::string& bytes) {
        for (Glyph& glyph : text.metrics.Split(bytes, &whole)) {
            text.glyphItems.push_back(text.items.size());
            Item item;
            item.glyph = true;
            item.code = std::move(glyph);
            text.items.push_back(std::move(item));
        }
    };
    if (shown.isString()) {
        addString(shown.getStringValue());
    } else {
        for (QPDFObjectHandle element : shown.aitems()) {
            if (element.isString() && element.getStringValue().empty()) {
                // Kept as it stands: a displacement before an empty string is no trailing one,
                // which some viewers leave out.
                Item item;
                item.number = "()";
                text.items.push_back(std::move(item));
            } else if (element.isString()) {
                addString(element.getStringValue());
            } else if (element.isNumber()) {
                Item item;
                item.number = element.unparse();
                item.value = element.getNumericValue();
                text.items.push_back(std::move(item));
            }
        }
    }
    if (!whole)
        return false;
    std::vector<std::vector<int>> groups;
    for (std::size_t j = 0; j < m_chars.size(); ++j) {
        if (m_chars[j].object != text.object)
            continue;
        const bool sameGlyph = !groups.empty()
            && std::hypot(m_chars[std::size_t(groups.back().back())].origin.x - m_chars[j].origin.x,
                          m_chars[std::size_t(groups.back().back())].origin.y - m_chars[j].origin.y)
                < 1e-3;
        if (sameGlyph)
            groups.back().push_back(int(j));
        else
            groups.push_back({int(j)});
    }
    if (groups.empty())
        return false;
    // The text page may read no character of a space glyph (it makes up its own spaces from the
    // gaps): the groups then belong to the other glyphs in order.
    std::vector<std::size_t> reading;
    if (text.replaced) {
        for (std::size_t g = 1; g < groups.size(); ++g)
            groups.front().insert(groups.front().end(), groups[g].begin(), groups[g].end());
        groups.resize(1);
        reading.push_back(0);
    }
    for (std::size_t g = 0; g < text.glyphItems.size() && !text.replaced; ++g) {
        if (groups.size() == text.glyphItems.size() || !IsSpaceGlyph(text, g))
            reading.push_back(g);
    }
    // Else matched in order, which must then stand where it was read.
    const bool inOrder = !text.replaced && reading.size() != groups.size();
    if (inOrder) {
        if (!MatchInOrder(text, groups))
            return false;
        reading.clear();
        for (std::size_t g = 0; g < text.glyphChars.size(); ++g) {
            if (!text.glyphChars[g].empty())
                reading.push_back(g);
        }
    } else {
        text.glyphChars.assign(text.glyphItems.size(), {});
        for (std::size_t k = 0; k < reading.size(); ++k)
            text.glyphChars[reading[k]] = std::move(groups[k]);
    }
    for (std::size_t g = 0; g < text.glyphChars.size(); ++g) {
        for (const int c : text.glyphChars[g])
            text.glyphOf[c] = int(g);
        // A font without widths (a standard one) is measured by the character its glyph reads as.
        Item& item = text.items[text.glyphItems[g]];
        // What a replaced span's glyphs read as is not known: its font must give their widths.
        if (text.replaced && !text.metrics.Advance(item.code))
            return false;
        const unsigned unicode = text.glyphChars[g].empty() ? 32 : m_chars[std::size_t(text.glyphChars[g][0])].code;
        const std::optional<double> width = CodeAdvance(text, item.code, unicode);
        if (!width)
            return false;
        item.value = *width;
    }
    text.firstRead = reading.front();
    text.lastRead = reading.back();
    // Page units a thousandth of the font size moves: measured between the first and the last
    // glyph where they stand apart, else from the object's matrix.
    const std::size_t first = text.firstRead;
    const std::size_t last = text.lastRead;
    const double between = Advance(text, text.glyphItems[first], text.glyphItems[last]);
    const Point a = m_chars[std::size_t(text.glyphChars[first][0])].origin;
    const Point b = m_chars[std::size_t(text.glyphChars[last][0])].origin;
    if (last > first && std::abs(between) > 1.0 && std::hypot(b.x - a.x, b.y - a.y) > 1e-3) {
        text.unit = (b - a) * (1.0 / between);
    } else {
        FS_MATRIX m;
        if (!FPDFPageObj_GetMatrix(text.object, &m))
            return false;
        const double size = op.text.size / 1000.0;
        text.unit = text.metrics.Vertical() ? Point{m.c * size, m.d * size}
                                            : Point{m.a * size * op.text.scale / 100.0, m.b * size * op.text.scale / 100.0};
    }
    // Widths a font gives by character, not by code, must be seen to hold too.
    const bool measure = inOrder || text.metrics.CodesCharacters();
    return std::hypot(text.unit.x, text.unit.y) > 0.0 && (!measure || StandsAsMeasured(text));
}

// Whether glyph g is the font's space: the code its map back to Unicode gives a space, else a
// simple font's 32.
bool PageEditor::IsSpaceGlyph(const OpText& text, std::size_t g)
{
    std::optional<Glyph> space = text.metrics.CodeFor(QStringLiteral(" "));
    if (!space && !text.metrics.Composite())
        space = text.metrics.FixedGlyph(32);
    return space && text.items[text.glyphItems[g]].code.bytes == space->bytes;
}

// Matches the groups of characters with the glyphs in order where the text page read some space
// glyphs and not others (of two spaces in a row, one), or where a glyph that does not advance
// shares its origin with the next glyph and both read as one group (a TeX font's boundary
// mark, read as U+200C; a Type 3 font's empty glyph): a space glyph takes a group that is a lone
// space, a glyph that does not advance the first character of a group of several, any other
// glyph a whole group. The caller then checks that every glyph stands where it was read.
bool PageEditor::MatchInOrder(OpText& text, const std::vector<std::vector<int>>& groups) const
{
    text.glyphChars.assign(text.glyphItems.size(), {});
    std::size_t k = 0;      // the group the next glyph takes from
    std::size_t taken = 0;  // its characters already taken
    for (std::size_t g = 0; g < text.glyphItems.size(); ++g) {
        const bool space = IsSpaceGlyph(text, g);
        if (k == groups.size()) {
            if (!space)
                return false;
            continue;
        }
        const std::vector<int>& group = groups[k];
        const std::size_t left = group.size() - taken;
        if (space) {
            if (left == 1 && m_chars[std::size_t(group[taken])].code == u' ') {
                text.glyphChars[g] = {group[taken]};
                ++k;
                taken = 0;
            }
            continue;
        }
        const std::size_t item = text.glyphItems[g];
        const std::optional<double> width = text.metrics.Advance(text.items[item].code);
        const bool stays = width && *width == 0.0 && item + 1 < text.items.size() && text.items[item + 1].glyph;
        if (stays && left > 1) {
            text.glyphChars[g] = {group[taken]};
            ++taken;
            continue;
        }
        text.glyphChars[g].assign(group.begin() + std::ptrdiff_t(taken), group.end());
        ++k;
        taken = 0;
    }
    return k == groups.size();
}

// Whether each glyph the text page read stands where the font's widths put it from the first,
// to a hundredth of the font size.
bool PageEditor::StandsAsMeasured(const OpText& text) const
{
    constexpr double kTolerance = 10.0;
    const double length2 = Dot(text.unit, text.unit);
    const Point start = m_chars[std::size_t(text.glyphChars[text.firstRead][0])].origin;
    for (std::size_t g = 0; g < text.glyphChars.size(); ++g) {
        if (text.glyphChars[g].empty())
            continue;
        const Point origin = m_chars[std::size_t(text.glyphChars[g][0])].origin;
        const double along = Dot(origin - start, text.unit) / length2;
        const double measured = Advance(text, text.glyphItems[text.firstRead], text.glyphItems[g]);
        if (std::abs(along - measured) > kTolerance)
            return false;
    }
    return true;
}

OpText* PageEditor::TextOf(FPDF_PAGEOBJECT object, PageRefusal& refusal)
{
    if (auto found = m_texts.find(object); found != m_texts.end())
        return found->second.get();
    Container* container = ContainerOf(object);
    const auto drawn = container ? container->drawing.find(object) : std::map<FPDF_PAGEOBJECT, std::size_t>::iterator();
    if (!container || drawn == container->drawing.end()) {
        refusal = PageRefusal::Mapping;
        return nullptr;
    }
    auto text = std::make_unique<OpText>();
    text->container = container;
    text->op = drawn->second;
    text->object = object;
    const ContentOp& op = OpOf(*text);
    QPDFObjectHandle fonts = container->resources.getKey("/Font");
    if (op.text.font.empty() || op.text.size == 0.0 || !fonts.isDictionary()
        || !text->metrics.Read(fonts.getKey(op.text.font))) {
        refusal = PageRefusal::Encoding;
        return nullptr;
    }
    // A replacement text stands for all the span draws: one operator's glyphs can be matched with
    // it as a whole, those of several cannot be told apart.
    text->replaced = ReplacementSpan(container->content, text->op, container->resources);
    if ((text->replaced && !DrawsAloneInSpan(container->content, *text->replaced, text->op)) || !ReadGlyphs(*text)) {
        refusal = PageRefusal::Mapping;
        return nullptr;
    }
    return m_texts.emplace(object, std::move(text)).first->second.get();
}

std::optional<double> PageEditor::CodeAdvance(const OpText& text, const Glyph& glyph, unsigned unicode) const
{
    if (const std::optional<double> width = text.metrics.Advance(glyph))
        return width;
    FPDF_FONT font = FPDFTextObj_GetFont(text.object);
    float width = 0.0f;
    const char32_t character = text.metrics.CodedCharacter(glyph).value_or(unicode);
    if (!font || !FPDFFont_GetGlyphWidth(font, character, 1000.0f, &width))
        return std::nullopt;
    return double(width);
}

std::string PageEditor::FreeName(const Container& container, const std::string& kind, const std::string& stem)
{
    QPDFObjectHandle resources = container.resources;
    QPDFObjectHandle names = resources.getKey(kind);
    for (int k = 1;; ++k) {
        const std::string name = stem + std::to_string(k);
        if ((!names.isDictionary() || !names.hasKey(name)) && !container.added.count(kind + name))
            return name;
    }
}

std::string PageEditor::FallbackName(Container& container, const QPDFObjectHandle& font)
{
    QPDFObjectHandle handle = font;
    if (const auto found = container.fallbackNames.find(handle.getObjGen()); found != container.fallbackNames.end())
        return found->second;
    const std::string name = FreeName(container, "/Font", "/KvFallback");
    container.added.emplace("/Font" + name, font);
    container.fallbackNames.emplace(handle.getObjGen(), name);
    return name;
}

// The code of a glyph that reads as wanted alone, in the operator or in another on the page in the
// same font object: the page draws that character so, in a Type 3 font too, where the font's map
// back to Unicode gives it several codes, or where a cut font's capitals read as small letters. A
// glyph of the replaced stretch not used yet comes first, so that letters put in another order
// keep their glyphs and their widths.
std::optional<Glyph> PageEditor::ShownCode(OpText& text, const QString& wanted, const Span* replaced,
                                           std::set<std::size_t>& used)
{
    const auto reads = [&](const OpText& shown, std::size_t g) {
        QString read;
        for (const int c : shown.glyphChars[g]) {
            const char32_t character = m_chars[std::size_t(c)].code;
            read += QString::fromUcs4(&character, 1);
        }
        return !read.isEmpty() && read == wanted;
    };
    const auto code = [](const OpText& shown, std::size_t g) { return shown.items[shown.glyphItems[g]].code; };
    for (int g = replaced ? replaced->first : 0; replaced && g <= replaced->last; ++g) {
        if (!used.count(std::size_t(g)) && reads(text, std::size_t(g))) {
            used.insert(std::size_t(g));
            return code(text, std::size_t(g));
        }
    }
    for (std::size_t g = 0; g < text.glyphChars.size(); ++g) {
        if (reads(text, g))
            return code(text, g);
    }
    const QPDFObjGen font = FontObject(text);
    if (font == QPDFObjGen())
        return std::nullopt;
    const uint first = wanted.toUcs4().value(0);
    for (const PageChar& pageChar : m_chars) {
        if (pageChar.code != first || !pageChar.object || pageChar.object == text.object)
            continue;
        PageRefusal unread = PageRefusal::None;
        const OpText* other = TextOf(pageChar.object, unread);
        if (!other || FontObject(*other) != font)
            continue;
        for (std::size_t g = 0; g < other->glyphChars.size(); ++g) {
            if (reads(*other, g))
                return code(*other, g);
        }
    }
    return std::nullopt;
}

// The font object an operator shows its text in; none for a font written in place.
QPDFObjGen PageEditor::FontObject(const OpText& text)
{
    QPDFObjectHandle fonts = text.container->resources.getKey("/Font");
    return fonts.isDictionary() ? fonts.getKey(OpOf(text).text.font).getObjGen() : QPDFObjGen();
}

// New text in the operator's own font where it has a code for every character and draws it,
// else in a fallback of the original's kind.
PageRefusal PageEditor::ChooseText(OpText& text, const QString& wanted, NewText& chosen, const Span* replaced)
{
    const TextState& state = OpOf(text).text;
    const double spacing = state.size != 0.0 ? state.charSpacing * 1000.0 / state.size : 0.0;
    FPDF_FONT font = FPDFTextObj_GetFont(text.object);
    if (!font)
        return PageRefusal::Font;
    const bool composite = text.metrics.Composite();
    // The codes of the wanted characters as code gives them, with their advances.
    const auto inOwnFont = [&](const std::function<std::optional<Glyph>(const QString&)>& code) {
        chosen = {};
        for (const char32_t c : wanted.toUcs4()) {
            std::optional<Glyph> glyph = code(QString::fromUcs4(&c, 1));
            if (!glyph)
                return false;
            const std::optional<double> width = CodeAdvance(text, *glyph, c);
            if (!width)
                return false;
            const bool wordSpace = FontMetrics::IsWordSpace(*glyph) && state.size != 0.0;
            const double advance = *width + spacing + (wordSpace ? state.wordSpacing * 1000.0 / state.size : 0.0);
            chosen.advance += advance;
            chosen.widths.push_back(advance);
            chosen.glyphs.push_back(std::move(*glyph));
        }
        return true;
    };
    // Each character by the code the page already draws it with in this font, where it does (it
    // then looks as the page shows it, even where several codes read alike: a font cut with its
    // capitals read as small letters, a Type 3 font); else by the font's own map back to Unicode,
    // which names codes its glyphs have (the check of the saved page sees any that draws blank);
    // else, in a simple font, by the codes learnt by reading them.
    std::set<std::size_t> used;
    const auto ownCode = [&](const QString& c) -> std::optional<Glyph> {
        if (!c.trimmed().isEmpty() || text.metrics.Type3())
            if (std::optional<Glyph> shown = ShownCode(text, c, replaced, used))
                return shown;
        if (text.metrics.Type3())
            return std::nullopt;
        if (std::optional<Glyph> mapped = text.metrics.CodeFor(c))
            return mapped;
        if (!composite && FontDraws(font, c))
            if (const std::optional<std::uint32_t> code = m_codes.CodeOf(m_page, font, c))
                return text.metrics.FixedGlyph(*code);
        return std::nullopt;
    };
    if (inOwnFont(ownCode))
        return PageRefusal::None;
    chosen = {};
    const FallbackFace face = m_fallback(IsSansSerif(font), wanted);
    std::vector<std::uint32_t> codes;
    double width = 0.0;
    if (!face.glyphs || !face.glyphs(wanted, codes, width))
        return PageRefusal::Font;
    const bool vertical = text.metrics.Vertical();
    for (const std::uint32_t code : codes)
        chosen.glyphs.push_back({code, CodeBytes(code, 2)});
    // Down a column every glyph of the fallback advances by its default, a full em.
    chosen.advance = (vertical ? -1000.0 * double(codes.size()) : width) + spacing * double(codes.size());
    chosen.fontName = FallbackName(*text.container, vertical ? face.verticalFont : face.font);
    return PageRefusal::None;
}

// How far along unit the crop box lets text run from from, in thousandths of the font size.
double PageEditor::RoomToEdge(Point from, Point unit) const
{
    double room = 1e9;
    const double left = std::min(m_crop.left, m_crop.right);
    const double right = std::max(m_crop.left, m_crop.right);
    const double bottom = std::min(m_crop.bottom, m_crop.top);
    const double top = std::max(m_crop.bottom, m_crop.top);
    if (unit.x > 1e-9)
        room = std::min(room, (right - from.x) / unit.x);
    else if (unit.x < -1e-9)
        room = std::min(room, (left - from.x) / unit.x);
    if (unit.y > 1e-9)
        room = std::min(room, (top - from.y) / unit.y);
    else if (unit.y < -1e-9)
        room = std::min(room, (bottom - from.y) / unit.y);
    return std::max(room, 0.0);
}

void PageEditor::AddVisible(const AddedText& text)
{
    const FS_RECTF& box = text.box;
    // Beyond the crop box nothing is drawn to look for (text a page sets past its edge).
    const bool apart = std::max(box.left, box.right) < std::min(m_crop.left, m_crop.right)
        || std::min(box.left, box.right) > std::max(m_crop.left, m_crop.right)
        || std::max(box.top, box.bottom) < std::min(m_crop.top, m_crop.bottom)
        || std::min(box.top, box.bottom) > std::max(m_crop.top, m_crop.bottom);
    if (!apart)
        m_added.push_back(text);
}

void PageEditor::AddBox(const FS_RECTF& box, Point by)
{
    m_changed.push_back({float(box.left + by.x), float(box.top + by.y), float(box.right + by.x),
                         float(box.bottom + by.y)});
}

// Whether the run joins, with no white space between them, characters that two forms draw far
// apart along the line (the ends of two figures' labels read as one word): new text set where the
// first piece stood would leave the other's place empty and carry its characters over. Within one
// content a gap is the layout's own (a limit's wide subscript before its function).
bool PageEditor::JoinsPiecesApart(const PageEdits::Run& run, Point unit) const
{
    const auto formOf = [&](FPDF_PAGEOBJECT object) {
        const auto found = m_formOf.find(object);
        return found == m_formOf.end() ? nullptr : found->second;
    };
    constexpr double kGap = 1500.0;  // in thousandths of the font size
    const QString& lineText = m_lines[std::size_t(run.line)].text;
    const double length2 = Dot(unit, unit);
    // The ends of a box along the line.
    const auto along = [&](const FS_RECTF& box, bool end) {
        const double x = (unit.x >= 0) == end ? std::max(box.left, box.right) : std::min(box.left, box.right);
        const double y = (unit.y >= 0) == end ? std::max(box.top, box.bottom) : std::min(box.top, box.bottom);
        return Dot(Point{x, y}, unit) / length2;
    };
    const PageChar* before = nullptr;
    for (int u = run.from; u < run.to; ++u) {
        const int source = Source(run.line, u);
        if (lineText.at(u).isSpace()) {
            before = nullptr;
            continue;
        }
        if (source < 0 || !m_chars[std::size_t(source)].object)
            continue;
        const PageChar& c = m_chars[std::size_t(source)];
        if (before && formOf(before->object) != formOf(c.object)
            && along(c.box, false) - along(before->box, true) > kGap)
            return true;
        before = &c;
    }
    return false;
}

// How far along the line from origin, short of reach, the nearest glyph stands that the run
// keeps and its line does not hold: a letter of a logo set raised or lowered (TeX's), which the
// text page reads apart. None where no such glyph stands there.
std::optional<double> PageEditor::GlyphApartAhead(const PageEdits::Run& run, Point origin, Point unit, double reach,
                                                  const std::map<OpText*, std::set<int>>& removed) const
{
    constexpr double kAcross = 600.0;  // thousandths of the font size off the baseline: still on the line
    std::vector<bool> skip(m_chars.size(), false);
    for (const int source : m_lines[std::size_t(run.line)].sources) {
        if (source >= 0 && std::size_t(source) < skip.size())
            skip[std::size_t(source)] = true;
    }
    for (const auto& [text, glyphs] : removed) {
        for (const int g : glyphs) {
            for (const int c : text->glyphChars[std::size_t(g)])
                skip[std::size_t(c)] = true;
        }
    }
    const double length2 = Dot(unit, unit);
    const Point normal{-unit.y, unit.x};
    std::optional<double> nearest;
    for (std::size_t j = 0; j < m_chars.size(); ++j) {
        const PageChar& c = m_chars[j];
        if (skip[j] || !c.object || QChar::isSpace(c.code))
            continue;
        const Point d = c.origin - origin;
        const double along = Dot(d, unit) / length2;
        const double across = std::abs(Dot(d, normal)) / length2;
        if (along > kSlack && along < reach && across < kAcross && (!nearest || along < *nearest))
            nearest = along;
    }
    return nearest;
}

// How far along the line from origin the run's last drawn character stands.
double PageEditor::ReachOf(const PageEdits::Run& run, Point origin, Point unit) const
{
    double reach = 0.0;
    for (int u = run.from; u < run.to; ++u) {
        const int source = Source(run.line, u);
        if (source >= 0 && m_chars[std::size_t(source)].object)
            reach = std::max(reach, Dot(m_chars[std::size_t(source)].origin - origin, unit) / Dot(unit, unit));
    }
    return reach;
}

bool PageEditor::InText(const OpText& text, int glyph) const
{
    const std::vector<int>& chars = text.glyphChars[std::size_t(glyph)];
    return std::any_of(chars.begin(), chars.end(), [&](int c) { return m_inText[std::size_t(c)]; });
}

PageRefusal PageEditor::PlanRun(const PageEdits::Run& edit)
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
            return run.text.isEmpty() ? PageRefusal::None : PageRefusal::Unplaced;
        }
    }
    if (const PageRefusal refusal = WidenToWholeGlyphs(run); refusal != PageRefusal::None)
        return refusal;
    // The glyphs the run takes away, operator by operator; spaces the text page made up are in none.
    std::map<OpText*, std::set<int>> removed;
    OpText* first = nullptr;
    int firstChar = -1;
    for (int u = run.from; u < run.to; ++u) {
        const int source = Source(run.line, u);
        if (source < 0)
            return PageRefusal::Unplaced;
        m_removedChars.push_back(source);
        if (!m_chars[std::size_t(source)].object)
            continue;
        PageRefusal refusal = PageRefusal::None;
        OpText* text = TextOf(m_chars[std::size_t(source)].object, refusal);
        if (!text)
            return refusal;
        removed[text].insert(text->glyphOf.at(source));
        if (!first) {
            first = text;
            firstChar = source;
        }
    }
    if (!first)
        return run.text.trimmed().isEmpty() ? PageRefusal::None : PageRefusal::Unplaced;
    if (!run.text.isEmpty() && JoinsPiecesApart(run, first->unit))
        return PageRefusal::Unplaced;
    // A glyph leaves whole: every character it drew must be in the run.
    for (const auto& [text, glyphs] : removed) {
        for (const int g : glyphs) {
            for (const int c : text->glyphChars[std::size_t(g)]) {
                const auto& sources = m_lines[std::size_t(run.line)].sources;
                if (std::find(sources.begin() + run.from, sources.begin() + run.to, c) == sources.begin() + run.to)
                    return PageRefusal::Mapping;
            }
            for (const int c : text->glyphChars[std::size_t(g)])
                AddBox(m_chars[std::size_t(c)].box);
        }
        // A replaced span's characters all stand at its start: its glyphs are where its object is.
        FS_RECTF bounds{};
        if (text->replaced
            && FPDFPageObj_GetBounds(text->object, &bounds.left, &bounds.bottom, &bounds.right, &bounds.top))
            AddBox(bounds);
    }
    // A space glyph the text page read nothing of leaves with the glyphs on both sides of it, as
    // does one whose characters no line holds (a control character the text leaves out).
    for (auto& [text, glyphs] : removed) {
        std::set<int> gaps;
        for (auto it = glyphs.begin(); it != glyphs.end() && std::next(it) != glyphs.end(); ++it) {
            const int next = *std::next(it);
            bool silent = next > *it + 1;
            for (int g = *it + 1; g < next && silent; ++g)
                silent = !InText(*text, g);
            for (int g = *it + 1; silent && g < next; ++g)
                gaps.insert(g);
        }
        glyphs.insert(gaps.begin(), gaps.end());
        for (int g = 0; text->replaced && g < int(text->glyphItems.size()); ++g)
            glyphs.insert(g);
    }
    // Each operator loses stretches of consecutive glyphs; the new text goes where the first stood.
    for (auto& [text, glyphs] : removed) {
        for (auto it = glyphs.begin(); it != glyphs.end();) {
            Span span{*it, *it, std::nullopt, {}, 0.0};
            while (++it != glyphs.end() && *it == span.last + 1)
                span.last = *it;
            for (const Span& other : text->spans) {
                if (span.first <= other.last && other.first <= span.last)
                    return PageRefusal::Mapping;
            }
            text->spans.push_back(span);
        }
    }
    if (run.text.isEmpty())
        return PageRefusal::None;
    if (const std::optional<std::vector<Placed>> glyphs = OneForOne(run, removed)) {
        if (LieApart(*glyphs) || HoldsGlyphApart(run, *glyphs, removed))
            return PlaceOneForOne(run, *glyphs, Room::Narrow, removed);
        // Stretches of several operators that follow on from each other: one for one where each
        // new character fills its old one's place, keeping each operator's font and spacing (and
        // how the page reads them apart); else all of it where the first stood.
        const Planned before = Keep(*glyphs);
        if (PlaceOneForOne(run, *glyphs, Room::None, removed) == PageRefusal::None)
            return PageRefusal::None;
        Restore(before);
    }

    OpText& text = *first;
    Span* span = nullptr;
    for (Span& s : text.spans) {
        if (s.first == text.glyphOf.at(firstChar))
            span = &s;
    }
    if (!span)
        return PageRefusal::Mapping;
    return PlaceText(text, *span, firstChar, run.line, run.to, run.text, Room::MoveTheRest, run, removed);
}

// Sets newText in span of text, where the glyph that drew firstChar stood; after is the unit of
// line that follows the stretch. Where the text needs more room, more says whether it is narrowed
// and then moves the rest of the line along.
PageRefusal PageEditor::PlaceText(OpText& text, Span& stretch, int firstChar, int line, int after,
                                  const QString& newText, Room more, const PageEdits::Run& whole,
                                  const std::map<OpText*, std::set<int>>& removed)
{
    Span* span = &stretch;
    const PageEdits::Run run{line, after, after, newText};
    NewText chosen;
    PageRefusal refusal = ChooseText(text, run.text, chosen, span);
    if (refusal != PageRefusal::None)
        return refusal;

    const Point origin = m_chars[std::size_t(firstChar)].origin;
    const Point unit = text.unit;
    const double unitLength2 = Dot(unit, unit);
    const int next = Source(run.line, run.to);
    double room = 0.0;
    if (next >= 0) {
        room = Dot(m_chars[std::size_t(next)].origin - origin, unit) / unitLength2;
    } else {
        // Up to the page's edge, or as far as the old glyphs ran where they ran past it (text set
        // beyond a small page): the new text goes nowhere the old did not.
        const double old = Advance(text, text.glyphItems[std::size_t(span->first)],
                                   text.glyphItems[std::size_t(span->last)] + 1);
        room = std::max(RoomToEdge(origin, unit), old);
    }
    if (chosen.fontName.empty() && int(chosen.glyphs.size()) == span->last - span->first + 1) {
        chosen.inPlace = true;
        chosen.advance += Displacements(text.items, text.glyphItems[std::size_t(span->first)],
                                        text.glyphItems[std::size_t(span->last)]);
    }
    // A kept glyph that stands on the line within reach but that the line does not hold ends the
    // room, and moving the line along would not take it with it. One among the old word's own
    // letters (a logo's raised or lowered letter) leaves the new text no place at all.
    const std::optional<double> apart = text.metrics.Vertical()
        ? std::nullopt
        : GlyphApartAhead(whole, origin, unit, std::max(room, chosen.advance), removed);
    if (apart && *apart < ReachOf(whole, origin, unit))
        return PageRefusal::Unplaced;
    if (apart)
        room = std::min(room, *apart);
    double needed = chosen.advance;
    // Taking an old glyph's place exactly, the text must fill it too: a gap viewers would read as
    // a space must not open.
    if (more == Room::None && (needed > room + kSlack || needed < room - kNoGap))
        return PageRefusal::Room;
    if (needed > room + kSlack && !text.metrics.Vertical()) {
        chosen.scale = std::max(room / needed, kMinCompression);
        needed *= chosen.scale;
    }
    if (needed > room + kSlack) {
        if (apart)
            return PageRefusal::Room;
        if (next < 0)
            return PageRefusal::Outside;
        if (more != Room::MoveTheRest)
            return PageRefusal::Room;
        // The rest of the line may move along only where one operator holds all of it, so that
        // nothing drawn apart from it is overprinted, and only as far as the page reaches.
        const int size = int(m_lines[std::size_t(run.line)].sources.size());
        int lastChar = -1;
        for (int u = run.to; u < size; ++u) {
            const int source = Source(run.line, u);
            if (source < 0 || !m_chars[std::size_t(source)].object)
                continue;
            if (m_chars[std::size_t(source)].object != text.object)
                return PageRefusal::Room;
            lastChar = source;
        }
        span->shift = needed - room;
        if (lastChar >= 0) {
            const Point end = m_chars[std::size_t(lastChar)].origin;
            if (RoomToEdge(end, unit) < span->shift)
                return PageRefusal::Outside;
        }
        for (int u = run.to; u < size; ++u) {
            const int source = Source(run.line, u);
            if (source >= 0 && m_chars[std::size_t(source)].object == text.object) {
                AddBox(m_chars[std::size_t(source)].box);
                AddBox(m_chars[std::size_t(source)].box, unit * span->shift);
            }
        }
    }
    // The new text's box: the first old character's swept along as far as the new text runs.
    const FS_RECTF& box = m_chars[std::size_t(firstChar)].box;
    AddBox(box);
    AddBox(box, unit * needed);
    FS_RECTF sweep = box;
    const Point end = unit * needed;
    sweep.left = float(std::min(box.left, float(box.left + end.x)));
    sweep.right = float(std::max(box.right, float(box.right + end.x)));
    sweep.bottom = float(std::min(box.bottom, float(box.bottom + end.y)));
    sweep.top = float(std::max(box.top, float(box.top + end.y)));
    m_changed.push_back(sweep);
    // New text must draw ink where it stands: each glyph in the original font (whose code may lack
    // a glyph), the whole of it in a fallback (whose glyphs are known).
    if (OpOf(text).text.render != 3 && !run.text.trimmed().isEmpty()) {
        const std::uint32_t colour = InkColour(text.object, OpOf(text).text.render);
        const QList<uint> characters = run.text.toUcs4();
        if (chosen.widths.size() == chosen.glyphs.size() && qsizetype(chosen.glyphs.size()) == characters.size()) {
            const double scale = needed / std::max(chosen.advance, 1e-9);
            double along = 0.0;
            for (qsizetype k = 0; k < characters.size(); ++k) {
                const double width = chosen.widths[std::size_t(k)] * scale;
                const Point from = unit * along;
                const Point to = unit * (along + width);
                along += width;
                if (QChar::isSpace(characters.at(k)) || std::abs(width) < 1.0)
                    continue;
                // Along the line the glyph's own stretch, across it the old character's extent.
                FS_RECTF glyph = box;
                if (std::abs(unit.x) >= std::abs(unit.y)) {
                    glyph.left = float(box.left + std::min(from.x, to.x));
                    glyph.right = float(box.left + std::max(from.x, to.x));
                } else {
                    glyph.top = float(box.top + std::max(from.y, to.y));
                    glyph.bottom = float(box.top + std::min(from.y, to.y));
                }
                AddVisible({glyph, colour});
            }
        } else {
            AddVisible({sweep, colour});
        }
    }
    span->text = std::move(chosen);
    span->wanted = run.text;
    m_newTextAt.emplace_back(firstChar, run.text);
    return PageRefusal::None;
}

// A glyph leaves whole: the run grows to take in every character it drew (a ligature's other
// letters, the rest of a replaced span's text), which its new text then holds as they read.
PageRefusal PageEditor::WidenToWholeGlyphs(PageEdits::Run& run)
{
    const SourceLine& line = m_lines[std::size_t(run.line)];
    for (bool grown = true; grown;) {
        grown = false;
        for (int u = run.from; u < run.to && !grown; ++u) {
            const int source = Source(run.line, u);
            if (source < 0 || !m_chars[std::size_t(source)].object)
                continue;
            PageRefusal refusal = PageRefusal::None;
            OpText* text = TextOf(m_chars[std::size_t(source)].object, refusal);
            if (!text)
                return refusal;
            for (const int c : text->glyphChars[std::size_t(text->glyphOf.at(source))]) {
                const auto first = std::find(line.sources.begin(), line.sources.end(), c);
                if (first == line.sources.end())
                    return PageRefusal::Mapping;
                const int from = int(first - line.sources.begin());
                const int to = int(line.sources.rend() - std::find(line.sources.rbegin(), line.sources.rend(), c));
                if (from < run.from) {
                    run.text = line.text.mid(from, run.from - from) + run.text;
                    run.from = from;
                    grown = true;
                }
                if (to > run.to) {
                    run.text += line.text.mid(run.to, to - run.to);
                    run.to = to;
                    grown = true;
                }
            }
        }
    }
    return PageRefusal::None;
}

// The marked content around a replaced span's operator says what its new glyphs read as.
void PageEditor::RewriteReplacementText(const OpText& text)
{
    Container& container = *text.container;
    const ContentOp& bdc = container.content.ops[*text.replaced];
    std::vector<Span> spans = text.spans;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    QString wanted;
    for (const Span& span : spans)
        wanted += span.wanted;
    QPDFObjectHandle properties = WithActualText(MarkProperties(bdc, container.resources), wanted);
    if (QPDFObjectHandle(bdc.operands[1]).isName()) {
        // A named property list may be shared with other content.
        const std::string name = FreeName(container, "/Properties", "/KvSpan");
        container.added.emplace("/Properties" + name, properties);
        properties = QPDFObjectHandle::newName(name);
    }
    container.rewritten[*text.replaced] = MarkOperator(bdc, properties);
}

// The glyphs a run takes away, in the order of its line, where they are stretches of several
// operators (or lie apart in one) and the new text has one character for each: each new character
// may then take an old one's place. None where one stretch holds them, or the counts differ.
std::optional<std::vector<PageEditor::Placed>> PageEditor::OneForOne(const PageEdits::Run& run,
                                                                     const std::map<OpText*, std::set<int>>& removed) const
{
    std::vector<Placed> glyphs;
    for (int u = run.from; u < run.to; ++u) {
        const int source = Source(run.line, u);
        if (source < 0 || !m_chars[std::size_t(source)].object)
            continue;
        const auto text = std::find_if(removed.begin(), removed.end(), [&](const auto& entry) {
            return entry.first->object == m_chars[std::size_t(source)].object;
        });
        if (text == removed.end())
            return std::nullopt;
        const int glyph = text->first->glyphOf.at(source);
        if (text->first->glyphChars[std::size_t(glyph)].size() != 1)
            return std::nullopt;
        glyphs.push_back({text->first, glyph, source, u});
    }
    std::size_t silent = 0;
    std::size_t stretches = 0;
    for (const auto& [text, removedGlyphs] : removed) {
        for (auto g = removedGlyphs.begin(); g != removedGlyphs.end(); ++g) {
            silent += text->glyphChars[std::size_t(*g)].empty() ? 1 : 0;
            stretches += g == removedGlyphs.begin() || *std::prev(g) + 1 != *g ? 1 : 0;
        }
    }
    if (silent > 0 || stretches < 2 || qsizetype(glyphs.size()) != run.text.toUcs4().size())
        return std::nullopt;
    return glyphs;
}

// Whether a glyph starts half its font size or more from where the one before it ended.
bool PageEditor::LieApart(const std::vector<Placed>& glyphs) const
{
    for (std::size_t k = 1; k < glyphs.size(); ++k) {
        const Placed& before = glyphs[k - 1];
        const std::size_t item = before.text->glyphItems[std::size_t(before.glyph)];
        const Point end = m_chars[std::size_t(before.source)].origin
            + before.text->unit * Advance(*before.text, item, item + 1);
        const Point start = m_chars[std::size_t(glyphs[k].source)].origin;
        if (std::hypot(start.x - end.x, start.y - end.y) >= 0.5 * std::hypot(before.text->unit.x, before.text->unit.y) * 1000.0)
            return true;
    }
    return false;
}

// Whether a glyph the line does not hold stands among the run's own (a logo's raised or lowered
// letter): set one for one, each new character keeps to its old one's place around it.
bool PageEditor::HoldsGlyphApart(const PageEdits::Run& run, const std::vector<Placed>& glyphs,
                                 const std::map<OpText*, std::set<int>>& removed) const
{
    const OpText& first = *glyphs.front().text;
    if (first.metrics.Vertical())
        return false;
    const Point origin = m_chars[std::size_t(glyphs.front().source)].origin;
    const double reach = ReachOf(run, origin, first.unit);
    const std::optional<double> apart = GlyphApartAhead(run, origin, first.unit, reach, removed);
    return apart && *apart < reach;
}

PageEditor::Planned PageEditor::Keep(const std::vector<Placed>& glyphs) const
{
    Planned planned;
    planned.changed = m_changed.size();
    planned.added = m_added.size();
    planned.newTextAt = m_newTextAt.size();
    for (const Placed& glyph : glyphs) {
        planned.spans.emplace(glyph.text, glyph.text->spans);
        planned.resources.emplace(glyph.text->container, glyph.text->container->added);
        planned.fallbackNames.emplace(glyph.text->container, glyph.text->container->fallbackNames);
    }
    return planned;
}

void PageEditor::Restore(const Planned& planned)
{
    m_changed.resize(planned.changed);
    m_added.resize(planned.added);
    m_newTextAt.resize(planned.newTextAt);
    for (const auto& [text, spans] : planned.spans)
        text->spans = spans;
    for (const auto& [container, added] : planned.resources)
        container->added = added;
    for (const auto& [container, names] : planned.fallbackNames)
        container->fallbackNames = names;
}

// Each stretch of the run's glyphs takes the new characters of its glyphs' places, one for one.
PageRefusal PageEditor::PlaceOneForOne(const PageEdits::Run& run, const std::vector<Placed>& glyphs, Room room,
                                       const std::map<OpText*, std::set<int>>& removed)
{
    const QList<uint> characters = run.text.toUcs4();
    std::set<std::pair<OpText*, int>> done;  // spans set, by their first glyph
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        OpText& text = *glyphs[k].text;
        const auto span = std::find_if(text.spans.begin(), text.spans.end(), [&](const Span& s) {
            return s.first <= glyphs[k].glyph && glyphs[k].glyph <= s.last;
        });
        if (span == text.spans.end())
            return PageRefusal::Mapping;
        if (!done.insert({&text, span->first}).second)
            continue;
        // The span's characters by its glyphs' order, and the unit of the line after its last.
        std::map<int, std::pair<char32_t, int>> byGlyph;
        for (std::size_t j = k; j < glyphs.size(); ++j) {
            if (glyphs[j].text == &text && span->first <= glyphs[j].glyph && glyphs[j].glyph <= span->last)
                byGlyph[glyphs[j].glyph] = {char32_t(characters.at(qsizetype(j))), glyphs[j].unit};
        }
        if (int(byGlyph.size()) != span->last - span->first + 1 || byGlyph.begin()->first != glyphs[k].glyph)
            return PageRefusal::Mapping;
        QString newText;
        int firstUnit = std::numeric_limits<int>::max();
        int lastUnit = 0;
        for (const auto& [glyph, character] : byGlyph) {
            newText += QString::fromUcs4(&character.first, 1);
            firstUnit = std::min(firstUnit, character.second);
            lastUnit = std::max(lastUnit, character.second);
        }
        const QString& line = m_lines[std::size_t(run.line)].text;
        const int after = lastUnit + (line.at(lastUnit).isHighSurrogate() ? 2 : 1);
        // Each piece keeps to its own place: a glyph read apart beyond it (a logo's raised letter
        // between two pieces) only ends its room.
        const PageEdits::Run piece{run.line, firstUnit, after, newText};
        if (const PageRefusal refusal = PlaceText(text, *span, glyphs[k].source, run.line, after, newText, room, piece,
                                                  removed);
            refusal != PageRefusal::None)
            return refusal;
    }
    return PageRefusal::None;
}

std::optional<Point> PageEditor::LineOrigin(int line) const
{
    const int source = Source(line, 0);
    if (source < 0)
        return std::nullopt;
    return m_chars[std::size_t(source)].origin;
}

// Inserted lines go after the page's content, drawn in the anchor line's font, size, colour and
// direction at its pitch.
PageRefusal PageEditor::PlanInsertion(const PageEdits::Insertion& insertion)
{
    const std::optional<Point> anchor = LineOrigin(insertion.anchor);
    if (!anchor)
        return PageRefusal::Unplaced;
    const PageChar& anchorChar = m_chars[std::size_t(Source(insertion.anchor, 0))];
    PageRefusal refusal = PageRefusal::None;
    OpText* text = anchorChar.object ? TextOf(anchorChar.object, refusal) : nullptr;
    if (!text)
        return refusal == PageRefusal::None ? PageRefusal::Unplaced : refusal;
    // New lines are drawn by the page's own content, in its resources.
    if (text->container != m_containers.front().get())
        return PageRefusal::Unplaced;
    FS_MATRIX m;
    if (!FPDFPageObj_GetMatrix(text->object, &m))
        return PageRefusal::Mapping;
    const ContentOp& op = OpOf(*text);
    // Lines step along the text's own downward direction, so turned text stays turned.
    const double upLength = std::hypot(m.c, m.d);
    if (upLength == 0.0)
        return PageRefusal::Mapping;
    const Point up{m.c / upLength, m.d / upLength};
    auto height = [&](Point p) { return Dot(p - *anchor, up); };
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
        pitch = kDefaultPitch * op.text.size * upLength;
    const int count = int(insertion.texts.size());
    const std::optional<double> room = insertion.above ? before : after;
    const double step = room ? std::min(pitch, *room / (count + 1)) : pitch;
    if (step < std::max(kMinLineStep, 0.9 * op.text.size * upLength * 0.5))
        return PageRefusal::Room;

    unsigned r = 0, g = 0, b = 0, a = 255;
    FPDFPageObj_GetFillColor(text->object, &r, &g, &b, &a);
    const int render = std::max(FPDFTextObj_GetTextRenderMode(text->object), 0);
    const std::string size = !op.text.sizeText.empty() ? op.text.sizeText : FormatNumber(op.text.size);
    for (int t = 0; t < count; ++t) {
        const QString& line = insertion.texts.at(t);
        if (line.trimmed().isEmpty())
            continue;
        const double offset = insertion.above ? step * (count - t) : -step * (t + 1);
        const Point origin = *anchor + up * offset;
        NewText chosen;
        if (const PageRefusal r2 = ChooseText(*text, line, chosen); r2 != PageRefusal::None)
            return r2;
        if (origin.x < std::min(m_crop.left, m_crop.right) || origin.x > std::max(m_crop.left, m_crop.right)
            || origin.y < std::min(m_crop.bottom, m_crop.top) || origin.y > std::max(m_crop.bottom, m_crop.top)
            || RoomToEdge(origin, text->unit) < chosen.advance)
            return PageRefusal::Outside;
        std::string codes;
        for (const Glyph& glyph : chosen.glyphs)
            codes += glyph.bytes;
        const std::string font = chosen.fontName.empty() ? op.text.font : chosen.fontName;
        m_insertedLines += "BT " + FormatNumber(r / 255.0) + ' ' + FormatNumber(g / 255.0) + ' '
            + FormatNumber(b / 255.0) + " rg " + std::to_string(render) + " Tr " + font + ' ' + size + " Tf "
            + FormatNumber(m.a) + ' ' + FormatNumber(m.b) + ' ' + FormatNumber(m.c) + ' ' + FormatNumber(m.d) + ' '
            + FormatNumber(origin.x) + ' ' + FormatNumber(origin.y) + " Tm [" + Hex(codes) + "] TJ ET\n";
        const Point shift = origin - *anchor;
        AddBox(anchorChar.box, shift);
        AddBox(anchorChar.box, shift + text->unit * chosen.advance);
        FS_RECTF sweep = anchorChar.box;
        const Point end = shift + text->unit * chosen.advance;
        sweep.left = float(std::min(sweep.left + shift.x, sweep.left + end.x));
        sweep.right = float(std::max(sweep.right + shift.x, sweep.right + end.x));
        sweep.bottom = float(std::min(sweep.bottom + shift.y, sweep.bottom + end.y));
        sweep.top = float(std::max(sweep.top + shift.y, sweep.top + end.y));
        m_changed.push_back(sweep);
    }
    return PageRefusal::None;
}

// The operator written again: the kept glyphs with their codes and displacements, each stretch
// that leaves replaced by its new text and a displacement that brings the position back to where
// the old glyphs left it (or the shift further, where the new text needs the room).
std::string PageEditor::Rewrite(const OpText& text) const
{
    const ContentOp& op = OpOf(text);
    std::string out;
    if (op.name == "'") {
        out = "T* ";
    } else if (op.name == "\"") {
        std::vector<QPDFObjectHandle> operands = op.operands;
        out = operands[0].unparse() + " Tw " + operands[1].unparse() + " Tc T* ";
    }
    std::string array;
    std::string run;  // glyph bytes not yet written
    auto flushRun = [&] {
        if (!run.empty()) {
            array += Hex(run);
            run.clear();
        }
    };
    auto addNumber = [&](const std::string& number) {
        flushRun();
        array += ' ' + number + ' ';
    };
    auto closeArray = [&] {
        flushRun();
        if (!array.empty())
            out += '[' + array + "] TJ ";
        array.clear();
    };
    auto keep = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const Item& item = text.items[k];
            if (item.glyph)
                run += item.code.bytes;
            else
                addNumber(item.number);
        }
    };
    std::vector<Span> spans = text.spans;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    const std::string scale = FormatNumber(op.text.scale);
    std::size_t at = 0;
    double trailing = 0.0;
    for (const Span& span : spans) {
        // The stretch ends with its last glyph: displacements after it stay where they stand.
        const std::size_t from = text.glyphItems[std::size_t(span.first)];
        const std::size_t to = text.glyphItems[std::size_t(span.last)] + 1;
        keep(at, from);
        const double removed = Advance(text, from, to);
        double added = 0.0;
        if (span.text) {
            const NewText& added_ = *span.text;
            added = added_.advance * added_.scale;
            const bool apart = !added_.fontName.empty() || added_.scale != 1.0;
            if (apart) {
                closeArray();
                if (!added_.fontName.empty())
                    out += added_.fontName + ' ' + op.text.sizeText + " Tf ";
                if (added_.scale != 1.0)
                    out += FormatNumber(op.text.scale * added_.scale) + " Tz ";
            }
            if (added_.inPlace) {
                std::size_t next = 0;
                for (std::size_t k = from; k < to; ++k) {
                    if (text.items[k].glyph)
                        run += added_.glyphs[next++].bytes;
                    else
                        addNumber(text.items[k].number);
                }
            } else {
                for (const Glyph& glyph : added_.glyphs)
                    run += glyph.bytes;
            }
            if (apart) {
                closeArray();
                if (added_.scale != 1.0)
                    out += scale + " Tz ";
                if (!added_.fontName.empty())
                    out += op.text.font + ' ' + op.text.sizeText + " Tf ";
            }
        }
        const double displacement = added - removed - span.shift;
        // A displacement that no glyph of the array follows goes in an array of its own: PDFium
        // leaves out one that an empty string follows.
        const bool glyphAfter = std::any_of(text.items.begin() + std::ptrdiff_t(to), text.items.end(),
                                            [](const Item& item) { return item.glyph; });
        if (!glyphAfter)
            trailing += displacement;
        else if (std::abs(displacement) >= 0.0005)
            addNumber(FormatNumber(displacement));
        at = to;
    }
    keep(at, text.items.size());
    closeArray();
    if (std::abs(trailing) >= 0.0005)
        out += '[' + FormatNumber(trailing) + "] TJ ";
    return out;
}

QPDFObjectHandle NewContentStream(QPDF& qpdf, const std::string& data)
{
    QPDFObjectHandle stream = qpdf.newStream();
    stream.replaceStreamData(Compressed(data), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    return stream;
}

// The container's resources with what it gains, as a dictionary of its own: the one it has may
// be shared with other pages or forms.
QPDFObjectHandle PageEditor::OwnResources(const Container& container)
{
    QPDFObjectHandle base = container.resources;
    QPDFObjectHandle resources = base.shallowCopy();
    for (const auto& [key, value] : container.added) {
        const std::string kind = key.substr(0, key.find('/', 1));
        const std::string name = key.substr(kind.size());
        QPDFObjectHandle names = resources.getKey(kind);
        names = names.isDictionary() ? names.shallowCopy() : QPDFObjectHandle::newDictionary();
        names.replaceKey(name, value);
        resources.replaceKey(kind, names);
    }
    return resources;
}

// The container's streams with each that holds a rewritten operator written as a new stream
// (another page may share the old one), the rest as they are. False when an operator runs
// across two streams.
bool PageEditor::Splice(Container& container, std::vector<QPDFObjectHandle>& streams)
{
    const ParsedContent& content = container.content;
    std::map<int, std::vector<std::size_t>> byStream;
    for (const auto& [index, text] : container.rewritten) {
        const ContentOp& op = content.ops[index];
        const int stream = content.StreamOf(op.begin, op.end);
        if (stream < 0)
            return false;
        byStream[stream].push_back(index);
    }
    streams = content.streams;
    for (auto& [stream, ops] : byStream) {
        std::sort(ops.begin(), ops.end());
        const std::size_t start = content.starts[std::size_t(stream)];
        const std::size_t stop = std::size_t(stream) + 1 < content.starts.size()
            ? content.starts[std::size_t(stream) + 1] - 1
            : content.joined.size() - 1;
        std::string data;
        std::size_t at = start;
        for (const std::size_t index : ops) {
            const ContentOp& op = content.ops[index];
            data.append(content.joined, at, op.begin - at);
            // White space around it: the bytes before and after may need a delimiter ("Td[").
            data += ' ' + container.rewritten.at(index) + ' ';
            at = op.end;
        }
        data.append(content.joined, at, stop - at);
        streams[std::size_t(stream)] = NewContentStream(m_qpdf, data);
    }
    return true;
}

// Writes the changed contents, the forms' before the page's: a changed form is drawn by a copy of
// it made for this page, under a name of its own in its parent's resources, since other pages or
// forms may draw the form too.
bool PageEditor::WriteContainers()
{
    for (const auto& [object, text] : m_texts) {
        if (text->spans.empty())
            continue;
        text->container->rewritten[text->op] = Rewrite(*text);
        if (text->replaced)
            RewriteReplacementText(*text);
        for (std::size_t g = 0; g < text->glyphChars.size(); ++g) {
            const bool leaves = std::any_of(text->spans.begin(), text->spans.end(),
                                            [&](const Span& span) { return span.first <= int(g) && int(g) <= span.last; });
            for (const int c : text->glyphChars[g]) {
                if (!leaves)
                    m_kept.push_back(m_chars[std::size_t(c)].box);
            }
        }
    }
    for (auto it = m_containers.rbegin(); it != m_containers.rend(); ++it) {
        Container& container = **it;
        if (container.rewritten.empty() && container.added.empty() && (container.parent || m_insertedLines.empty()))
            continue;
        std::vector<QPDFObjectHandle> streams;
        if (!Splice(container, streams))
            return false;
        if (container.parent) {
            QPDFObjectHandle copy = streams.front();
            QPDFObjectHandle dict = copy.getDict();
            QPDFObjectHandle original = container.stream.getDict();
            for (const std::string& key : original.getKeys()) {
                if (key != "/Length" && key != "/Filter" && key != "/DecodeParms")
                    dict.replaceKey(key, original.getKey(key));
            }
            if (!container.added.empty())
                dict.replaceKey("/Resources", OwnResources(container));
            const std::string name = FreeName(*container.parent, "/XObject", "/KvForm");
            container.parent->added.emplace("/XObject" + name, copy);
            container.parent->rewritten[container.doOp] = name + " Do";
            continue;
        }
        if (!m_insertedLines.empty()) {
            // The page's own content in a q of its own, so that what it leaves set does not reach
            // the new lines.
            streams.insert(streams.begin(), NewContentStream(m_qpdf, "q\n"));
            streams.push_back(NewContentStream(m_qpdf, "Q\n" + m_insertedLines));
        }
        if (streams.size() == 1) {
            m_qpdfPage.replaceKey("/Contents", streams.front());
        } else {
            QPDFObjectHandle array = QPDFObjectHandle::newArray();
            for (QPDFObjectHandle stream : streams)
                array.appendItem(stream);
            m_qpdfPage.replaceKey("/Contents", array);
        }
        if (!container.added.empty())
            m_qpdfPage.replaceKey("/Resources", OwnResources(container));
    }
    return true;
}

PageRefusal PageEditor::Edit(const PageEdits& edits)
{
    if (!Prepare())
        return PageRefusal::Mapping;
    for (const PageEdits::Run& run : edits.runs) {
        if (const PageRefusal refusal = PlanRun(run); refusal != PageRefusal::None)
            return refusal;
    }
    for (const PageEdits::Insertion& insertion : edits.insertions) {
        if (const PageRefusal refusal = PlanInsertion(insertion); refusal != PageRefusal::None)
            return refusal;
    }
    if (!WriteContainers())
        return PageRefusal::Mapping;
    // Private data of the application that made the page would still hold the old words.
    m_qpdfPage.removeKey("/PieceInfo");
    return PageRefusal::None;
}

}  // namespace

std::optional<bool> SansSerifByName(const QString& baseName)
{
    QString name = baseName.toLower();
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
    return std::nullopt;
}

bool IsSansSerif(FPDF_FONT font)
{
    if (const std::optional<bool> sans = SansSerifByName(QString::fromLatin1(pdfium::BaseFontName(font))))
        return *sans;
    constexpr int kSerif = 1 << 1;
    constexpr int kSymbolic = 1 << 2;
    constexpr int kNonsymbolic = 1 << 5;
    const int flags = FPDFFont_GetFlags(font);
    return flags >= 0 && (flags & kNonsymbolic) && !(flags & (kSerif | kSymbolic));
}

PageEditResult EditPageContent(QPDF& qpdf, QPDFObjectHandle qpdfPage, FPDF_PAGE page,
                               const std::vector<SourceLine>& lines, const PageEdits& edits,
                               const FallbackFont& fallback, FontCodes& codes)
{
    PageEditResult result;
    // qpdf reports damage by exceptions; none leaves the page's edit.
    try {
        PageEditor editor(qpdf, qpdfPage, page, lines, fallback, codes);
        result.refusal = editor.Edit(edits);
        result.changed = editor.Changed();
        result.added = editor.Added();
        result.removedChars = editor.RemovedChars();
        result.newTextAt = editor.NewTextAt();
        result.kept = editor.Kept();
    } catch (const std::exception&) {
        result.refusal = PageRefusal::Mapping;
    }
    return result;
}
