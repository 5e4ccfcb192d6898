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
#include <vector>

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

// The name as the saved file gives it back: PDFium drops language marks (ESC ... ESC) from text
// strings, so a written name can read back as ours.
QString NameAsStored(FPDF_ATTACHMENT attachment)
{
    const unsigned long bytes = FPDFAttachment_GetName(attachment, nullptr, 0);
    std::vector<FPDF_WCHAR> name(bytes / 2 + 1, 0);
    if (bytes == 0 || FPDFAttachment_GetName(attachment, name.data(), bytes) == 0)
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()));
}

// What the attachment holds when it holds a valid text.
std::optional<QString> StoredText(FPDF_ATTACHMENT attachment)
{
    unsigned long size = 0;
    if (!FPDFAttachment_GetFile(attachment, nullptr, 0, &size))
        return std::nullopt;
    QByteArray content(qsizetype(size), '\0');
    if (!FPDFAttachment_GetFile(attachment, content.data(), size, &size))
        return std::nullopt;
    return ValidText(content.left(qsizetype(size)));
}

void Attachments(const QList<fuzzing::AttachmentEntry>& entries)
{
    ScopedPdfDocument document = NewDocument();
    for (const fuzzing::AttachmentEntry& entry : entries) {
        const auto wide = pdfium::ToWide(fuzzing::AttachmentName(entry, kName));
        if (FPDF_ATTACHMENT attachment = FPDFDoc_AddAttachment(document.get(), wide.data()))
            FPDFAttachment_SetFile(attachment, document.get(), entry.content.constData(),
                                   (unsigned long)entry.content.size());
    }
    QByteArray bytes;
    ScopedPdfDocument reloaded = Reload(document.get(), bytes);
    // What the reader may answer: nothing, or what an attachment carrying the name holds. PDFium
    // keeps names unique; should it ever keep two, the reader may meet either first.
    QList<std::optional<QString>> candidates;
    for (int i = 0; i < FPDFDoc_GetAttachmentCount(reloaded.get()); ++i) {
        FPDF_ATTACHMENT attachment = FPDFDoc_GetAttachment(reloaded.get(), i);
        if (attachment && NameAsStored(attachment) == kName)
            candidates.append(StoredText(attachment));
    }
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
