// The long text documents the reading benchmarks measure: pages of 50 lines of 40 characters,
// Latin and Japanese alternating. Built afresh by every run, in a folder of the run's own, so
// that no file of an earlier version of this generator is ever measured.
#pragma once

#include "tests/support/pdfbuilder.h"

#include <QTemporaryDir>

#include <sys/resource.h>

#include <map>

namespace benchdocument {

constexpr int kLinesPerPage = 50;  // 40 characters each: 2,000 a page

// Writes a document of pages pages to file.
inline bool WriteLongDocument(const QString& file, int pages)
{
    const QString latin = QStringLiteral("The quick brown fox jumps over the dog. ");
    const QString japanese = QStringLiteral("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い所で泣");
    PdfBuilder pdf;
    for (int p = 0; p < pages; ++p) {
        const int page = pdf.AddPage();
        for (int line = 0; line < kLinesPerPage; ++line) {
            const bool jp = line % 2 == 1;
            pdf.AddText(page, (jp ? japanese : latin).left(40), 40, 800 - 15.5 * line, 11, jp);
        }
    }
    return pdf.Save(file);
}

// The path of a document of pages pages, or empty when it could not be built.
inline QString LongDocumentPath(int pages)
{
    static const QTemporaryDir dir;
    static std::map<int, QString> paths;
    auto found = paths.find(pages);
    if (found != paths.end())
        return found->second;
    const QString file = dir.filePath(QStringLiteral("%1-pages.pdf").arg(pages));
    const QString path = dir.isValid() && WriteLongDocument(file, pages) ? file : QString();
    paths[pages] = path;
    return path;
}

// CPU seconds of this process and of its children that have been waited for: the guarded
// reading's work is done in a child.
inline double CpuSeconds()
{
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

}  // namespace benchdocument
