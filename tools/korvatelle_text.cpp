// korvatelle-text: the reading and writing of the editor, without the window.
//   korvatelle-text extract FILE.pdf   the text the editor shows after opening FILE.pdf
//   korvatelle-text info FILE.pdf      state=text|split|image pages=N source=attachment|extraction
//   korvatelle-text ocr FILE.pdf       the text character recognition reads from the page images
//   korvatelle-text write [--a4] [--dpi N] IN.txt OUT.pdf
//                                      writes the UTF-8 text of IN.txt as the save commands do
#include "document/cleantext.h"
#include "document/pdfreader.h"
#include "ocr/documentrecognizer.h"
#include "ocr/tessdata.h"
#include "pdfium/library.h"
#include "pdfium/scoped.h"
#include "pdfium/strings.h"
#include "writer/writetextpdf.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

const char kUsage[] =
    "usage: korvatelle-text extract FILE.pdf\n"
    "       korvatelle-text info FILE.pdf\n"
    "       korvatelle-text ocr FILE.pdf\n"
    "       korvatelle-text write [--a4] [--dpi N] IN.txt OUT.pdf\n";

constexpr int kDefaultDpi = 96;

void PrintError(const QString& message)
{
    std::fputs((message + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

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

void PrintText(QString text)
{
    text = NormalizeLineBreaks(text);
    CleanText(text);
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
}

int Extract(const QString& path)
{
    OpenedPdf opened;
    if (!Open(path, opened))
        return 1;
    if (opened.kind != DocumentKind::ImageOnly)
        PrintText(opened.content.text);
    return 0;
}

int Recognize(const QString& path)
{
    ScopedPdfDocument document(FPDF_LoadDocument(pdfium::ToPath(path).constData(), nullptr));
    if (!document) {
        PrintError(QStringLiteral("PDFを開けませんでした。"));
        return 1;
    }
    DocumentRecognizer recognizer(document.get());
    if (!recognizer.Start(FindTessdataFolder()) || recognizer.Run() != DocumentRecognizer::Status::Finished) {
        PrintError(QStringLiteral("文字認識のデータが見つかりません。"));
        return 1;
    }
    QList<int> pageStarts;
    PrintText(recognizer.Text(pageStarts));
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

// args: the words after "write". Returns 2 for a usage error.
int Write(const QStringList& args)
{
    bool a4 = false;
    int dpi = kDefaultDpi;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--a4")) {
            a4 = true;
        } else if (args.at(i) == QLatin1String("--dpi") && i + 1 < args.size()) {
            bool ok = false;
            dpi = args.at(++i).toInt(&ok);
            if (!ok || dpi < 1)
                return 2;
        } else {
            files.append(args.at(i));
        }
    }
    if (files.size() != 2)
        return 2;

    QFile input(files.at(0));
    if (!input.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("テキストファイルを開けませんでした。"));
        return 1;
    }
    QByteArray bytes = input.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))  // a byte order mark marks the encoding, not the text
        bytes.remove(0, 3);
    const WriterFont font = MinchoFont();
    const WriteResult result = WriteTextPdf(QString::fromUtf8(bytes), files.at(1), a4, dpi, font);
    if (result == WriteResult::Written)
        return 0;
    const QString fontMessage = FontFailureMessage(result, font);
    if (!fontMessage.isEmpty())
        PrintError(fontMessage);
    PrintError(a4 ? QStringLiteral("A4形式のPDF保存に失敗しました。") : QStringLiteral("PDF保存に失敗しました。"));
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    PdfiumLibrary library;
    if (args.size() >= 2 && args.at(1) == QLatin1String("write")) {
        const int status = Write(args.mid(2));
        if (status == 2)
            std::fputs(kUsage, stderr);
        return status;
    }
    if (args.size() != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (args.at(1) == QLatin1String("extract"))
        return Extract(args.at(2));
    if (args.at(1) == QLatin1String("info"))
        return Info(args.at(2));
    if (args.at(1) == QLatin1String("ocr"))
        return Recognize(args.at(2));
    std::fputs(kUsage, stderr);
    return 2;
}
