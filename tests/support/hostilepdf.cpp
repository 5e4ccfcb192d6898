/*
 * Builds PDF files that are small to store but large to read: forms and page-tree nodes that refer
 * to the next one twice, one page listed many times, and streams that inflate to a chosen size.
 * The helpers in the inner namespace write the repeated parts, and the public functions put them
 * into a list of objects for rawpdf::Build(). An object's number is its place in that list,
 * counted from 1, so inserting or moving an entry means changing the references to the entries it
 * shifts.
 */
#include "tests/support/hostilepdf.h"

#include "tests/support/rawpdf.h"

#include <zlib.h>

namespace hostilepdf {

namespace {

const QByteArray kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Deflates size bytes of pattern repeated, without ever holding them uncompressed.
QByteArray DeflateRepeated(const QByteArray& head, const QByteArray& pattern, qint64 size)
{
    QByteArray chunk;
    const qint64 chunkSize = 1 << 20;
    // Takes whole copies of the pattern, so that one chunk follows another without a seam. An
    // empty pattern would never end this loop.
    while (chunk.size() < chunkSize)
        chunk += pattern;
    z_stream stream{};
    deflateInit(&stream, 9);
    QByteArray out;
    QByteArray buffer(1 << 16, '\0');
    qint64 left = size;
    QByteArray first = head;
    for (bool finish = false; !finish;) {
        QByteArray input;
        if (!first.isEmpty()) {
            // The head counts towards size and is cut if size is smaller. Later rounds take from
            // the chunk, and the last may end inside a pattern.
            input = first.left(qsizetype(std::min<qint64>(left, first.size())));
            first.clear();
        } else {
            const qint64 take = std::min<qint64>(left, chunk.size());
            input = chunk.left(qsizetype(take));
        }
        left -= input.size();
        finish = left <= 0;
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(input.size());
        // A full buffer means deflate() may have more to hand out, so it is called again. Room
        // left over means this input is used up or, with Z_FINISH, that the stream is complete.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, finish ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

QByteArray ColumnContent(int characters, double spacing)
{
    QByteArray content = "BT /F1 10 Tf 100 700 Td";
    // Each character is a line of its own: 2 characters at spacing 12 give (a) Tj 0 -12 Td (b) Tj
    // 0 -12 Td. After z the letters start again at a.
    for (int i = 0; i < characters; ++i)
        content += " (" + QByteArray(1, char('a' + i % 26)) + ") Tj 0 -" + QByteArray::number(spacing) + " Td";
    return content + " ET";
}

QByteArray PageObject(int parent, int content)
{
    // The font is fixed as object 3, so callers must place kFont third.
    return "<< /Type /Page /Parent " + QByteArray::number(parent) + " 0 R /MediaBox [0 0 595 842] "
        "/Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(content) + " 0 R >>";
}

}  // namespace

QByteArray FormFanOut(int depth)
{
    // 1 catalog, 2 pages, 3 font, 4 page, 5 content, 6.. forms
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", kFont,
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                              "/Resources << /Font << /F1 3 0 R >> /XObject << /X 6 0 R >> >> /Contents 5 0 R >>",
                              rawpdf::Stream("", "BT /F1 12 Tf 20 150 Td (fan-out) Tj ET /X Do")};
    // Each form but the last draws the next one twice, so the last one's text is shown 2^(depth -
    // 1) times: depth 3 makes forms 6 to 8 and 4 dots, depth 20 makes 524,288 dots from 25
    // objects. Depth must be at least 1, as the page refers to form 6.
    for (int level = 0; level < depth; ++level) {
        const bool last = level == depth - 1;
        const QByteArray next = QByteArray::number(7 + level);
        objects.append(rawpdf::Stream(
            "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /F1 3 0 R >>"
                + (last ? QByteArray() : " /XObject << /X " + next + " 0 R >>") + " >>",
            last ? "BT /F1 1 Tf 0 0 Td (.) Tj ET" : "/X Do /X Do"));
    }
    return rawpdf::Build(objects);
}

QByteArray AttachmentImageThenFanOut(int depth)
{
    // 1 catalog, 2 pages, 3 font, 4 image page, 5 its content, 6 image, 7 fan-out page, 8 its
    // content, 9 /Filespec dictionary, 10 attachment, 11.. forms
    QByteArray text("\xFF\xFE", 2);
    // UTF-16, low byte first, after its byte order mark: the 13 characters make 28 bytes in all.
    for (const char c : QByteArray("attached text"))
        text += QByteArray(1, c) + '\0';
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(Korvatelle-edit-text-v1.txt) 9 0 R] >> >> >>",
        "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 2 >>",
        kFont,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im 6 0 R >> >> "
        "/Contents 5 0 R >>",
        rawpdf::Stream("", "q 100 0 0 100 50 50 cm /Im Do Q"),
        rawpdf::Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                       "\x20\x80\x80\x20"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
        "/Resources << /Font << /F1 3 0 R >> /XObject << /X 11 0 R >> >> /Contents 8 0 R >>",
        rawpdf::Stream("", "/X Do"),
        "<< /Type /Filespec /F (Korvatelle-edit-text-v1.txt) /UF (Korvatelle-edit-text-v1.txt) /EF << /F 10 0 R >> >>",
        rawpdf::Stream("/Type /EmbeddedFile", text)};
    for (int level = 0; level < depth; ++level) {
        const bool last = level == depth - 1;
        // The forms start at 11 here, so level 0 refers to 12.
        const QByteArray next = QByteArray::number(12 + level);
        objects.append(rawpdf::Stream(
            "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /F1 3 0 R >>"
                + (last ? QByteArray() : " /XObject << /X " + next + " 0 R >>") + " >>",
            last ? "BT /F1 1 Tf 0 0 Td (.) Tj ET" : "/X Do /X Do"));
    }
    return rawpdf::Build(objects);
}

QByteArray PageTreeFanOut(int levels, int characters, double spacing)
{
    // 1 catalog, 2 font placeholder order: 1 catalog, 2 root node, 3 font, 4 content, 5 page,
    // then nodes 6.. from the page upwards.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "", kFont,
                              rawpdf::Stream("", ColumnContent(characters, spacing))};
    const int page = 5;
    // With 3 levels the nodes are objects 2, 6 and 7 with counts 8, 4 and 2, and the single page
    // object 5 is reached 8 times. The root keeps number 2, which the catalog names. There must be
    // at least 1 level.
    const int firstNode = 6;
    // node k (k = 0 the root, object 2) has count 2^(levels-k); its kid is node k+1, or the page.
    auto nodeObject = [&](int k) { return k == 0 ? 2 : firstNode + k - 1; };
    objects.append(PageObject(nodeObject(levels - 1), 4));
    // Reserves the places of the nodes below the root, so that the next loop can fill them by
    // index.
    for (int k = 1; k < levels; ++k)
        objects.append("");
    for (int k = 0; k < levels; ++k) {
        const QByteArray kid = QByteArray::number(k == levels - 1 ? page : nodeObject(k + 1));
        const QByteArray parent = k == 0 ? QByteArray() : " /Parent " + QByteArray::number(nodeObject(k - 1)) + " 0 R";
        // 1LL keeps the shift in 64 bits: from 31 levels on, the root's count no longer fits an
        // int.
        objects[nodeObject(k) - 1] = "<< /Type /Pages" + parent + " /Kids [" + kid + " 0 R " + kid + " 0 R] /Count "
            + QByteArray::number(1LL << (levels - k)) + " >>";
    }
    return rawpdf::Build(objects);
}

QByteArray SpreadPages(int pages, int characters, double spacing)
{
    QByteArray kids;
    // The same page object each time: one page more costs six bytes here, while a reader meets the
    // whole column again.
    for (int i = 0; i < pages; ++i)
        kids += "5 0 R ";
    return rawpdf::Build({"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>", kFont,
                          rawpdf::Stream("", ColumnContent(characters, spacing)), PageObject(2, 4)});
}

QByteArray LongLinePage(int characters)
{
    // Strings of 1,000 characters, one after the other on the line: PDFium cuts a single string
    // short at 32,767.
    const QByteArray head = "BT /F1 1 Tf 10 400 Td ";
    const QByteArray piece = "(" + QByteArray(1000, 'a') + ") Tj ";
    // The size is a whole number of pieces, so no string is cut. 2,500 characters give two pieces
    // of 1,006 bytes, which is 2,000 characters; the remainder is dropped.
    const QByteArray content = DeflateRepeated(head, piece, head.size() + qint64(characters / 1000) * piece.size());
    // The end of the text object goes into a second content stream: the page joins them.
    return rawpdf::Build({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 6 0 R >> >> "
                          "/Contents [4 0 R 5 0 R] >>",
                          rawpdf::Stream("/Filter /FlateDecode", content), rawpdf::Stream("", "ET"), kFont});
}

QByteArray ContentOfSize(qint64 bytes)
{
    // The text object is complete within the first 40 bytes and the rest is spaces, so the page's
    // text stays the same however long the content gets. Below 40 bytes the head itself is cut.
    const QByteArray content = DeflateRepeated("BT /F1 12 Tf 72 700 Td (page text) Tj ET", QByteArray(4096, ' '), bytes);
    return rawpdf::Build({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", kFont,
                          PageObject(2, 5), rawpdf::Stream("/Filter /FlateDecode", content)});
}

QByteArray AttachmentOfSize(qint64 bytes, QByteArray repeated)
{
    // DeflateRepeated() needs a pattern that is not empty. The byte order mark counts towards
    // bytes: 10 gives the two bytes of the mark and eight of the pattern.
    if (repeated.isEmpty())
        repeated = QByteArray(1, '\0');
    const QByteArray data = DeflateRepeated(QByteArray("\xFF\xFE", 2), repeated, bytes);
    return rawpdf::Build({"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names "
                          "[(Korvatelle-edit-text-v1.txt) 6 0 R] >> >> >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
                          "/Contents 4 0 R >>",
                          rawpdf::Stream("", "BT /F1 12 Tf 72 700 Td (page text) Tj ET"), kFont,
                          "<< /Type /Filespec /F (Korvatelle-edit-text-v1.txt) /UF (Korvatelle-edit-text-v1.txt) "
                          "/EF << /F 7 0 R >> >>",
                          rawpdf::Stream("/Type /EmbeddedFile /Filter /FlateDecode", data)});
}

}  // namespace hostilepdf
