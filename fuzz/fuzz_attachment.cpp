// The edited-text attachment through whole PDFs: documents built around fuzzed attachment names
// and contents, saved and loaded again as a file would be, then read back.
#include "document/attachment.h"
#include "document/cleantext.h"
#include "document/pdfreader.h"
#include "fuzz/attachmentstream.h"
#include "fuzz/check.h"
#include "fuzz/pdfiumscope.h"
#include "pdfium/scoped.h"
#include "pdfium/strings.h"

#include <optional>

namespace {

const QString kName = QString::fromUtf16(kEditTextAttachmentName);

struct ByteSink : FPDF_FILEWRITE {
    QByteArray bytes;
};

int AppendBlock(FPDF_FILEWRITE* sink, const void* data, unsigned long size)
{
    static_cast<ByteSink*>(sink)->bytes.append(static_cast<const char*>(data), qsizetype(size));
    return 1;
}

ScopedPdfDocument NewDocument()
{
    ScopedPdfDocument document(FPDF_CreateNewDocument());
    ScopedPdfPage page(FPDFPage_New(document.get(), 0, 200, 200));
    FUZZ_CHECK(page);
    return document;
}

// Saves document and loads the bytes again, as opening the written file does.
ScopedPdfDocument Reload(FPDF_DOCUMENT document, QByteArray& bytes)
{
    ByteSink sink;
    sink.version = 1;
    sink.WriteBlock = AppendBlock;
    FUZZ_CHECK(FPDF_SaveAsCopy(document, &sink, FPDF_NO_INCREMENTAL));
    bytes = sink.bytes;
    ScopedPdfDocument reloaded(FPDF_LoadMemDocument64(bytes.constData(), size_t(bytes.size()), nullptr));
    FUZZ_CHECK(reloaded);
    return reloaded;
}

// Text as the reader must return it: the units after a little-endian byte order mark.
std::optional<QString> ValidText(const QByteArray& content)
{
    if (content.size() < 2 || content.size() % 2 != 0 || !content.startsWith("\xFF\xFE"))
        return std::nullopt;
    QString text((content.size() - 2) / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uchar(content[2 + 2 * i]) | uchar(content[3 + 2 * i]) << 8));
    return text;
}

void RoundTrip(const QString& text)
{
    ScopedPdfDocument document = NewDocument();
    FUZZ_CHECK(WriteEditTextAttachment(document.get(), text));
    QByteArray bytes;
    ScopedPdfDocument reloaded = Reload(document.get(), bytes);
    QString read = QStringLiteral("untouched");
    FUZZ_CHECK(ReadEditTextAttachment(reloaded.get(), read));
    FUZZ_CHECK_EQUAL_TEXT(read, text);

    const DocumentText content = ReadDocumentText(reloaded.get());
    QString cleaned = text;
    CleanText(cleaned);
    FUZZ_CHECK(content.fromAttachment);
    FUZZ_CHECK_EQUAL_TEXT(content.text, cleaned);
    FUZZ_CHECK(content.pageCount == content.pageStarts.size());
}

void Attachments(const QList<fuzzing::AttachmentEntry>& entries)
{
    ScopedPdfDocument document = NewDocument();
    // What the reader may answer: nothing, or what the attachment carrying the name holds. PDFium
    // keeps names unique; should it ever keep two, the reader may meet either first.
    QList<std::optional<QString>> candidates;
    for (const fuzzing::AttachmentEntry& entry : entries) {
        const QString name = fuzzing::AttachmentName(entry, kName);
        const auto wide = pdfium::ToWide(name);
        FPDF_ATTACHMENT attachment = FPDFDoc_AddAttachment(document.get(), wide.data());
        if (!attachment)
            continue;
        const bool stored = FPDFAttachment_SetFile(attachment, document.get(), entry.content.constData(),
                                                   (unsigned long)entry.content.size());
        if (name.section(QChar(0), 0, 0) == kName)
            candidates.append(stored ? ValidText(entry.content) : std::nullopt);
    }
    QByteArray bytes;
    ScopedPdfDocument reloaded = Reload(document.get(), bytes);
    QString read = QStringLiteral("untouched");
    if (ReadEditTextAttachment(reloaded.get(), read)) {
        FUZZ_CHECK(candidates.contains(std::optional<QString>(read)));
    } else {
        FUZZ_CHECK(read == QStringLiteral("untouched"));
        FUZZ_CHECK(candidates.isEmpty() || candidates.contains(std::nullopt));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::KeepPdfiumInitialised();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzzing::AttachmentInput input = fuzzing::DecodeAttachmentInput(data, size);
    if (input.roundTrip)
        RoundTrip(input.text);
    else
        Attachments(input.attachments);
    return 0;
}
