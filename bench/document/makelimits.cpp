// makelimits OUTDIR: writes the documents of the size limits the program must handle, for
// scripts/limits.sh to open with korvatelle-text under /usr/bin/time:
//   lines-1000000.pdf   a written document of 24,391 pages whose attachment holds a
//                       1,000,000-line text
//   pages-10000.pdf     10,000 pages of 40 lines of 50 characters
//   chars-100000.pdf    one page of 100,000 characters in 1,000 lines
//   column-100000.pdf   one page of 100,000 characters, each on a line of its own
// and the crafted files that a guarded open must survive:
//   fanout-forms.pdf    forms nested 20 deep, each drawing the next twice
//   fanout-tree.pdf     a 14-level page tree listing each child twice: 16,384 pages of 600
//                       characters 3,100 units apart
//   spread-2000.pdf     2,000 such pages
//   bomb-attachment.pdf an attachment that unpacks to 2 GiB
//   breaks-attachment.pdf, line-attachment.pdf
//                       valid attachments of 49,999,999 line breaks, and of one line as long
//   line-2000000.pdf    2,000,000 characters on one line
#include "pdfium/library.h"
#include "tests/support/hostilepdf.h"
#include "tests/support/rawpdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

const QByteArray kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Pages with the given content streams, each in its own objects, under one flat page tree.
// extraObjects follow the pages; catalogEntries may refer to them by number.
QByteArray Pages(const QList<QByteArray>& contents, double height = 842, const QList<QByteArray>& extraObjects = {},
                 const QByteArray& catalogEntries = {})
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R " + catalogEntries + ">>", "", kFont};
    QByteArray kids;
    for (const QByteArray& content : contents) {
        const qsizetype page = objects.size() + 1;
        kids += QByteArray::number(page) + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 " + QByteArray::number(height)
                       + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(page + 1)
                       + " 0 R >>");
        objects.append(rawpdf::Stream("", content));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(contents.size()) + " >>";
    return rawpdf::Build(objects + extraObjects);
}

QByteArray Line(int number, int length)
{
    QByteArray text = "Line " + QByteArray::number(number) + " ";
    while (text.size() < length)
        text += "abcdefghij";
    return text.left(length);
}

QByteArray TenThousandPages()
{
    QList<QByteArray> contents;
    for (int p = 0; p < 10000; ++p) {
        QByteArray content = "BT /F1 10 Tf 14 TL 40 800 Td";
        for (int l = 0; l < 40; ++l)
            content += " (" + Line(p * 40 + l, 50) + ") '";
        contents.append(content + " ET");
    }
    return Pages(contents);
}

QByteArray DensePage()
{
    QByteArray content = "BT /F1 3 Tf 3.5 TL 10 3700 Td";
    for (int l = 0; l < 1000; ++l)
        content += " (" + Line(l, 100) + ") '";
    return Pages({content + " ET"}, 3720);
}

QByteArray Column()
{
    // Each character 3 units below the last: more than the 2.0 that joins a line.
    QByteArray content = "BT /F1 3 Tf 10 300010 Td";
    for (int i = 0; i < 100000; ++i)
        content += " (" + QByteArray(1, char('a' + i % 26)) + ") Tj 0 -3 Td";
    return Pages({content + " ET"}, 14400);
}

// What saving a 1,000,000-line text writes: 24,391 pages of 41 lines, and the text itself as the
// edited-text attachment. The pages are set in a standard font here; the text is the same.
QByteArray MillionLines()
{
    QString text;
    const QString tail = QStringLiteral(u"：吾輩は猫である。名前はまだ無い。");
    QList<QByteArray> contents;
    QByteArray content;
    for (int i = 1; i <= 1000000; ++i) {
        text += QString::number(i) + tail + QStringLiteral("\r\n");
        if ((i - 1) % 41 == 0)
            content = "BT /F1 12 Tf 18 TL 50 791.89 Td";
        content += " (" + QByteArray::number(i) + ": line of the saved text) '";
        if (i % 41 == 0 || i == 1000000)
            contents.append(content + " ET");
    }
    QByteArray attachment("\xFF\xFE", 2);
    for (const QChar c : text) {
        attachment.append(char(c.unicode() & 0xFF));
        attachment.append(char(c.unicode() >> 8));
    }
    const qsizetype names = 3 + 2 * contents.size() + 1;  // the first object after the pages
    const QByteArray first = QByteArray::number(names);
    const QByteArray entry = QByteArray::number(names + 1);
    const QByteArray data = QByteArray::number(names + 2);
    return Pages(contents, 842,
                 {"<< /EmbeddedFiles << /Names [(Korvatelle-edit-text-v1.txt) " + entry + " 0 R] >> >>",
                  "<< /Type /Filespec /F (Korvatelle-edit-text-v1.txt) /UF (Korvatelle-edit-text-v1.txt) /EF << /F "
                      + data + " 0 R >> >>",
                  rawpdf::Stream("/Type /EmbeddedFile", attachment)},
                 "/Names " + first + " 0 R ");
}

bool Write(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(QDir(folder).filePath(name));
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: makelimits OUTDIR\n", stderr);
        return 2;
    }
    PdfiumLibrary library;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const bool ok = Write(folder, QStringLiteral("lines-1000000.pdf"), MillionLines())
        && Write(folder, QStringLiteral("pages-10000.pdf"), TenThousandPages())
        && Write(folder, QStringLiteral("chars-100000.pdf"), DensePage())
        && Write(folder, QStringLiteral("column-100000.pdf"), Column())
        && Write(folder, QStringLiteral("fanout-forms.pdf"), hostilepdf::FormFanOut(20))
        && Write(folder, QStringLiteral("fanout-tree.pdf"), hostilepdf::PageTreeFanOut(14, 600, 3100))
        && Write(folder, QStringLiteral("spread-2000.pdf"), hostilepdf::SpreadPages(2000, 600, 3100))
        && Write(folder, QStringLiteral("bomb-attachment.pdf"), hostilepdf::AttachmentOfSize(qint64(2) << 30, {}))
        && Write(folder, QStringLiteral("breaks-attachment.pdf"),
                 hostilepdf::AttachmentOfSize(100000000, QByteArray("\n\0", 2)))
        && Write(folder, QStringLiteral("line-attachment.pdf"), hostilepdf::AttachmentOfSize(100000000, "a"))
        && Write(folder, QStringLiteral("line-2000000.pdf"), hostilepdf::LongLinePage(2000000));
    if (!ok)
        std::fprintf(stderr, "makelimits: could not write the documents into %s\n", argv[1]);
    return ok ? 0 : 1;
}
