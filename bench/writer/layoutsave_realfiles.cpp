// The layout-keeping save on a PDF from elsewhere: one word changed on each of three pages (the
// first, middle and last page with a word to change), saved in this process, and the result
// printed as one line:
//   FILE status=Saved|Refused|... changed=N refused=3,7 edits=PAGE:OLD>NEW,...
// A Latin word of four letters or more is written backwards; on pages without one, two adjacent
// ideographs swap (with --kanji the other way round: the edit Japanese TeX pages most need).
// With OUT.pdf the saved file is written there. Meant to be run file by file
// under a time limit by bench/writer/realfiles.sh.
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "pdfium/library.h"
#include "writer/layoutsave.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct Edit {
    int page;
    qsizetype at;
    QString from;
    QString to;
};

// By characters, not UTF-16 units: a character beyond the Basic Multilingual Plane stays whole.
QString Reversed(const QString& word)
{
    QList<uint> characters = word.toUcs4();
    std::reverse(characters.begin(), characters.end());
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), characters.size());
}

// The edit for the text of one page, if it has something to change.
std::optional<Edit> EditOf(const QString& pageText, int page, qsizetype offset, bool kanji)
{
    static const QRegularExpression latin(QStringLiteral("(?<![\\p{L}\\p{N}])[A-Za-z]{4,}(?![\\p{L}\\p{N}])"));
    static const QRegularExpression ideographs(QStringLiteral("\\p{Han}{2}"));
    std::vector<QRegularExpressionMatch> words;
    const auto latinWords = [&] {
        for (auto it = latin.globalMatch(pageText); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (Reversed(match.captured()) != match.captured())
                words.push_back(match);
        }
    };
    const auto ideographPairs = [&] {
        for (auto it = ideographs.globalMatch(pageText); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (Reversed(match.captured()) != match.captured())
                words.push_back(match);
        }
    };
    if (kanji)
        ideographPairs();
    else
        latinWords();
    if (words.empty() && kanji)
        latinWords();
    else if (words.empty())
        ideographPairs();
    if (words.empty())
        return std::nullopt;
    const QRegularExpressionMatch& word = words[words.size() / 2];
    return Edit{page, offset + word.capturedStart(), word.captured(), Reversed(word.captured())};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool kanji = argc > 1 && std::strcmp(argv[1], "--kanji") == 0;
    if (kanji) {
        --argc;
        ++argv;
    }
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::printf("%s ", argv[1]);
    PdfiumLibrary library;
    PdfFile file;
    ScopedPdfDocument document;
    if (file.Open(path))
        document = file.LoadDocument();
    if (!document) {
        std::printf("status=Unreadable\n");
        return 0;
    }
    const PdfReading reading = ReadPdf(document.get());
    if (reading.kind == DocumentKind::ImageOnly || reading.content.fromAttachment) {
        std::printf("status=NotText\n");
        return 0;
    }
    const QString& text = reading.content.text;
    const QList<int>& starts = reading.content.pageStarts;
    std::vector<Edit> candidates;
    for (qsizetype p = 0; p < starts.size(); ++p) {
        const qsizetype end = p + 1 < starts.size() ? starts.at(p + 1) : text.size();
        if (auto edit = EditOf(text.mid(starts.at(p), end - starts.at(p)), int(p) + 1, starts.at(p), kanji))
            candidates.push_back(*edit);
    }
    std::vector<Edit> edits;
    if (!candidates.empty()) {
        for (const std::size_t k : {std::size_t(0), candidates.size() / 2, candidates.size() - 1}) {
            if (std::none_of(edits.begin(), edits.end(), [&](const Edit& e) { return e.page == candidates[k].page; }))
                edits.push_back(candidates[k]);
        }
    }
    if (edits.empty()) {
        std::printf("status=NoWords\n");
        return 0;
    }
    QString edited = text;
    QString summary;
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        edited.replace(it->at, it->from.size(), it->to);
    for (const Edit& edit : edits)
        summary += QStringLiteral("%1%2:%3>%4").arg(summary.isEmpty() ? "" : ",").arg(edit.page).arg(edit.from, edit.to);

    LayoutSaveOptions options;
    options.removeSecurity = true;
    options.original = file.ReadAll();
    QByteArray pdf;
    const LayoutSaveResult result = BuildLayoutPdf(document.get(), edited, pdf, options);
    static const char* const kStatus[] = {"Saved", "Refused", "Forbidden", "Encrypted", "Cancelled", "Failed", "NotAnEdit"};
    QStringList refused;
    for (qsizetype k = 0; k < result.refusedPages.size(); ++k)
        refused.append(QStringLiteral("%1:%2").arg(result.refusedPages.at(k))
                           .arg(int(result.refusalReasons.value(k, PageRefusal::None))));
    std::printf("status=%s changed=%d refused=%s edits=%s\n", kStatus[int(result.status)], int(edits.size()),
                refused.isEmpty() ? "-" : qPrintable(refused.join(',')), summary.toUtf8().constData());
    if (argc > 2 && result.status == LayoutSaveStatus::Saved) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
            return 1;
    }
    return 0;
}
