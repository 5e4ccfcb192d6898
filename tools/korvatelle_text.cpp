// korvatelle-text: the reading and writing of the editor, without the window.
//   korvatelle-text extract FILE.pdf   the text the editor shows after opening FILE.pdf
//   korvatelle-text info FILE.pdf      state=text|split|image pages=N source=attachment|extraction
#include "document/cleantext.h"
#include "document/pdfreader.h"
#include "pdfium/library.h"
#include "pdfium/scoped.h"
#include "pdfium/strings.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

const char kUsage[] =
    "usage: korvatelle-text extract FILE.pdf\n"
    "       korvatelle-text info FILE.pdf\n";

struct OpenedPdf {
    DocumentKind kind = DocumentKind::Text;
    DocumentText content;
    int pdfPageCount = 0;
};

bool Open(const QString& path, OpenedPdf& opened)
{
    ScopedPdfDocument document(FPDF_LoadDocument(pdfium::ToPath(path).constData(), nullptr));
    if (!document) {
        std::fputs("PDFを開けませんでした。\n", stderr);
        return false;
    }
    opened.pdfPageCount = FPDF_GetPageCount(document.get());
    const bool hasImage = DocumentHasImage(document.get());
    opened.content = ReadDocumentText(document.get());
    opened.kind = ClassifyDocument(hasImage, opened.content.text);
    return true;
}

int Extract(const QString& path)
{
    OpenedPdf opened;
    if (!Open(path, opened))
        return 1;
    if (opened.kind == DocumentKind::ImageOnly)
        return 0;
    QString text = NormalizeLineBreaks(opened.content.text);
    CleanText(text);
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    return 0;
}

int Info(const QString& path)
{
    OpenedPdf opened;
    if (!Open(path, opened))
        return 1;
    const char* state = opened.kind == DocumentKind::Text ? "text" : opened.kind == DocumentKind::Split ? "split" : "image";
    // Where the page view is on screen, its page message sets the title's count to the PDF's.
    const int pages = opened.kind == DocumentKind::Text ? opened.content.pageCount : opened.pdfPageCount;
    std::printf("state=%s pages=%d source=%s\n", state, pages,
                opened.content.fromAttachment ? "attachment" : "extraction");
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    PdfiumLibrary library;
    if (args.at(1) == QLatin1String("extract"))
        return Extract(args.at(2));
    if (args.at(1) == QLatin1String("info"))
        return Info(args.at(2));
    std::fputs(kUsage, stderr);
    return 2;
}
