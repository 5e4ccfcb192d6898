// The page the image view benchmarks render: an A4 page set full of Japanese text, and the
// entry point they share (offscreen platform, PDFium initialised).
#pragma once

#include "pdfium/library.h"
#include "pdfium/scoped.h"
#include "tests/support/pdfbuilder.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QFile>

#include <benchmark/benchmark.h>

namespace bench {

// 41 lines of 12-point Mincho text, as the program writes its pages.
inline QByteArray JapaneseTextPage()
{
    const QString line = QStringLiteral("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い");
    PdfBuilder pdf;
    const int page = pdf.AddPage();
    for (int i = 0; i < 41; ++i)
        pdf.AddText(page, line, 56.7, 800.0 - i * 18.5, 12.0, true);
    return pdf.Bytes();
}

// A square page holding one image over most of it.
inline QByteArray SquareImagePage()
{
    PdfBuilder pdf;
    pdf.AddImage(pdf.AddPage(600, 600), QRectF(50, 50, 500, 500));
    pdf.AddImage(pdf.AddPage(600, 600), QRectF(100, 100, 400, 400), Qt::darkGreen);
    return pdf.Bytes();
}

// A loaded document over bytes that it keeps alive.
struct LoadedPdf {
    explicit LoadedPdf(QByteArray data)
        : bytes(std::move(data)), document(FPDF_LoadMemDocument64(bytes.constData(), size_t(bytes.size()), nullptr))
    {
    }
    QByteArray bytes;
    ScopedPdfDocument document;
};

inline bool HaveFont()
{
    return QFile::exists(FixtureFontPath());
}

}  // namespace bench

// AppClass: QCoreApplication for the rendering alone, QApplication where widgets are measured.
#define KORVATELLE_BENCHMARK_MAIN(AppClass)                                  \
    int main(int argc, char** argv)                                          \
    {                                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                         \
        benchmark::Initialize(&argc, argv);                                  \
        AppClass application(argc, argv);                                    \
        PdfiumLibrary pdfium;                                                \
        benchmark::RunSpecifiedBenchmarks();                                 \
        benchmark::Shutdown();                                               \
        return 0;                                                            \
    }
