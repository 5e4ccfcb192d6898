// Writes scanned PDFs made by code into a folder, with the text each was set from:
//   clean.pdf     horizontal pages at 10.5, 11 and 12 pt, rendered at 300 dpi
//   scanner.pdf   the same pages as a scanner leaves them: turned, grainy, JPEG
//   vertical.pdf  vertical pages at 10.5, 11 and 12 pt; vertical-scanner.pdf as a scanner leaves them
//   ten.pdf       ten scanner-like horizontal pages
// and NAME.txt beside each (UTF-8, pages separated by an empty line).
//   makescans --small FILE.pdf   two small clean pages only, and FILE.txt

#include "pdfium/library.h"
#include "tests/support/scans.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool WriteScan(const QString& folder, const QString& name, const QList<scans::TextPage>& pages, bool scanner)
{
    QStringList texts;
    for (const scans::TextPage& page : pages)
        texts.append(page.text);
    return WriteFile(folder + QLatin1Char('/') + name + QLatin1String(".pdf"), scans::Scan(pages, scanner))
        && WriteFile(folder + QLatin1Char('/') + name + QLatin1String(".txt"), texts.join(QLatin1String("\n\n")).toUtf8());
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--small")) {
        PdfiumLibrary library;
        const QList<scans::TextPage> pages = {
            {QStringLiteral("スキャンした書類を文字認識で編集します。\n来週の会議は午前十時からです。"), 12.0, false, 420, 200},
            {QStringLiteral("資料はPDFで二部用意してください。"), 12.0, false, 420, 160},
        };
        QFileInfo file(args.at(2));
        return WriteScan(file.absolutePath(), file.completeBaseName(), pages, false) ? 0 : 1;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: makescans FOLDER | makescans --small FILE.pdf\n");
        return 2;
    }
    const QString folder = args.at(1);
    QDir().mkpath(folder);
    PdfiumLibrary library;

    QList<scans::TextPage> horizontal;
    const double sizes[] = {10.5, 11.0, 12.0};
    for (int i = 0; i < 3; ++i)
        horizontal.append({scans::HorizontalText(i * 3), sizes[i]});
    QList<scans::TextPage> vertical;
    vertical.append({scans::VerticalText(0), 12.0, true});
    vertical.append({scans::VerticalText(1), 10.5, true});
    vertical.append({scans::VerticalText(2), 11.0, true});
    QList<scans::TextPage> ten;
    for (int i = 0; i < 10; ++i)
        ten.append({scans::HorizontalText(i), sizes[i % 3]});

    const bool written = WriteScan(folder, QStringLiteral("clean"), horizontal, false)
        && WriteScan(folder, QStringLiteral("scanner"), horizontal, true)
        && WriteScan(folder, QStringLiteral("vertical"), vertical, false)
        && WriteScan(folder, QStringLiteral("vertical-scanner"), vertical, true)
        && WriteScan(folder, QStringLiteral("ten"), ten, true);
    return written ? 0 : 1;
}
