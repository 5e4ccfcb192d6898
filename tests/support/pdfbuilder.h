// Builds small PDF documents for tests and the sample file with PDFium's editing calls.
#pragma once

#include "pdfium/scoped.h"

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>

#include <vector>

class PdfBuilder {
public:
    static constexpr double kA4Width = 595.28;
    static constexpr double kA4Height = 841.89;

    PdfBuilder();
    ~PdfBuilder();

    // Returns the new page's index.
    int AddPage(double width = kA4Width, double height = kA4Height);

    // One text object with its first character's origin at (x, y). Latin text uses a standard
    // font; pass japanese to set it in the Mincho font file.
    void AddText(int page, const QString& text, double x, double y, double size = 12.0, bool japanese = false);

    // An image object of one colour covering rect (page units).
    void AddImage(int page, const QRectF& rect, QColor colour = QColor(40, 90, 160));

    // An image wrapped in depth levels of form XObjects.
    void AddNestedFormImage(int page, int depth);

    // A filled rectangle path: neither text nor image.
    void AddRectangle(int page, const QRectF& rect);

    void AddAttachment(const QString& name, const QByteArray& content);

    FPDF_DOCUMENT Document() const { return m_document.get(); }

    QByteArray Bytes();
    bool Save(const QString& path);

private:
    FPDF_FONT JapaneseFont();
    void Insert(int page, FPDF_PAGEOBJECT object);

    ScopedPdfDocument m_document;  // declared first: closed after its pages and font
    ScopedPdfFont m_japaneseFont;
    std::vector<ScopedPdfPage> m_pages;
    std::vector<ScopedPdfDocument> m_formSources;  // documents that nested forms were taken from
};

// The Mincho font file the tests set Japanese text in.
QString FixtureFontPath();
