#include "contentedit/structuretext.h"

#include "pdfium/scoped.h"

#include <qpdf/QPDFNumberTreeObjectHelper.hh>

#include <algorithm>
#include <exception>
#include <functional>

namespace {

// Structure trees nest this deep at most here; deeper ones are taken to loop.
constexpr int kMaxDepth = 64;

bool IsLineBreak(char32_t c)
{
    return c == u'\r' || c == u'\n';
}

// Scripts that set words without spaces between them join across a line break with none.
bool JoinsWithoutSpace(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Thai:
        return true;
    default:
        return c >= 0x3000 && c < 0x3040;  // ideographic punctuation
    }
}

// What joins text to next across a break of the reading: a space between words of scripts that
// space them, nothing otherwise.
QString Joint(const QString& text, const QString& next)
{
    if (text.isEmpty() || next.isEmpty() || text.back().isSpace() || next.front().isSpace())
        return {};
    const char32_t before = text.toUcs4().back();
    const char32_t after = next.toUcs4().front();
    return JoinsWithoutSpace(before) || JoinsWithoutSpace(after) ? QString() : QStringLiteral(" ");
}

// The /MCID of each object the page draws; the objects inside a form take the form's.
void MarkObjects(FPDF_PAGEOBJECT object, int mcid, std::map<FPDF_PAGEOBJECT, int>& marks)
{
    marks[object] = mcid;
    if (FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_FORM)
        return;
    const int count = FPDFFormObj_CountObjects(object);
    for (int i = 0; i < count; ++i)
        MarkObjects(FPDFFormObj_GetObject(object, unsigned(i)), mcid, marks);
}

}  // namespace

MarkedPage ReadMarkedPage(FPDF_PAGE page, const PageEditResult& edit)
{
    MarkedPage result;
    std::map<FPDF_PAGEOBJECT, int> marks;
    const int objects = FPDFPage_CountObjects(page);
    for (int i = 0; i < objects; ++i) {
        FPDF_PAGEOBJECT object = FPDFPage_GetObject(page, i);
        MarkObjects(object, FPDFPageObj_GetMarkedContentID(object), marks);
    }
    ScopedPdfTextPage textPage(FPDFText_LoadPage(page));
    if (!textPage)
        return result;
    const std::set<int> removed(edit.removedChars.begin(), edit.removedChars.end());
    const std::map<int, QString> added(edit.newTextAt.begin(), edit.newTextAt.end());
    int lastBreak = -1;
    auto append = [&](int mcid, int at, const QString& text) {
        MarkedPiece& piece = result.pieces[mcid];
        if (piece.last >= 0 && lastBreak > piece.last)
            piece.text += Joint(piece.text, text);
        piece.text += text;
        if (piece.first < 0)
            piece.first = at;
        piece.last = at;
    };
    const int count = std::max(FPDFText_CountChars(textPage.get()), 0);
    for (int j = 0; j < count; ++j) {
        const char32_t c = char32_t(FPDFText_GetUnicode(textPage.get(), j));
        result.chars.push_back(c);
        const auto mark = marks.find(FPDFText_GetTextObject(textPage.get(), j));
        const int mcid = mark != marks.end() ? mark->second : -1;
        if (const auto text = added.find(j); text != added.end()) {
            result.changed.insert(mcid);
            if (mcid >= 0)
                append(mcid, j, text->second);
        }
        if (removed.count(j)) {
            result.changed.insert(mcid);
            continue;
        }
        if (IsLineBreak(c))
            lastBreak = j;
        else if (mcid >= 0)
            append(mcid, j, QString::fromUcs4(&c, 1));
    }
    result.changed.erase(-1);
    return result;
}

StructureTexts::StructureTexts(QPDF& qpdf, FPDF_DOCUMENT document) : m_qpdf(qpdf), m_document(document)
{
    m_root = qpdf.getRoot().getKey("/StructTreeRoot");
}

void StructureTexts::Note(QPDFObjectHandle qpdfPage, FPDF_PAGE page, const PageEditResult& edit)
{
    // Untagged documents and pages pay nothing.
    QPDFObjectHandle parents = qpdfPage.getKey("/StructParents");
    if (!m_root.isDictionary() || !parents.isInteger())
        return;
    m_pages[qpdfPage.getObjGen()] = ReadMarkedPage(page, edit);
    m_edited[qpdfPage.getObjGen()] = parents.getIntValueAsInt();
}

const MarkedPage* StructureTexts::PageOf(QPDFObjectHandle page)
{
    if (!page.isDictionary())
        return nullptr;
    if (const auto found = m_pages.find(page.getObjGen()); found != m_pages.end())
        return &found->second;
    if (m_indexOf.empty()) {
        int index = 0;
        for (const QPDFObjectHandle& each : m_qpdf.getAllPages())
            m_indexOf.emplace(each.getObjGen(), index++);
    }
    const auto index = m_indexOf.find(page.getObjGen());
    if (index == m_indexOf.end())
        return nullptr;
    ScopedPdfPage loaded(FPDF_LoadPage(m_document, index->second));
    if (!loaded)
        return nullptr;
    return &(m_pages[page.getObjGen()] = ReadMarkedPage(loaded.get()));
}

void StructureTexts::Append(QPDFObjectHandle page, int mcid, QString& text)
{
    const MarkedPage* marked = PageOf(page);
    const auto piece = marked ? marked->pieces.find(mcid) : std::map<int, MarkedPiece>::const_iterator();
    if (!marked || piece == marked->pieces.end() || piece->second.text.isEmpty())
        return;
    // Pieces a line or a page apart are joined as the reading joins them.
    bool apart = page.getObjGen() != m_lastPage || piece->second.first < m_last;
    for (int j = m_last + 1; !apart && j < piece->second.first; ++j)
        apart = QChar::isSpace(marked->chars[std::size_t(j)]);
    if (apart)
        text += Joint(text, piece->second.text);
    text += piece->second.text;
    m_lastPage = page.getObjGen();
    m_last = piece->second.last;
}

// The text of an element's kids: marked content by its /MCID on page (or the page a reference
// names), kid elements in turn; object references draw no text.
void StructureTexts::Collect(QPDFObjectHandle kid, QPDFObjectHandle page, QString& text, std::set<QPDFObjGen>& seen,
                             int depth)
{
    if (depth > kMaxDepth || (kid.isIndirect() && !seen.insert(kid.getObjGen()).second))
        return;
    if (kid.isInteger()) {
        Append(page, kid.getIntValueAsInt(), text);
    } else if (kid.isArray()) {
        for (QPDFObjectHandle item : kid.aitems())
            Collect(item, page, text, seen, depth + 1);
    } else if (kid.isDictionary()) {
        QPDFObjectHandle own = kid.getKey("/Pg");
        if (own.isDictionary())
            page = own;
        if (kid.getKey("/MCID").isInteger()) {
            // Marked content in a form's stream is not the page's.
            if (!kid.hasKey("/Stm"))
                Append(page, kid.getKey("/MCID").getIntValueAsInt(), text);
        } else if (!kid.getKey("/Type").isNameAndEquals("/OBJR")) {
            Collect(kid.getKey("/K"), page, text, seen, depth + 1);
        }
    }
}

void StructureTexts::Write()
{
    if (m_edited.empty())
        return;
    // qpdf reports damage by exceptions: a broken tree leaves its elements as they were.
    try {
        QPDFNumberTreeObjectHelper parentTree(m_root.getKey("/ParentTree"), m_qpdf, false);
        // The elements over changed marked content, and those above them, that give texts.
        std::map<QPDFObjGen, QPDFObjectHandle> elements;
        for (const auto& [page, structParents] : m_edited) {
            QPDFObjectHandle parents;
            if (!parentTree.findObject(structParents, parents) || !parents.isArray())
                continue;
            for (const int mcid : m_pages[page].changed) {
                if (mcid >= parents.getArrayNItems())
                    continue;
                QPDFObjectHandle element = parents.getArrayItem(mcid);
                for (int depth = 0; depth < kMaxDepth && element.isDictionary() && element.hasKey("/S"); ++depth) {
                    if (element.isIndirect() && (element.hasKey("/ActualText") || element.hasKey("/Alt")))
                        elements.emplace(element.getObjGen(), element);
                    element = element.getKey("/P");
                }
            }
        }
        for (auto& [id, element] : elements) {
            QString text;
            std::set<QPDFObjGen> seen{id};
            m_last = -1;
            m_lastPage = QPDFObjGen();
            Collect(element.getKey("/K"), element.getKey("/Pg"), text, seen, 0);
            const QPDFObjectHandle value = QPDFObjectHandle::newUnicodeString(text.toStdString());
            if (element.hasKey("/ActualText"))
                element.replaceKey("/ActualText", value);
            if (element.hasKey("/Alt"))
                element.replaceKey("/Alt", value);
        }
    } catch (const std::exception&) {
    }
}
