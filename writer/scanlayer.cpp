#include "writer/scanlayer.h"

#include "document/attachment.h"
#include "document/cleantext.h"
#include "document/extract.h"
#include "pdfium/scoped.h"
#include "pdfium/strings.h"
#include "writer/fontsubset.h"
#include "writer/fonttextmeasure.h"
#include "writer/linediff.h"
#include "writer/pdfmemorywriter.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr double kDescent = 0.12;        // of the font size, below the baseline in the Mincho face
constexpr double kDefaultPitch = 1.5;    // of a line's height, on a page that shows no pitch of its own
constexpr double kNewLinePoints = 12.0;  // the size of a line on a page that had none
constexpr double kMarginInches = 1.0;    // where such a line starts

// x' = a x + c y + e, y' = b x + d y + f, as PDF matrices read.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    QPointF Map(QPointF p) const { return {a * p.x() + c * p.y() + e, b * p.x() + d * p.y() + f}; }
    // This mapping followed by then.
    Affine Then(const Affine& then) const
    {
        return {then.a * a + then.c * b, then.b * a + then.d * b, then.a * c + then.c * d,
                then.b * c + then.d * d, then.a * e + then.c * f + then.e, then.b * e + then.d * f + then.f};
    }
};

// One line of a page's layer: the edited text and the recognised line it stands for.
struct LayerLine {
    QString text;
    int source = -1;  // the page's recognised line, or -1 for an inserted line
    bool changed = false;
};

struct PagePlan {
    QList<LayerLine> lines;
    QStringList expected;  // the page's edited lines
};

// The characters of text that are not white space.
qsizetype CountInk(const QString& text)
{
    qsizetype count = 0;
    for (const uint c : text.toUcs4())
        count += QChar::isSpace(c) ? 0 : 1;
    return count;
}

// For each word but the last, whether the line's text has it and the next one without white
// space between them.
std::vector<bool> JoinedToNext(const QString& text, const QList<ScanWord>& words)
{
    std::vector<bool> joined(std::size_t(words.size()), false);
    qsizetype from = 0;
    qsizetype previousEnd = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const qsizetype at = text.indexOf(words.at(i).text, from);
        if (at < 0)
            return std::vector<bool>(std::size_t(words.size()), false);
        if (i > 0)
            joined[std::size_t(i - 1)] = at == previousEnd;
        previousEnd = at + words.at(i).text.size();
        from = previousEnd;
    }
    return joined;
}

QStringList EditedLines(const QString& editedText)
{
    QString text = NormalizeLineBreaks(editedText);
    CleanText(text);
    return text.split(QStringLiteral("\r\n"));
}

// The edited lines shared out over the pages by aligning them with the recognised ones; the empty
// line between two pages' texts counts to the page before it.
std::vector<PagePlan> Plan(const QList<ScanPage>& layout, const QString& editedText)
{
    QStringList oldLines;
    std::vector<int> linePage;
    std::vector<int> lineLocal;  // -1 for the line between pages
    for (qsizetype p = 0; p < layout.size(); ++p) {
        for (qsizetype l = 0; l < layout.at(p).lines.size(); ++l) {
            oldLines.append(layout.at(p).lines.at(l).text);
            linePage.push_back(int(p));
            lineLocal.push_back(int(l));
        }
        if (p + 1 < layout.size()) {
            oldLines.append(QString());
            linePage.push_back(int(p));
            lineLocal.push_back(-1);
        }
    }
    const QStringList edited = EditedLines(editedText);
    std::vector<PagePlan> plans(std::size_t(layout.size()));
    if (plans.empty())
        return plans;
    for (const LineStep& step : AlignLines(oldLines, edited)) {
        if (step.kind == LineStep::Delete)
            continue;
        // An inserted line goes to the page of the line it follows; before the first, to the first.
        const std::size_t old = std::size_t(std::max(0, step.oldLine));
        const bool known = old < linePage.size();
        PagePlan& plan = plans[known ? std::size_t(linePage[old]) : 0];
        const QString& text = edited.at(step.newLine);
        // The line that stands for a page recognition could not read is no text of the page.
        if (step.kind == LineStep::Equal && known && lineLocal[old] >= 0
            && layout.at(linePage[old]).width <= 0 && text == oldLines.at(qsizetype(old)))
            continue;
        plan.expected.append(text);
        LayerLine line{text, -1, true};
        if (step.kind != LineStep::Insert && known && lineLocal[old] >= 0) {
            line.source = lineLocal[old];
            line.changed = text != oldLines.at(qsizetype(old));
        }
        plan.lines.append(line);
    }
    return plans;
}

// The font every line is set in, cut once to the characters of the whole text, with its advances.
struct LayerFont {
    QByteArray bytes;  // declared before the measure that reads them
    ScopedPdfFont font;
    std::unique_ptr<FontTextMeasure> measure;

    bool Load(FPDF_DOCUMENT document, const WriterFont& file, const QString& text);
    // The advance of text in ems.
    double Advance(const QString& text) const { return double(measure->Width(text)) / measure->PixelSize(); }
};

// Advances measured at 100 pixels a point: hinting rounds them to a hundredth of a point.
constexpr int kMeasureDpi = 7200;

bool LayerFont::Load(FPDF_DOCUMENT document, const WriterFont& file, const QString& text)
{
    QFile input(file.path);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    bytes = input.readAll();
    std::set<char32_t> seen;
    for (const char32_t c : text.toUcs4())
        seen.insert(c);
    QString characters;
    for (const char32_t c : seen)
        characters += QString::fromUcs4(&c, 1);
    QByteArray subset;
    if (SubsetFont(bytes, characters, subset))
        bytes = subset;
    measure = std::make_unique<FontTextMeasure>(bytes, kMeasureDpi);
    if (!measure->IsValid() || measure->PixelSize() <= 0)
        return false;
    font.reset(FPDFText_LoadFont(document, reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()),
                                 FPDF_FONT_TRUETYPE, 1));
    return font != nullptr;
}

// Sets the lines of one page: positions are worked out in the upright image the engine read, in
// pixels, and mapped onto the page as the file has it.
class PageLayer {
public:
    PageLayer(FPDF_DOCUMENT document, FPDF_PAGE page, const LayerFont& font, const ScanPage& scan);

    // False when a line would leave the page or a text object cannot be made.
    bool Set(const QList<LayerLine>& lines);
    bool Empty() const { return m_objects == 0; }

private:
    struct Unit {
        QString text;
        QRectF box;
        bool stretch;
    };
    QList<Unit> UnitsOf(const LayerLine& line, const ScanLine* source) const;
    QList<QRectF> NewBoxes(const QRectF& previous, const QRectF& next, const QStringList& texts) const;
    const ScanLine* SourceOf(const LayerLine& line) const;
    bool AddRun(const QString& text, const QRectF& box, bool stretch);
    bool AddColumn(const QString& text, const QRectF& box, double size);
    bool AddText(const QString& text, QPointF start, double sizePixels, double widthPixels);

    FPDF_DOCUMENT m_document;
    FPDF_PAGE m_page;
    const LayerFont& m_font;
    ScanPage m_scan;
    Affine m_toPage;      // upright image pixels to page space
    QSizeF m_upright;     // the upright image's size
    double m_pitch = 0;   // from one line to the next, pixels
    int m_objects = 0;
};

PageLayer::PageLayer(FPDF_DOCUMENT document, FPDF_PAGE page, const LayerFont& font, const ScanPage& scan)
    : m_document(document), m_page(page), m_font(font), m_scan(scan)
{
    // A page that was not read is laid out in points, as if it had been read at 72 dpi.
    if (m_scan.width <= 0 || m_scan.height <= 0 || m_scan.dpi <= 0) {
        m_scan.width = std::max(1, int(FPDF_GetPageWidth(page)));
        m_scan.height = std::max(1, int(FPDF_GetPageHeight(page)));
        m_scan.dpi = 72;
        m_scan.turn = 0;
    }
    const int w = m_scan.width;
    const int h = m_scan.height;
    // The image as the file shows it lies over the page as it is rendered; three corners give
    // the whole mapping, the page's own turn and its media box's origin included.
    QPointF corner[3];
    const QPoint device[3] = {{0, 0}, {w, 0}, {0, h}};
    for (int i = 0; i < 3; ++i) {
        double x = 0, y = 0;
        FPDF_DeviceToPage(page, 0, 0, w, h, 0, device[i].x(), device[i].y(), &x, &y);
        corner[i] = {x, y};
    }
    const Affine fileToPage{(corner[1].x() - corner[0].x()) / w, (corner[1].y() - corner[0].y()) / w,
                            (corner[2].x() - corner[0].x()) / h, (corner[2].y() - corner[0].y()) / h,
                            corner[0].x(), corner[0].y()};
    const bool sideways = m_scan.turn == 90 || m_scan.turn == 270;
    m_upright = sideways ? QSizeF(h, w) : QSizeF(w, h);
    const QPointF o = m_scan.ToFileImage({0, 0});
    const QPointF x = m_scan.ToFileImage({1, 0}) - o;
    const QPointF y = m_scan.ToFileImage({0, 1}) - o;
    m_toPage = Affine{x.x(), x.y(), y.x(), y.y(), o.x(), o.y()}.Then(fileToPage);

    // The usual step between the tops (or, in columns, the right edges) of consecutive lines.
    std::vector<double> steps;
    const ScanLine* previous = nullptr;
    for (const ScanLine& line : m_scan.lines) {
        if (line.box.isEmpty())
            continue;
        if (previous) {
            const double step = m_scan.vertical ? previous->box.right() - line.box.right()
                                                : line.box.top() - previous->box.top();
            if (step > 0)
                steps.push_back(step);
        }
        previous = &line;
    }
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
        m_pitch = steps[steps.size() / 2];
    }
}

QList<PageLayer::Unit> PageLayer::UnitsOf(const LayerLine& line, const ScanLine* source) const
{
    const QRectF lineBox(source->box);
    const QList<Unit> whole = {{line.text, lineBox, true}};
    // A text page reads the objects of one line in their order across the page: words of a line
    // that runs right to left there, as on a page scanned upside down, are set as one. Vertical
    // type stands on a grid, a character a cell down its column, where the engine's word boxes
    // come out squeezed: a column is set so too.
    if (line.changed || m_toPage.a < 0 || m_scan.vertical || source->words.isEmpty())
        return whole;
    QString words;
    for (const ScanWord& word : source->words)
        words += word.text;
    if (WithoutWhiteSpace(words) != WithoutWhiteSpace(line.text))
        return whole;
    // The words cover the line: each goes on its own box, across the line's height. The engine's
    // boxes of Japanese words can reach over their neighbours; each is cut where the next one
    // begins and starts after the one before, so that the words keep their order on the page.
    // Words the text joins without a space (Japanese) reach to the next one, so that viewers join
    // them too.
    const std::vector<bool> joined = JoinedToNext(line.text, source->words);
    QList<Unit> units;
    double reached = lineBox.left();
    for (qsizetype i = 0; i < source->words.size(); ++i) {
        const QRectF box(source->words.at(i).box);
        const double start = std::max(box.left(), reached);
        double end = box.right();
        if (i + 1 < source->words.size()) {
            const double next = source->words.at(i + 1).box.left();
            if (next > start)
                end = joined[std::size_t(i)] ? next : std::min(end, next);
        }
        if (end <= start)
            return whole;
        reached = end;
        units.append({source->words.at(i).text, QRectF(start, lineBox.top(), end - start, lineBox.height()), true});
    }
    return units;
}

// Where the inserted lines after previous go, one pitch apart, or closer where the next line
// stands nearer (next, empty when none follows); at the page's top left margin on a page that
// had no line.
QList<QRectF> PageLayer::NewBoxes(const QRectF& previous, const QRectF& next, const QStringList& texts) const
{
    QList<QRectF> boxes;
    const double count = double(texts.size());
    if (previous.isEmpty()) {
        const double margin = kMarginInches * m_scan.dpi;
        const double size = kNewLinePoints * m_scan.dpi / 72.0;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const double step = double(i) * size * kDefaultPitch;
            const double length = size * double(texts.at(i).size());
            boxes.append(m_scan.vertical ? QRectF(m_upright.width() - margin - size - step, margin, size, length)
                                         : QRectF(margin, margin + step, length, size));
        }
        return boxes;
    }
    const bool down = m_scan.vertical;
    const double thickness = down ? previous.width() : previous.height();
    const double pitch = m_pitch > 0 ? m_pitch : thickness * kDefaultPitch;
    // Where the next line comes sooner than the new lines' pitches would reach, they share the
    // room between the two lines instead, thinner where they must be.
    const double room = next.isEmpty() ? 0 : down ? previous.left() - next.right() : next.top() - previous.bottom();
    const bool squeezed = room > 0 && (down ? previous.right() - next.right() : next.top() - previous.top()) < (count + 1) * pitch;
    const double step = squeezed ? room / count : pitch;
    const double size = squeezed ? std::min(thickness, step) : thickness;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The start of the i-th new line's band: one pitch on from the line before, or its share
        // of the room.
        const double offset = squeezed ? double(i) * step + (step - size) / 2 : double(i + 1) * pitch;
        boxes.append(down ? QRectF(squeezed ? previous.left() - offset - size : previous.left() - offset,
                                   previous.top(), size, previous.height())
                          : QRectF(previous.left(), squeezed ? previous.bottom() + offset : previous.top() + offset,
                                   previous.width(), size));
    }
    return boxes;
}

const ScanLine* PageLayer::SourceOf(const LayerLine& line) const
{
    if (line.source < 0 || line.source >= m_scan.lines.size() || m_scan.lines.at(line.source).box.isEmpty())
        return nullptr;
    return &m_scan.lines.at(line.source);
}

bool PageLayer::Set(const QList<LayerLine>& lines)
{
    QRectF previous;
    for (qsizetype i = 0; i < lines.size();) {
        QList<Unit> units;
        if (const ScanLine* source = SourceOf(lines.at(i))) {
            units = UnitsOf(lines.at(i), source);
            previous = QRectF(source->box);
            ++i;
        } else {
            // The lines without a box up to the next one with a box share the room before it.
            QStringList texts;
            for (; i < lines.size() && !SourceOf(lines.at(i)); ++i) {
                if (!lines.at(i).text.trimmed().isEmpty())
                    texts.append(lines.at(i).text.trimmed());
            }
            const QRectF next = i < lines.size() ? QRectF(SourceOf(lines.at(i))->box) : QRectF();
            const QList<QRectF> boxes = NewBoxes(previous, next, texts);
            for (qsizetype k = 0; k < texts.size(); ++k)
                units.append({texts.at(k), boxes.at(k), false});
            if (!boxes.isEmpty())
                previous = boxes.back();
        }
        // Characters down a column share one size, the column's width or its share of the
        // length, so that a reading by columns finds them set alike.
        double columnSize = 0;
        if (m_scan.vertical && !units.isEmpty()) {
            QRectF column = units.first().box;
            QString text;
            for (const Unit& unit : units) {
                column |= unit.box;
                text += unit.text;
            }
            columnSize = std::min(column.width(), column.height() / double(std::max<qsizetype>(1, CountInk(text))));
        }
        for (const Unit& unit : units) {
            // Never text off the page.
            if (!QRectF(QPointF(0, 0), m_upright).adjusted(-1, -1, 1, 1).contains(unit.box))
                return false;
            if (unit.text.trimmed().isEmpty())
                continue;
            if (!(m_scan.vertical ? AddColumn(unit.text, unit.box, columnSize)
                                  : AddRun(unit.text, unit.box, unit.stretch)))
                return false;
        }
    }
    return true;
}

// A horizontal run on its box: the height gives the size, and the ink is stretched to the width.
bool PageLayer::AddRun(const QString& text, const QRectF& box, bool stretch)
{
    const double size = box.height() / (1.0 - kDescent);
    return AddText(text, {box.left(), box.bottom() - kDescent * size}, size, stretch ? box.width() : 0);
}

// A vertical run: one character a cell down the box, each centred in it at size.
bool PageLayer::AddColumn(const QString& text, const QRectF& box, double size)
{
    const QList<uint> characters = text.toUcs4();
    const qsizetype count = CountInk(text);
    if (count == 0)
        return true;
    const double cell = box.height() / double(count);
    qsizetype row = 0;
    for (const uint c : characters) {
        if (QChar::isSpace(c))
            continue;
        const char32_t code = c;
        const double top = box.top() + double(row++) * cell;
        if (!AddText(QString::fromUcs4(&code, 1), {box.center().x(), top + cell - (cell - size) / 2 - kDescent * size},
                     size, -1))
            return false;
    }
    return true;
}

// One invisible text object that starts at start on the baseline (pixels of the upright image),
// size pixels high, its advance stretched to widthPixels (0 keeps the font's, -1 keeps it and
// centres the text on start). Viewers select and report a word by its advance, so the advance is
// what covers the box.
bool PageLayer::AddText(const QString& text, QPointF start, double sizePixels, double widthPixels)
{
    const double pointsPerPixel = 72.0 / m_scan.dpi;
    const float size = float(sizePixels * pointsPerPixel);
    if (!(size > 0))
        return false;
    ScopedPdfPageObject object(FPDFPageObj_CreateTextObj(m_document, m_font.font.get(), size));
    if (!object)
        return false;
    const std::vector<FPDF_WCHAR> wide = pdfium::ToWide(text);
    if (!FPDFText_SetText(object.get(), wide.data())
        || !FPDFTextObj_SetTextRenderMode(object.get(), FPDF_TEXTRENDERMODE_INVISIBLE))
        return false;
    double advance = m_font.Advance(text) * sizePixels;
    if (!(advance > 0))
        advance = sizePixels * double(text.size());
    const double scale = widthPixels > 0 ? widthPixels / advance : 1.0;
    // Text space counts points from the origin; one point is dpi / 72 pixels of the upright image,
    // whose y runs down.
    const QPointF origin(widthPixels < 0 ? start.x() - advance / 2 : start.x(), start.y());
    const QPointF o = m_toPage.Map(origin);
    const QPointF across = m_toPage.Map(origin + QPointF(scale / pointsPerPixel, 0)) - o;
    const QPointF up = m_toPage.Map(origin + QPointF(0, -1.0 / pointsPerPixel)) - o;
    const FS_MATRIX matrix{float(across.x()), float(across.y()), float(up.x()), float(up.y()), float(o.x()),
                           float(o.y())};
    if (!FPDFPageObj_SetMatrix(object.get(), &matrix))
        return false;
    FPDFPage_InsertObject(m_page, object.release());
    ++m_objects;
    return true;
}

// The page's characters in the order its content sets them. The layer sets its lines in reading
// order, while on a page scanned on its side or upside down a rebuild into lines from the
// characters' positions would read them turned.
QString TextInContentOrder(FPDF_PAGE page)
{
    QString text;
    ScopedPdfTextPage textPage(FPDFText_LoadPage(page));
    if (!textPage)
        return text;
    const int count = FPDFText_CountChars(textPage.get());
    for (int i = 0; i < count; ++i) {
        if (FPDFText_IsGenerated(textPage.get(), i) != 1)
            AppendCodePoint(text, FPDFText_GetUnicode(textPage.get(), i));
    }
    return text;
}

bool PageReadsAs(FPDF_PAGE page, const QStringList& expected)
{
    QString text = TextInContentOrder(page);
    CleanText(text);
    return WithoutWhiteSpace(text) == WithoutWhiteSpace(expected.join(QString()));
}

// The saved bytes read again: every page must give its edited text by extraction.
bool CheckSaved(const QByteArray& pdf, const std::vector<PagePlan>& plans, QList<int>& refused)
{
    ScopedPdfDocument saved(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    if (!saved || FPDF_GetPageCount(saved.get()) != int(plans.size()))
        return false;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        ScopedPdfPage page(FPDF_LoadPage(saved.get(), int(i)));
        if (!page || !PageReadsAs(page.get(), plans[i].expected))
            refused.append(int(i) + 1);
    }
    return true;
}

}  // namespace

LayoutSaveResult BuildScanLayerPdf(FPDF_DOCUMENT document, const QList<ScanPage>& layout, const QString& editedText,
                                   QByteArray& pdf, const LayoutSaveOptions& options)
{
    LayoutSaveResult result;
    if (!MayRewrite(document, options, result))
        return result;
    const int pageCount = FPDF_GetPageCount(document);
    if (pageCount <= 0 || pageCount != layout.size())
        return result;

    const std::vector<PagePlan> plans = Plan(layout, editedText);
    LayerFont font;
    if (!font.Load(document, options.fallbackFont, editedText))
        return result;
    for (const PagePlan& plan : plans)
        result.changedPages += plan.lines.isEmpty() ? 0 : 1;
    int done = 0;
    for (int i = 0; i < pageCount; ++i) {
        const PagePlan& plan = plans[std::size_t(i)];
        if (plan.lines.isEmpty())
            continue;
        ScopedPdfPage page(FPDF_LoadPage(document, i));
        if (!page)
            return result;
        PageLayer layer(document, page.get(), font, layout.at(i));
        // A page whose lines cannot all be set is left as it was and named.
        if (!layer.Set(plan.lines) || (!layer.Empty() && !FPDFPage_GenerateContent(page.get())))
            result.refusedPages.append(i + 1);
        if (options.pageDone && !options.pageDone(++done, result.changedPages)) {
            result.status = LayoutSaveStatus::Cancelled;
            return result;
        }
    }
    if (!result.refusedPages.isEmpty()) {
        result.status = LayoutSaveStatus::Refused;
        return result;
    }
    if (!RemoveEditTextAttachments(document) || !WriteEditTextAttachment(document, editedText)
        || !WriteLayoutSaveMark(document))
        return result;
    PdfMemoryWriter writer;
    const bool encrypted = FPDF_GetSecurityHandlerRevision(document) >= 0;
    if (!FPDF_SaveAsCopy(document, &writer, encrypted ? FPDF_REMOVE_SECURITY : FPDF_NO_INCREMENTAL))
        return result;
    if (!CheckSaved(writer.bytes, plans, result.refusedPages))
        return result;
    if (!result.refusedPages.isEmpty()) {
        result.status = LayoutSaveStatus::Refused;
        return result;
    }
    pdf = std::move(writer.bytes);
    result.status = LayoutSaveStatus::Saved;
    return result;
}
