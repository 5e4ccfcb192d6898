/*
 * Stores the editor's text and a layout-save mark as embedded files of a PDF, and finds, reads and
 * removes them again. Lookups walk the document's attachments by index and compare names exactly;
 * no index is kept between calls. The text is written as a byte order mark followed by
 * little-endian UTF-16 units, and the reader accepts that form alone. Writing the text does not
 * look for an earlier copy, so old ones have to be removed first, while writing the mark leaves an
 * existing one in place.
 */
#include "document/attachment.h"

#include "pdfium/strings.h"

#include <QtEndian>

#include <vector>

namespace {

constexpr unsigned long kMinNameBytes = 2;
constexpr unsigned long kMaxNameBytes = 4096;
constexpr unsigned long kMinContentBytes = 2;
constexpr unsigned long kMaxContentBytes = 100000000;
constexpr char16_t kByteOrderMark = 0xFEFF;

bool HasName(FPDF_ATTACHMENT attachment, const char16_t* wantedName)
{
    // PDFium gives the length in bytes, terminating NUL included, so an empty name still has 2.
    // The bounds are checked before the buffer is allocated.
    const unsigned long length = FPDFAttachment_GetName(attachment, nullptr, 0);
    if (length < kMinNameBytes || length > kMaxNameBytes)
        return false;
    // Bytes to 16-bit units, rounded up so that an odd length still fits: 7 bytes take 4 units.
    std::vector<FPDF_WCHAR> name((length + 1) / 2, 0);
    if (FPDFAttachment_GetName(attachment, name.data(), length) == 0)
        return false;
    name.back() = 0;  // the comparison stops at the terminating NUL even if the name lacks one
    const QString wanted = QString::fromUtf16(wantedName);
    // Runs one past the wanted name to compare the NUL too; otherwise a longer name that merely
    // starts with the wanted one would match.
    for (qsizetype i = 0; i <= wanted.size(); ++i) {
        const FPDF_WCHAR expected = i < wanted.size() ? wanted.at(i).unicode() : 0;
        if (std::size_t(i) >= name.size() || name[i] != expected)
            return false;
        if (expected == 0)
            break;
    }
    return true;
}

bool HasEditTextName(FPDF_ATTACHMENT attachment)
{
    return HasName(attachment, kEditTextAttachmentName);
}

bool ReadContent(FPDF_ATTACHMENT attachment, QString& text)
{
    // Stays 0 if PDFium cannot give a size, which the minimum below then refuses.
    unsigned long size = 0;
    FPDFAttachment_GetFile(attachment, nullptr, 0, &size);
    if (size < kMinContentBytes || size > kMaxContentBytes || size % 2 != 0)
        return false;
    QByteArray bytes(qsizetype(size), '\0');
    unsigned long written = 0;
    if (!FPDFAttachment_GetFile(attachment, bytes.data(), size, &written) || written != size)
        return false;
    const auto* units = reinterpret_cast<const uchar*>(bytes.constData());
    if (qFromLittleEndian<quint16>(units) != kByteOrderMark)
        return false;
    // Units after the byte order mark: 6 bytes hold (6 - 2) / 2 = 2 units, and 2 bytes are a valid
    // empty text.
    const qsizetype count = qsizetype(size - 2) / 2;
    QString result(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        result[i] = QChar(qFromLittleEndian<quint16>(units + 2 + 2 * i));
    // Assigned only after every check has passed, so a failed read leaves the caller's text as it
    // was.
    text = result;
    return true;
}

}  // namespace

bool WriteEditTextAttachment(FPDF_DOCUMENT document, const QString& text)
{
    const auto name = pdfium::ToWide(QString::fromUtf16(kEditTextAttachmentName));
    FPDF_ATTACHMENT attachment = FPDFDoc_AddAttachment(document, name.data());
    if (!attachment)
        return false;
    // Two bytes for the mark and two a unit, so 3 units make 8 bytes; an empty text still writes
    // the mark, which ReadContent requires.
    QByteArray content(2 + 2 * text.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(content.data());
    qToLittleEndian<quint16>(kByteOrderMark, out);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), out + 2 + 2 * i);
    return FPDFAttachment_SetFile(attachment, document, content.constData(), (unsigned long)content.size()) != 0;
}

bool WriteLayoutSaveMark(FPDF_DOCUMENT document)
{
    // A mark already there keeps its content, whichever of the two kinds it is.
    if (HasLayoutSaveMark(document))
        return true;
    const auto name = pdfium::ToWide(QString::fromUtf16(kLayoutSaveMarkName));
    FPDF_ATTACHMENT attachment = FPDFDoc_AddAttachment(document, name.data());
    const char content[] = "1";
    // The length of 1 leaves out the literal's terminating NUL.
    return attachment && FPDFAttachment_SetFile(attachment, document, content, 1) != 0;
}

bool HasLayoutSaveMark(FPDF_DOCUMENT document)
{
    const int count = FPDFDoc_GetAttachmentCount(document);
    for (int i = 0; i < count; ++i) {
        FPDF_ATTACHMENT attachment = FPDFDoc_GetAttachment(document, i);
        if (attachment && HasName(attachment, kLayoutSaveMarkName))
            return true;
    }
    return false;
}

bool LayoutSaveMarkSaysFormValues(FPDF_DOCUMENT document)
{
    const QByteArray wanted(kLayoutSaveMarkFormValues);
    const int count = FPDFDoc_GetAttachmentCount(document);
    for (int i = 0; i < count; ++i) {
        FPDF_ATTACHMENT attachment = FPDFDoc_GetAttachment(document, i);
        if (!attachment || !HasName(attachment, kLayoutSaveMarkName))
            continue;
        unsigned long size = 0;
        // The first mark found decides. A mark of "1" is 1 byte against the 11 wanted, so it is
        // turned down here before any content is copied.
        if (!FPDFAttachment_GetFile(attachment, nullptr, 0, &size) || size != unsigned(wanted.size()))
            return false;
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        unsigned long written = 0;
        return FPDFAttachment_GetFile(attachment, bytes.data(), size, &written) && written == size && bytes == wanted;
    }
    return false;
}

// Looks at names only, so true does not promise that ReadEditTextAttachment will accept the
// content.
bool HasEditTextAttachment(FPDF_DOCUMENT document)
{
    const int count = FPDFDoc_GetAttachmentCount(document);
    for (int i = 0; i < count; ++i) {
        FPDF_ATTACHMENT attachment = FPDFDoc_GetAttachment(document, i);
        if (attachment && HasEditTextName(attachment))
            return true;
    }
    return false;
}

bool RemoveEditTextAttachments(FPDF_DOCUMENT document)
{
    // Goes from the last index down because a deletion shifts the later ones: going up, deleting 1
    // would move 2 into its place and skip it. If a deletion fails, matches at higher indices are
    // already gone and those below remain.
    for (int i = FPDFDoc_GetAttachmentCount(document) - 1; i >= 0; --i) {
        FPDF_ATTACHMENT attachment = FPDFDoc_GetAttachment(document, i);
        if (attachment && HasEditTextName(attachment) && !FPDFDoc_DeleteAttachment(document, i))
            return false;
    }
    return true;
}

bool ReadEditTextAttachment(FPDF_DOCUMENT document, QString& text)
{
    const int count = FPDFDoc_GetAttachmentCount(document);
    for (int i = 0; i < count; ++i) {
        FPDF_ATTACHMENT attachment = FPDFDoc_GetAttachment(document, i);
        if (!attachment || !HasEditTextName(attachment))
            continue;
        return ReadContent(attachment, text);
    }
    return false;
}
