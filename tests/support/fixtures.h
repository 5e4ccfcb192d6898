// Fixture files: documents of each kind, and damaged or protected ones, written into a folder.
#pragma once

#include <QByteArray>
#include <QString>

namespace fixtures {

// Two pages of Latin and Japanese text: "First page" / "日本語の行" and "Second page".
QByteArray TextPdf();
// One page holding only an image.
QByteArray ImagePdf();
// Two pages: an image and a caption on the first, text on the second.
QByteArray SplitPdf();
// One page with a rectangle: neither text nor image.
QByteArray BlankPdf();
// Three A4 pages for drawing: a blue block (40, 90, 160) over the lower left quarter of the
// first, then a green page and a red page.
QByteArray ThreeA4Pages();
// One empty page of w x h points.
QByteArray PageOfSize(double w, double h);
// A document whose pages carry "page text" and whose attachment carries text.
QByteArray AttachmentPdf(const QString& text);
// A document encrypted with a user password that nobody knows.
QByteArray PasswordPdf();

// A page set vertically: a horizontal running head, four columns (the third with "12" set
// across it, the fourth with ruby beside it) and a horizontal page number. Read in column order:
//   随筆　冬の町 / 雪の朝、町はまだ眠っていた。 / 川の水は冷たく、橋の上に人影はない。 /
//   　駅までの道は12分ほどである。 / とけいとう / 古い時計塔が朝を告げた。 / (empty) / - 27 -
QByteArray VerticalPdf();
// A vertical page under a horizontal title ("冬の町"; columns 町の東に小さな川がある。,
// 川沿いの道を歩くと、, 古い橋が見えてくる。), then a horizontal page ("二ページ目は横書きです。",
// "二行目の文。").
QByteArray MixedDirectionPdf();
// A horizontal page in two columns under a title across them, a note under the left column
// and a page number across the gutter. In reading order (TwoColumnText):
//   二段組みの報告 / (empty) / 左の段の一行目です。左の段は上から下 / へ読み、読み終えたら右の段の一番上へ /
//   移ります。 / 右の段の一行目です。右の段も上から下 / へ読みます。最後まで読んだら下の注へ /
//   進みます。 / (empty) / (empty) / 注：段の間の溝は二字分です。 / (empty) / - 1 -
QByteArray TwoColumnPdf();
QString TwoColumnText();

// A page of two lines in a standard font ("Quarterly report draft", "Prepared by the office"),
// and a page drawing a form that holds its text ("Form page text"), a knockout transparency group
// that the layout-keeping save leaves closed.
QByteArray ReportPdf();
// The text extraction reads from the pages of the PDF at path, not from its attachment.
QString PageText(const QString& path);

// Writes bytes to folder/name and returns the path.
QString Write(const QString& folder, const QString& name, const QByteArray& bytes);

}  // namespace fixtures
