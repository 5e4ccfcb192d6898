#include "writer/fontcodes.h"

#include "pdfium/scoped.h"
#include "pdfium/strings.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Probes stand apart, so that the text page takes none for a doubled character of another.
constexpr double kProbeStep = 40.0;

// What a probe reads as, without the space or line break the text page puts after it.
QString ObjectText(FPDF_PAGEOBJECT object, FPDF_TEXTPAGE textPage)
{
    FPDF_WCHAR buffer[64] = {};
    const unsigned long bytes = FPDFTextObj_GetText(object, textPage, buffer, sizeof buffer);
    if (bytes < 4 || bytes > sizeof buffer)
        return {};
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), qsizetype(bytes / 2) - 1);
    while (text.size() > 1 && text.back().isSpace())
        text.chop(1);
    return text;
}

}  // namespace

// Reads what each sequence of codes gives in font, with each probe put on the page only for as
// long as its text page is read. Empty for a sequence that gives nothing.
std::vector<QString> FontCodes::Read(FPDF_PAGE page, FPDF_FONT font,
                                     const std::vector<std::vector<std::uint32_t>>& sequences)
{
    std::vector<FPDF_PAGEOBJECT> probes;
    for (std::size_t k = 0; k < sequences.size(); ++k) {
        ScopedPdfPageObject probe(FPDFPageObj_CreateTextObj(m_document, font, 10.0f));
        const FS_MATRIX at{1, 0, 0, 1, float(kProbeStep * double(k % 16)), float(kProbeStep * double(k / 16))};
        if (probe && FPDFText_SetCharcodes(probe.get(), sequences[k].data(), sequences[k].size())
            && FPDFPageObj_SetMatrix(probe.get(), &at)) {
            FPDFPage_InsertObject(page, probe.get());
            probes.push_back(probe.release());
        } else {
            probes.push_back(nullptr);
        }
    }
    std::vector<QString> texts(sequences.size());
    if (ScopedPdfTextPage textPage(FPDFText_LoadPage(page)); textPage) {
        for (std::size_t k = 0; k < probes.size(); ++k) {
            if (probes[k])
                texts[k] = ObjectText(probes[k], textPage.get());
        }
    }
    for (const FPDF_PAGEOBJECT probe : probes) {
        if (probe && FPDFPage_RemoveObject(page, probe))
            FPDFPageObj_Destroy(probe);
    }
    return texts;
}

FontCodes::Book FontCodes::Learn(FPDF_PAGE page, FPDF_FONT font)
{
    std::vector<std::vector<std::uint32_t>> single;
    for (std::uint32_t code = 1; code < 256; ++code)
        single.push_back({code});
    const std::vector<QString> texts = Read(page, font, single);
    Book book{pdfium::BaseFontName(font), {}};
    std::optional<std::uint32_t> visible;
    std::vector<std::uint32_t> silent;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::uint32_t code = single[k].front();
        if (texts[k].isEmpty()) {
            silent.push_back(code);
            continue;
        }
        book.codes[texts[k]].push_back(code);
        if (!visible && texts[k].size() == 1 && texts[k].front().isLetter())
            visible = code;
    }
    // A space alone gives no character: it is found between two letters.
    if (visible) {
        std::vector<std::vector<std::uint32_t>> between;
        for (const std::uint32_t code : silent)
            between.push_back({*visible, code, *visible});
        const std::vector<QString> spaced = Read(page, font, between);
        for (std::size_t k = 0; k < spaced.size(); ++k) {
            if (spaced[k].size() == 3 && spaced[k].at(1) == u' ' && spaced[k].at(0) == spaced[k].at(2))
                book.codes[QStringLiteral(" ")].push_back(between[k][1]);
        }
    }
    return book;
}

std::optional<std::uint32_t> FontCodes::CodeOf(FPDF_PAGE page, FPDF_FONT font, const QString& text)
{
    auto found = m_books.find(font);
    if (found == m_books.end() || found->second.font != pdfium::BaseFontName(font))
        found = m_books.insert_or_assign(font, Learn(page, font)).first;
    const auto entry = found->second.codes.find(text);
    if (entry == found->second.codes.end())
        return std::nullopt;
    const std::vector<std::uint32_t>& codes = entry->second;
    if (codes.size() == 1)
        return codes.front();
    constexpr std::uint32_t kSpace = 32;
    if (text == u" " && std::find(codes.begin(), codes.end(), kSpace) != codes.end())
        return kSpace;
    return std::nullopt;
}
