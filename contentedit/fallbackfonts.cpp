/*
 * Supplies fonts for text by trying up to three faces and returning the first that has a glyph for
 * the whole text. A Face does its work at the first request: it reads the font, cuts it to the
 * given characters, lets PDFium build the PDF font objects and copies them into the target with
 * qpdf. The glyph function it returns points back into the Face, and the copied streams still
 * depend on the Face's buffers, so the FallbackFonts object must outlive both the use of its faces
 * and the writing of the target.
 */
#include "contentedit/fallbackfonts.h"

#include "pdfium/scoped.h"
#include "writer/fontsubset.h"
#include "writer/glyphcoverage.h"
#include "writer/pdfmemorywriter.h"

#include <QFile>
#include <QRegularExpression>

#include <exception>

class FallbackFonts::Face {
public:
    Face(QPDF& target, const Source& source, const QString& characters)
        : m_target(target), m_source(source), m_characters(characters)
    {
    }

    FallbackFace For(const QString& text)
    {
        // Every character but white space must have a glyph of the cut font (a cut of a font that
        // has none of the characters is no font at all).
        static const QRegularExpression space(QStringLiteral("\\s"));
        std::vector<std::uint32_t> codes;
        double width = 0.0;
        // Load comes first because Glyphs reads m_glyphs, which Load creates. The codes and width
        // found here are only a test and are dropped.
        if (!Load() || !Glyphs(QString(text).remove(space), codes, width))
            return {};
        // Unlike the test above, this function keeps white space, so it returns false for a space
        // that the cut font has no glyph for.
        return {m_font, m_verticalFont, [this](const QString& t, std::vector<std::uint32_t>& codes, double& width) {
                    return Glyphs(t, codes, width);
                }};
    }

private:
    bool Load()
    {
        // A face is loaded once; after a failure m_font stays uninitialised and later calls return
        // false without another try.
        if (m_tried)
            return m_font.isInitialized();
        m_tried = true;
        QByteArray bytes = m_source.data;
        if (bytes.isEmpty() && !m_source.path.isEmpty()) {
            QFile file(m_source.path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        if (bytes.isEmpty())
            return false;
        QByteArray subset;
        // If the cut fails the whole font is used. The glyph map and PDFium must both read these
        // same bytes, as the codes written are glyph numbers in them.
        m_cut = SubsetFont(bytes, m_characters, subset) ? subset : bytes;
        m_glyphs = std::make_unique<GlyphMap>(m_cut);
        return Import();
    }

    // PDFium makes the font's objects (descendant, widths, the map back to Unicode, the embedded
    // file) in a document of its own; qpdf copies them into the one being written.
    bool Import()
    {
        PdfMemoryWriter writer;
        {
            ScopedPdfDocument document(FPDF_CreateNewDocument());
            if (!document)
                return false;
            // The last argument asks for a composite font, whose codes take two bytes.
            ScopedPdfFont font(FPDFText_LoadFont(document.get(), reinterpret_cast<const uint8_t*>(m_cut.constData()),
                                                 uint32_t(m_cut.size()), FPDF_FONT_TRUETYPE, 1));
            ScopedPdfPage page(font ? FPDFPage_New(document.get(), 0, 100, 100) : nullptr);
            ScopedPdfPageObject object(page ? FPDFPageObj_CreateTextObj(document.get(), font.get(), 10) : nullptr);
            // One glyph is shown only so that the generated page lists the font in its /Resources,
            // where it is looked up below.
            const uint32_t code = 1;
            if (!object || !FPDFText_SetCharcodes(object.get(), &code, 1))
                return false;
            // Once inserted, the object belongs to the page, hence the release.
            FPDFPage_InsertObject(page.get(), object.release());
            if (!FPDFPage_GenerateContent(page.get()) || !FPDF_SaveAsCopy(document.get(), &writer, FPDF_NO_INCREMENTAL))
                return false;
        }
        try {
            m_scratch = std::make_unique<QPDF>();
            m_scratch->setSuppressWarnings(true);
            // processMemoryFile reads from the buffer without copying it, so the bytes go into a
            // member first.
            m_bytes = writer.bytes.toStdString();
            m_scratch->processMemoryFile("fallback font", m_bytes.data(), m_bytes.size());
            QPDFObjectHandle page = m_scratch->getAllPages().at(0);
            QPDFObjectHandle fonts = page.getKey("/Resources").getKey("/Font");
            if (!fonts.isDictionary() || fonts.getKeys().empty())
                return false;
            QPDFObjectHandle font = fonts.getKey(*fonts.getKeys().begin());
            m_font = m_target.copyForeignObject(font);
            // The copy differs only in its /Encoding and shares the descendant font and the
            // embedded file, so the same codes serve both directions.
            QPDFObjectHandle vertical = m_font.shallowCopy();
            vertical.replaceKey("/Encoding", QPDFObjectHandle::newName("/Identity-V"));
            m_verticalFont = m_target.makeIndirectObject(vertical);
            return true;
        } catch (const std::exception&) {
            // m_font may already be set when a later step throws; left so, the next Load would
            // report success without a vertical font.
            m_font = QPDFObjectHandle();
            return false;
        }
    }

    bool Glyphs(const QString& text, std::vector<std::uint32_t>& codes, double& width) const
    {
        codes.clear();
        width = 0.0;
        for (const char32_t c : text.toUcs4()) {
            // Glyph 0 is the font's missing-glyph shape, so it counts as not found; codes and
            // width are then only partly filled.
            const quint32 glyph = m_glyphs->Glyph(c);
            if (glyph == 0)
                return false;
            codes.push_back(glyph);
            width += m_glyphs->Advance(glyph);
        }
        return true;
    }

    QPDF& m_target;
    Source m_source;
    QString m_characters;
    bool m_tried = false;
    QByteArray m_cut;  // the bytes the glyph map reads
    std::unique_ptr<GlyphMap> m_glyphs;
    // The copied font's streams are read from the scratch document when the target is written.
    std::string m_bytes;
    // Declared after m_bytes, so it is destroyed before the buffer it reads.
    std::unique_ptr<QPDF> m_scratch;
    QPDFObjectHandle m_font;
    QPDFObjectHandle m_verticalFont;
};

FallbackFonts::FallbackFonts(QPDF& target, const QString& characters, Source serif, Source sans, Source rare)
    : m_serif(std::make_unique<Face>(target, serif, characters)),
      m_sans(std::make_unique<Face>(target, sans, characters)),
      m_rare(std::make_unique<Face>(target, rare, characters))
{
}

FallbackFonts::~FallbackFonts() = default;

FallbackFace FallbackFonts::For(bool sans, const QString& text)
{
    FallbackFace face = sans ? m_sans->For(text) : FallbackFace{};
    if (!face.font.isInitialized())
        face = m_serif->For(text);
    if (!face.font.isInitialized())
        face = m_rare->For(text);
    // Still uninitialised when no single face has the whole text; text is never divided between
    // faces.
    return face;
}
