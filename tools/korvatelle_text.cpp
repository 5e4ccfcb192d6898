// korvatelle-text: the reading and writing of the editor, without the window.
//   korvatelle-text extract [--columns|--vertical] [--no-guard] FILE.pdf
//                      the text the editor shows after opening FILE.pdf; --columns (or
//                      --vertical) reads pages set in columns, vertical or horizontal, in
//                      reading order
//   korvatelle-text info [--columns|--vertical] [--no-guard] FILE.pdf
//                      state=text|split|image pages=N source=attachment|extraction
//   korvatelle-text ocr [--no-guard] FILE.pdf
//                      the text character recognition reads from the page images
//   korvatelle-text write [--a4] [--dpi N] IN.txt OUT.pdf
//                      writes the UTF-8 text of IN.txt as the save commands do; N is 72 to 600
//   korvatelle-text patch [--no-guard] ORIGINAL.pdf EDITED.txt OUT.pdf
//                      writes ORIGINAL.pdf with its text changed to the UTF-8 text of EDITED.txt
//                      in place, keeping its layout
//   korvatelle-text --help | --version
// "-" names standard input for FILE.pdf and IN.txt, and standard output for OUT.pdf.
// The PDF is read in a guarded process, as the window reads it; --no-guard reads it in this
// process instead, for measuring what the guard costs.
#include "document/editortext.h"
#include "document/filename.h"
#include "document/guardedreader.h"
#include "document/layoutsaveworker.h"
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "document/readerworker.h"
#include "document/standardinput.h"
#include "document/writeall.h"
#include "ocr/documentrecognizer.h"
#include "ocr/tessdata.h"
#include "pdfium/library.h"
#include "pdfium/scoped.h"
#include "res/strings.h"
#include "writer/layoutsave.h"
#include "writer/replacefile.h"
#include "writer/textmeasure.h"
#include "writer/writetextpdf.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace {

const char kUsage[] =
    "usage: korvatelle-text extract [--columns|--vertical] [--no-guard] FILE.pdf\n"
    "       korvatelle-text info [--columns|--vertical] [--no-guard] FILE.pdf\n"
    "       korvatelle-text ocr [--no-guard] FILE.pdf\n"
    "       korvatelle-text write [--a4] [--dpi N] IN.txt OUT.pdf\n"
    "       korvatelle-text patch [--no-guard] ORIGINAL.pdf EDITED.txt OUT.pdf\n"
    "       korvatelle-text --help | --version\n"
    "A file named - is standard input, or standard output for OUT.pdf.\n";

// From a 75 % to a 625 % display scale; beyond that the measuring fonts grow absurd.
constexpr int kMinDpi = 72;
constexpr int kMaxDpi = 600;

void PrintError(const QString& message)
{
    std::fputs((message + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

const QString kStandardStream = QStringLiteral("-");

bool OpenInput(const QString& name, PdfFile& file)
{
    return name == kStandardStream ? file.Adopt(CopyStandardInput()) : file.Open(name);
}

struct ReadFlags {
    bool guarded = true;
    ReadOptions options;
};

// file stays open for a document over it; reading is what the guarded process read.
bool Open(const QString& path, const ReadFlags& flags, PdfFile& file, PdfReading& reading)
{
    bool read = OpenInput(path, file);
    if (read && flags.guarded) {
        GuardedReader reader;
        read = reader.Start(file.Descriptor(), flags.options, GuardedReader::DefaultLimits())
            && reader.WaitForFinished() == GuardedReader::Outcome::Read;
        if (read)
            reading = reader.TakeReading();
    } else if (read) {
        ScopedPdfDocument document = file.LoadDocument();
        read = document != nullptr;
        if (read)
            reading = ReadPdf(document.get(), flags.options);
    }
    if (!read)
        PrintError(kOpenFailedText.toString());
    return read;
}

bool Open(const QString& path, const ReadFlags& flags, PdfReading& reading)
{
    PdfFile file;
    return Open(path, flags, file, reading);
}

void PrintText(const QString& text)
{
    const QByteArray utf8 = EditorText(text).toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
}

int Extract(const QString& path, const ReadFlags& flags)
{
    PdfReading opened;
    if (!Open(path, flags, opened))
        return 1;
    if (opened.kind != DocumentKind::ImageOnly)
        PrintText(opened.content.text);
    return 0;
}

// As the window does: the PDF is read in the guarded process first, then loaded here only for its
// page images.
int Recognize(const QString& path, const ReadFlags& flags)
{
    PdfFile file;
    PdfReading reading;
    if (!Open(path, flags, file, reading))
        return 1;
    ScopedPdfDocument document = file.LoadDocument();
    if (!document) {
        PrintError(kOpenFailedText.toString());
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

int Info(const QString& path, const ReadFlags& flags)
{
    PdfReading opened;
    if (!Open(path, flags, opened))
        return 1;
    const char* state = opened.kind == DocumentKind::Text ? "text" : opened.kind == DocumentKind::Split ? "split" : "image";
    // Where the page view is on screen, its page message sets the title's count to the PDF's.
    const int pages = opened.kind == DocumentKind::Text ? opened.content.pageCount : opened.pdfPageCount;
    std::printf("state=%s pages=%d source=%s\n", state, pages,
                opened.content.fromAttachment ? "attachment" : "extraction");
    return 0;
}

// The UTF-8 text of a file, without a byte order mark; false when it cannot be read.
bool ReadTextFile(const QString& path, QString& text)
{
    QFile input;
    PdfFile descriptor;  // any readable file: it only holds the descriptor
    if (!OpenInput(path, descriptor) || !input.open(descriptor.Descriptor(), QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("テキストファイルを開けませんでした。"));
        return false;
    }
    QByteArray bytes = input.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))  // a byte order mark marks the encoding, not the text
        bytes.remove(0, 3);
    text = QString::fromUtf8(bytes);
    return true;
}

// args: [--no-guard] ORIGINAL.pdf EDITED.txt OUT.pdf. Returns 2 for a usage error.
int Patch(QStringList args)
{
    const bool guarded = !args.removeOne(QStringLiteral("--no-guard"));
    if (args.size() != 3)
        return 2;
    QString edited;
    if (!ReadTextFile(args.at(1), edited))
        return 1;
    PdfFile file;  // declared before the document that reads it
    if (!file.Open(args.at(0))) {
        PrintError(kOpenFailedText.toString());
        return 1;
    }
    LayoutSaveResult result;
    QByteArray pdf;
    if (guarded) {
        LayoutSaveRequest request;
        request.pdfDescriptor = file.Descriptor();
        request.editedText = edited;
        request.fallbackFontPath = MinchoFont().path;
        request.sansFallbackFontPath = GothicFont().path;
        result = RunLayoutSave(request, pdf);
    } else if (ScopedPdfDocument document = file.LoadDocument()) {
        LayoutSaveOptions options;
        options.reopen = [&file] { return file.LoadDocument(); };
        options.original = file.ReadAll();
        result = BuildLayoutPdf(document.get(), edited, pdf, options);
    }
    if (result.status == LayoutSaveStatus::Saved) {
        const bool written = args.at(2) == kStandardStream ? WriteAll(STDOUT_FILENO, pdf)
                                                            : ReplaceFileContents(args.at(2), pdf);
        if (!written)
            result.status = LayoutSaveStatus::Failed;
    }
    if (result.status == LayoutSaveStatus::Saved)
        return 0;
    PrintError(LayoutSaveMessage(result));
    return 1;
}

WriteResult WriteToStandardOutput(const QString& text, bool a4, int dpi, const WriterFont& font)
{
    QByteArray pdf;
    const WriteResult result = BuildTextPdf(text, a4, dpi, font, pdf);
    if (result == WriteResult::Written && !WriteAll(STDOUT_FILENO, pdf))
        return WriteResult::Failed;
    return result;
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
            if (!ok || dpi < kMinDpi || dpi > kMaxDpi)
                return 2;
        } else {
            files.append(args.at(i));
        }
    }
    if (files.size() != 2)
        return 2;

    QString text;
    if (!ReadTextFile(files.at(0), text))
        return 1;
    const WriterFont font = MinchoFont();
    const WriteResult result = files.at(1) == kStandardStream ? WriteToStandardOutput(text, a4, dpi, font)
                                                              : WriteTextPdf(text, files.at(1), a4, dpi, font);
    if (result == WriteResult::Written)
        return 0;
    const QString fontMessage = FontFailureMessage(result, font);
    if (!fontMessage.isEmpty())
        PrintError(fontMessage);
    PrintError((a4 ? kA4SaveFailedText : kSaveFailedText).toString());
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (IsReaderWorker(argc, argv))
        return ReaderWorkerMain(argc, argv);
    QCoreApplication application(argc, argv);
    // File names are taken as the bytes the system gave, whatever their encoding.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(DecodeFileName(QByteArray(argv[i])));
    // Asked for, help goes to standard output and is no error.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.contains(QLatin1String("--version"))) {
        std::puts("korvatelle-text " KORVATELLE_VERSION);
        return 0;
    }
    PdfiumLibrary library;
    if (args.size() >= 2 && (args.at(1) == QLatin1String("write") || args.at(1) == QLatin1String("patch"))) {
        const int status = args.at(1) == QLatin1String("write") ? Write(args.mid(2)) : Patch(args.mid(2));
        if (status == 2)
            std::fputs(kUsage, stderr);
        return status;
    }
    ReadFlags flags;
    QStringList files;
    for (qsizetype i = 2; i < args.size(); ++i) {
        if ((args.at(i) == QLatin1String("--columns") || args.at(i) == QLatin1String("--vertical"))
            && args.at(1) != QLatin1String("ocr"))
            flags.options.verticalColumns = true;
        else if (args.at(i) == QLatin1String("--no-guard"))
            flags.guarded = false;
        else
            files.append(args.at(i));
    }
    if (files.size() != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (args.at(1) == QLatin1String("extract"))
        return Extract(files.first(), flags);
    if (args.at(1) == QLatin1String("info"))
        return Info(files.first(), flags);
    if (args.at(1) == QLatin1String("ocr"))
        return Recognize(files.first(), flags);
    std::fputs(kUsage, stderr);
    return 2;
}
