// Writes the sample PDF that the run command opens: a few pages of Japanese and Latin text, the
// last one with a picture beside its text. "text" leaves the picture out; "image" writes pictures
// only, as a scan would be; "vertical" writes a page of columns set vertically, with a running
// head and a page number, and a horizontal page after it.
#include "pdfium/library.h"
#include "tests/support/japanesepdf.h"
#include "tests/support/pdfbuilder.h"

#include <QFile>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

const char* const kJapaneseLines[] = {
    "吾輩は猫である。名前はまだ無い。",
    "どこで生れたかとんと見当がつかぬ。",
    "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
    "吾輩はここで始めて人間というものを見た。",
    "しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。",
};

const char* const kLatinLines[] = {
    "Korvatelle opens a PDF and shows its text for editing.",
    "Lines are rebuilt from the position of every character.",
    "Saving writes a new A4 PDF that carries the text itself.",
};

void AddTextPage(PdfBuilder& pdf, int number)
{
    const int page = pdf.AddPage();
    double y = 780;
    pdf.AddText(page, QStringLiteral("第%1章　サンプル / Sample chapter %1").arg(number), 60, y, 16, true);
    y -= 40;
    for (const char* line : kJapaneseLines) {
        pdf.AddText(page, QString::fromUtf8(line), 60, y, 12, true);
        y -= 20;
    }
    y -= 20;  // a paragraph gap: one empty line in the editor
    for (const char* line : kLatinLines) {
        pdf.AddText(page, QString::fromUtf8(line), 60, y, 12);
        y -= 20;
    }
}

// Empty when the Mincho font file is missing.
QByteArray VerticalSample()
{
    using japanesepdf::Direction;
    japanesepdf::Page vertical;
    vertical.runs = japanesepdf::Columns({QStringLiteral("春の野に出て若菜摘む。"), QStringLiteral("夏は夜、月の頃はさらなり。"),
                                          QStringLiteral("秋は夕暮れ、山の端近う。"), QStringLiteral("冬はつとめて、雪の降りたる。")},
                                         500, 760, 12, 21);
    vertical.runs.append({QStringLiteral("四季の随筆"), 60, 800, 9, Direction::Horizontal});
    vertical.runs.append({QStringLiteral("- 1 -"), 285, 420, 9, Direction::Horizontal});
    japanesepdf::Page horizontal;
    horizontal.runs = {{QStringLiteral("二ページ目は横書きです。"), 60, 780, 12, Direction::Horizontal}};
    japanesepdf::Page columns;
    columns.runs = japanesepdf::Lines({QStringLiteral("左の段の一行目です。左の段は上から下"), QStringLiteral("へ読み、読み終えたら右の段の一番上へ"),
                                       QStringLiteral("移ります。")},
                                      60, 750);
    columns.runs += japanesepdf::Lines({QStringLiteral("右の段の一行目です。右の段も上から下"), QStringLiteral("へ読みます。最後まで読んだら次の頁へ"),
                                        QStringLiteral("右の段の最後の行です。")},
                                       264, 750);
    columns.runs.prepend({QStringLiteral("三ページ目は二段組みです。"), 150, 780, 16, Direction::Horizontal});
    return japanesepdf::Build({vertical, horizontal, columns});
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const QString kind = args.size() == 3 ? args.at(2) : QStringLiteral("sample");
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: makesample OUT.pdf [sample|text|image|vertical]\n");
        return 2;
    }
    if (kind == QLatin1String("vertical")) {
        const QByteArray bytes = VerticalSample();
        QFile out(args.at(1));
        return !bytes.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() ? 0 : 1;
    }
    PdfiumLibrary library;
    PdfBuilder pdf;
    if (kind == QLatin1String("image")) {
        const QColor colours[] = {QColor(40, 90, 160), QColor(170, 60, 40), QColor(60, 140, 70)};
        for (const QColor& colour : colours)
            pdf.AddImage(pdf.AddPage(), QRectF(60, 60, 475, 720), colour);
        return pdf.Save(args.at(1)) ? 0 : 1;
    }
    for (int number = 1; number <= 3; ++number)
        AddTextPage(pdf, number);
    if (kind == QLatin1String("text"))
        return pdf.Save(args.at(1)) ? 0 : 1;
    const int last = pdf.AddPage();
    pdf.AddText(last, QStringLiteral("図1　青い四角形 / Figure 1: a blue square"), 60, 780, 12, true);
    pdf.AddImage(last, QRectF(60, 480, 260, 260));
    pdf.AddText(last, QStringLiteral("画像のあるページは分割表示で開きます。"), 60, 450, 12, true);
    return pdf.Save(args.at(1)) ? 0 : 1;
}
