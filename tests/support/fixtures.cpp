#include "tests/support/fixtures.h"

#include "document/attachment.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"

#include <QDir>
#include <QFile>

namespace fixtures {

QByteArray TextPdf()
{
    PdfBuilder pdf;
    const int first = pdf.AddPage();
    pdf.AddText(first, QStringLiteral("First page"), 72, 700);
    pdf.AddText(first, QStringLiteral("日本語の行"), 72, 680, 12, true);
    pdf.AddText(pdf.AddPage(), QStringLiteral("Second page"), 72, 700);
    return pdf.Bytes();
}

QByteArray ImagePdf()
{
    PdfBuilder pdf;
    pdf.AddImage(pdf.AddPage(), QRectF(50, 50, 400, 600));
    pdf.AddImage(pdf.AddPage(), QRectF(50, 50, 400, 600), Qt::darkGreen);
    return pdf.Bytes();
}

QByteArray SplitPdf()
{
    PdfBuilder pdf;
    const int first = pdf.AddPage();
    pdf.AddImage(first, QRectF(72, 400, 300, 300));
    pdf.AddText(first, QStringLiteral("Caption"), 72, 380);
    pdf.AddText(pdf.AddPage(), QStringLiteral("Body"), 72, 700);
    return pdf.Bytes();
}

QByteArray BlankPdf()
{
    PdfBuilder pdf;
    pdf.AddRectangle(pdf.AddPage(), QRectF(100, 100, 200, 200));
    return pdf.Bytes();
}

QByteArray AttachmentPdf(const QString& text)
{
    PdfBuilder pdf;
    pdf.AddText(pdf.AddPage(), QStringLiteral("page text"), 72, 700);
    WriteEditTextAttachment(pdf.Document(), text);
    return pdf.Bytes();
}

QByteArray PasswordPdf()
{
    // The standard security handler with owner and user keys that no empty password matches.
    return rawpdf::Build(
        {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
            "<< /Filter /Standard /V 1 /R 2 /P -44 /O <" + QByteArray(32, '\x5a').toHex() + "> /U <"
                + QByteArray(32, '\x3c').toHex() + "> >>",
        },
        "/Root 1 0 R /Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
}

QString Write(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

}  // namespace fixtures
