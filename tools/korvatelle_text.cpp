// korvatelle-text: the reading and writing of the editor, without the window.
//   korvatelle-text extract [--columns|--vertical] [--fields] [--no-guard] [--password-file PW] FILE.pdf
//                      the text the editor shows after opening FILE.pdf; --columns (or
//                      --vertical) reads pages set in columns, vertical or horizontal, in
//                      reading order; --fields reads form field values and notes too
//   korvatelle-text info [--columns|--vertical] [--fields] [--no-guard] [--password-file PW] FILE.pdf
//                      state=text|split|image pages=N source=attachment|extraction
//   korvatelle-text ocr [--no-guard] [--password-file PW] [--pdf OUT.pdf] FILE.pdf
//                      the text character recognition reads from the page images; --pdf also
//                      writes FILE.pdf with that text as an invisible layer over its pages
//   korvatelle-text write [--a4] [--dpi N] IN.txt OUT.pdf
//                      writes the UTF-8 text of IN.txt as the save commands do; N is 72 to 600
//   korvatelle-text patch [--columns] [--fields] [--no-guard] [--password-file PW] ORIGINAL.pdf EDITED.txt OUT.pdf
//                      writes ORIGINAL.pdf with its text changed to the UTF-8 text of EDITED.txt
//                      in place, keeping its layout
// PW is a file holding the PDF's open password (one line break at its end is not part of it).
//   korvatelle-text --help | --version
// "-" names standard input for FILE.pdf and IN.txt, and standard output for OUT.pdf.
// The PDF is read in a guarded process, as the window reads it; --no-guard reads it in this
// process instead, for measuring what the guard costs. A guarded process that the kernel cannot
// confine (no seccomp) reads nothing; --no-sandbox, with any command, lets it read unconfined.
#include "document/documentpassword.h"
#include "engine/drawingclient.h"
#include "document/editortext.h"
#include "document/filename.h"
#include "engine/guardedreader.h"
#include "engine/layoutsaveworker.h"
#include "document/openfailure.h"
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "engine/readerprocess.h"
#include "engine/enginemain.h"
#include "document/standardinput.h"
#include "engine/writeall.h"
#ifdef KORVATELLE_TEXT_OCR
#include "ocr/documentrecognizer.h"
#include "ocr/drawnpages.h"
#include "ocr/tessdata.h"
#else
#include "tools/ocrprogram.h"
#endif
#include "pdfium/library.h"
#include "pdfium/scoped.h"
#include "res/strings.h"
#include "writer/layoutsave.h"
#include "writer/replacefile.h"
#include "writer/savefailure.h"
#include "writer/scanlayer.h"
#include "writer/textmeasure.h"
#include "writer/writetextpdf.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

const char kUsage[] =
    "usage: korvatelle-text extract [--columns|--vertical] [--fields] [--no-guard] [--password-file PW] FILE.pdf\n"
    "       korvatelle-text info [--columns|--vertical] [--fields] [--no-guard] [--password-file PW] FILE.pdf\n"
    "       korvatelle-text ocr [--no-guard] [--password-file PW] [--pdf OUT.pdf] FILE.pdf\n"
    "       korvatelle-text write [--a4] [--dpi N] IN.txt OUT.pdf\n"
    "       korvatelle-text patch [--columns] [--fields] [--no-guard] [--password-file PW] ORIGINAL.pdf EDITED.txt OUT.pdf\n"
    "       korvatelle-text --help | --version\n"
    "A file named - is standard input, or standard output for OUT.pdf.\n"
    "PW is a file holding the PDF's open password; - reads it from standard input.\n"
    "--no-sandbox, with any command, reads where the kernel cannot confine the reading (no seccomp).\n";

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
    DocumentPassword password;
};

// The password in the file named by --password-file, read with read(2) into a buffer that is
// wiped after: no copy of it is left in memory that goes back to the heap. A file longer than a
// password may be makes one too long to hand on, which the reading refuses.
bool ReadPasswordFile(const QString& name, DocumentPassword& password)
{
    int descriptor = STDIN_FILENO;
    if (name != kStandardStream) {
        const QByteArray path = EncodeFileName(name);
        do
            descriptor = path.isEmpty() ? -1 : ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        while (descriptor < 0 && errno == EINTR);
    }
    std::array<char, kMaxPasswordBytes + 2> buffer;
    const bool read = descriptor >= 0 && ::ReadPasswordFile(descriptor, buffer, password);
    if (descriptor > STDIN_FILENO)
        ::close(descriptor);
    if (!read)
        PrintError(QStringLiteral("パスワードのファイルを開けませんでした。"));
    return read;
}

// Takes "--password-file PW" out of args and reads PW. False with status 2 when PW is missing or
// would read standard input that the input at inputIndex of what is left reads too, with status 1
// when PW cannot be read.
bool TakePasswordFile(QStringList& args, qsizetype inputIndex, DocumentPassword& password, int& status)
{
    const qsizetype at = args.indexOf(QStringLiteral("--password-file"));
    if (at < 0)
        return true;
    status = 2;
    if (at + 1 >= args.size())
        return false;
    const QString name = args.at(at + 1);
    args.remove(at, 2);
    const QStringList inputs = args.filter(QRegularExpression(QStringLiteral("^[^-]|^-$")));
    if (name == kStandardStream && inputIndex < inputs.size() && inputs.at(inputIndex) == kStandardStream)
        return false;
    status = 1;
    return ReadPasswordFile(name, password);
}

// file stays open for a document over it; reading is what the guarded process read.
bool Open(const QString& path, const ReadFlags& flags, PdfFile& file, PdfReading& reading)
{
    bool read = OpenInput(path, file);
    OpenFailure failure = file.Failure();
    if (read && flags.guarded) {
        GuardedReader reader;
        read = reader.Start(file.Descriptor(), flags.options, GuardedReader::DefaultLimits(), flags.password)
            && reader.WaitForFinished() == GuardedReader::Outcome::Read;
        failure = reader.Failure();
        if (read)
            reading = reader.TakeReading();
    } else if (read) {
        ScopedPdfDocument document = file.LoadDocument(flags.password.Data());
        read = document != nullptr;
        failure = file.Failure();
        if (read)
            reading = ReadPdf(document.get(), flags.options);
    }
    if (!read)
        PrintError(OpenFailedMessage(failure));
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

// Writes pdf to the file out, or to standard output; false with the failing step's errno.
bool WritePdf(const QString& out, const QByteArray& pdf, int& error)
{
    if (out != kStandardStream)
        return ReplaceFileContents(out, pdf, &error);
    errno = 0;
    if (WriteAll(STDOUT_FILENO, pdf))
        return true;
    error = errno;
    return false;
}

#ifdef KORVATELLE_TEXT_OCR
// The recognised text as an invisible layer over the page images of the PDF in file (or
// document, read in this process), written to out; false after printing why it failed.
bool WriteScanLayer(const PdfFile& file, FPDF_DOCUMENT document, const ReadFlags& flags, const QString& text,
                    const QList<ScanPage>& layout, const QString& out)
{
    LayoutSaveResult result;
    QByteArray pdf;
    if (flags.guarded) {
        LayoutSaveRequest request;
        request.pdfDescriptor = file.Descriptor();
        request.editedText = text;
        request.fallbackFontPath = MinchoFont().path;
        request.scanLayout = SerializeScanPages(layout);
        request.password = flags.password;
        result = RunLayoutSave(request, pdf);
    } else {
        result = BuildScanLayerPdf(document, layout, text, pdf);
    }
    if (result.status == LayoutSaveStatus::Saved && !WritePdf(out, pdf, result.writeError))
        result.status = LayoutSaveStatus::Failed;
    if (result.status == LayoutSaveStatus::Saved)
        return true;
    PrintError(LayoutSaveMessage(result));
    return false;
}

// As the window does: the PDF is read in the guarded process first, then loaded here only for its
// page images. With pdfOut, the text goes into a copy of the PDF too; a copy written to standard
// output takes the place of the text there.

// As the window does: the PDF is read in the guarded process first, then its page images are
// drawn by a drawing process; unguarded, both happen here. With pdfOut, the text goes into a copy
// of the PDF too; a copy written to standard output takes the place of the text there.
int Recognize(const QString& path, const ReadFlags& flags, const QString& pdfOut)
{
    PdfFile file;
    PdfReading reading;
    if (!Open(path, flags, file, reading))
        return 1;
    ScopedPdfDocument document;
    DrawingClient drawing;
    std::optional<DocumentRecognizer> recognition;
    if (flags.guarded) {
        if (drawing.Start(file.Descriptor(), reading.pdfPageCount, DrawingClient::Limits(), flags.password))
            recognition.emplace(DrawnPages(drawing), reading.pdfPageCount);
    } else if ((document = file.LoadDocument(flags.password.Data()))) {
        recognition.emplace(document.get());
    }
    if (!recognition) {
        PrintError(OpenFailedMessage(flags.guarded ? OpenFailure::Unknown : file.Failure()));
        return 1;
    }
    DocumentRecognizer& recognizer = *recognition;
    if (!recognizer.Start(FindTessdataFolder()) || recognizer.Run() != DocumentRecognizer::Status::Finished) {
        PrintError(QStringLiteral("文字認識のデータが見つかりません。"));
        return 1;
    }
    QList<int> pageStarts;
    const QString text = EditorText(recognizer.Text(pageStarts));
    if (!pdfOut.isEmpty() && !WriteScanLayer(file, document.get(), flags, text, recognizer.Layout(), pdfOut))
        return 1;
    if (pdfOut != kStandardStream)
        PrintText(text);
    return 0;
}

#endif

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

// args: [--columns] [--fields] [--no-guard] ORIGINAL.pdf EDITED.txt OUT.pdf. Returns 2 for a usage error.
int Patch(QStringList args)
{
    const bool guarded = !args.removeOne(QStringLiteral("--no-guard"));
    // The edited text was read as extract --columns reads it.
    const bool columns = args.removeAll(QStringLiteral("--columns")) + args.removeAll(QStringLiteral("--vertical")) > 0;
    const bool fields = args.removeAll(QStringLiteral("--fields")) > 0;
    DocumentPassword password;
    int status = 0;
    if (!TakePasswordFile(args, 1, password, status))  // EDITED.txt may be standard input
        return status;
    if (args.size() != 3)
        return 2;
    QString edited;
    if (!ReadTextFile(args.at(1), edited))
        return 1;
    PdfFile file;  // declared before the document that reads it
    if (!file.Open(args.at(0))) {
        PrintError(OpenFailedMessage(file.Failure()));
        return 1;
    }
    LayoutSaveResult result;
    QByteArray pdf;
    if (guarded) {
        LayoutSaveRequest request;
        request.pdfDescriptor = file.Descriptor();
        request.password = password;
        request.editedText = edited;
        request.verticalColumns = columns;
        request.formValues = fields;
        request.fallbackFontPath = MinchoFont().path;
        request.sansFallbackFontPath = GothicFont().path;
        // The original's extracted text, read in parallel as an open reads it: the save then
        // extracts again only the pages the edit touches. Without it the save reads every page.
        ReadOptions options;
        options.readAttachment = false;
        options.verticalColumns = columns;
        options.formValues = fields;
        GuardedReader reader;
        if (reader.Start(file.Descriptor(), options, GuardedReader::DefaultLimits(), password)
            && reader.WaitForFinished() == GuardedReader::Outcome::Read) {
            const PdfReading reading = reader.TakeReading();
            request.openedText = reading.content.text;
            request.openedPageStarts = reading.content.pageStarts;
        }
        result = RunLayoutSave(request, pdf);
    } else if (ScopedPdfDocument document = file.LoadDocument(password.Data())) {
        LayoutSaveOptions options;
        options.verticalColumns = columns;
        options.formValues = fields;
        options.original = file.ReadAll();
        if (password.IsSet())
            options.password = QByteArray(password.Data(), qsizetype(password.Size()));
        result = BuildLayoutPdf(document.get(), edited, pdf, options);
    }
    if (result.status == LayoutSaveStatus::Saved && !WritePdf(args.at(2), pdf, result.writeError))
        result.status = LayoutSaveStatus::Failed;
    if (result.status == LayoutSaveStatus::Saved)
        return 0;
    PrintError(LayoutSaveMessage(result));
    return 1;
}

WriteResult WriteToStandardOutput(const QString& text, bool a4, int dpi, const WriterFont& font, int& writeError)
{
    QByteArray pdf;
    writeError = 0;
    const WriteResult result = BuildTextPdf(text, a4, dpi, font, pdf);
    if (result == WriteResult::Written && !WriteAll(STDOUT_FILENO, pdf)) {
        writeError = errno;
        return WriteResult::Failed;
    }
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
    const QStringView failed = a4 ? kA4SaveFailedText : kSaveFailedText;
    // The written file opens from its attachment, which the editor would refuse.
    if (!FitsEditor(EditorText(text))) {
        PrintError(failed.toString() + QLatin1Char('\n') + TooLargeToSaveText());
        return 1;
    }
    const WriterFont font = MinchoFont();
    int writeError = 0;
    const WriteResult result = files.at(1) == kStandardStream
                                   ? WriteToStandardOutput(text, a4, dpi, font, writeError)
                                   : WriteTextPdf(text, files.at(1), a4, dpi, font, {}, &writeError);
    if (result == WriteResult::Written)
        return 0;
    const QString fontMessage = FontFailureMessage(result, font);
    if (!fontMessage.isEmpty())
        PrintError(fontMessage);
    PrintError(SaveFailedMessage(failed, writeError));
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (IsReaderWorker(argc, argv))
        return ReaderWorkerMain(argc, argv);
#ifndef KORVATELLE_TEXT_OCR
    if (argc >= 2 && std::strcmp(argv[1], "ocr") == 0)
        return RunOcrProgram(argv);
#endif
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
    if (args.removeAll(QStringLiteral("--no-sandbox")) > 0)
        AllowUnconfinedReading(true);
    // A guarded reading parses nothing in this process: PDFium starts only where it is used here.
    std::optional<PdfiumLibrary> library;
    if (args.size() >= 2 && (args.at(1) == QLatin1String("write") || args.at(1) == QLatin1String("patch"))) {
        library.emplace();
        const int status = args.at(1) == QLatin1String("write") ? Write(args.mid(2)) : Patch(args.mid(2));
        if (status == 2)
            std::fputs(kUsage, stderr);
        return status;
    }
    ReadFlags flags;
    QStringList files;
    QStringList words = args.mid(2);
    int status = 0;
    if (!TakePasswordFile(words, 0, flags.password, status)) {
        if (status == 2)
            std::fputs(kUsage, stderr);
        return status;
    }
    args = args.mid(0, 2) + words;
    QString pdfOut;
    const bool ocr = args.size() >= 2 && args.at(1) == QLatin1String("ocr");
    for (qsizetype i = 2; i < args.size(); ++i) {
        if ((args.at(i) == QLatin1String("--columns") || args.at(i) == QLatin1String("--vertical")) && !ocr) {
            flags.options.verticalColumns = true;
        } else if (args.at(i) == QLatin1String("--fields") && !ocr) {
            flags.options.formValues = true;
        } else if (args.at(i) == QLatin1String("--no-guard")) {
            flags.guarded = false;
        } else if (args.at(i) == QLatin1String("--pdf") && ocr && i + 1 < args.size() && pdfOut.isEmpty()) {
            pdfOut = args.at(++i);
        } else {
            files.append(args.at(i));
        }
    }
    if (files.size() != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!flags.guarded || ocr)
        library.emplace();
    if (args.at(1) == QLatin1String("extract"))
        return Extract(files.first(), flags);
    if (args.at(1) == QLatin1String("info"))
        return Info(files.first(), flags);
#ifdef KORVATELLE_TEXT_OCR
    if (args.at(1) == QLatin1String("ocr"))
        return Recognize(files.first(), flags, pdfOut);
#endif
    std::fputs(kUsage, stderr);
    return 2;
}
