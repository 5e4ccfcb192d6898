// Writes the long text documents of the reading benchmarks into a folder, for measuring the
// command-line reading against other programs: makelong FOLDER PAGES...
#include "bench/document/longdocument.h"
#include "pdfium/library.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: makelong FOLDER PAGES...\n");
        return 2;
    }
    PdfiumLibrary library;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int pages = QByteArray(argv[i]).toInt();
        if (pages <= 0 || !benchdocument::WriteLongDocument(folder + QStringLiteral("/%1-pages.pdf").arg(pages), pages)) {
            std::fprintf(stderr, "makelong: could not write %s pages into %s\n", argv[i], argv[1]);
            return 1;
        }
    }
    return 0;
}
