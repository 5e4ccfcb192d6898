#include "document/attachment.h"
#include "writer/fontsubset.h"
#include "writer/pdfmemorywriter.h"
#include "writer/sharedresources.h"
#include "writer/textlayout.h"
#include "writer/textpages.h"
#include "writer/writetextpdf.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/testmain.h"
#include "tests/writer/uncuttablefont.h"
#include "tests/writer/writtenpdf.h"

extern "C" {
size_t FPDFFont_GetBaseFontName(FPDF_FONT font, char* buffer, size_t length);
FPDF_BOOL FPDFFont_GetFontData(FPDF_FONT font, uint8_t* buffer, size_t buflen, size_t* out_buflen);
}

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray Build(const QString& text, bool a4, const WriterFont& font = MinchoFont())
{
    QByteArray pdf;
    return BuildTextPdf(text, a4, 96, font, pdf) == WriteResult::Written ? pdf : QByteArray();
}

// The same pages built in one document, the way a text of a single run is built.
QByteArray BuildInOneDocument(const QString& text, const QByteArray& fontBytes)
{
    ScopedPdfDocument document(FPDF_CreateNewDocument());
    const FallbackGlyphs fallback = ReadFallbackGlyphs(fontBytes, MinchoFont().fallbackPath, text);
    if (!BuildTextPages(document.get(), fontBytes, LayoutLines(text, nullptr), INT_MAX, {}, fallback)
        || !WriteEditTextAttachment(document.get(), text))
        return {};
    PdfMemoryWriter writer;
    return FPDF_SaveAsCopy(document.get(), &writer, FPDF_NO_INCREMENTAL) ? writer.bytes : QByteArray();
}

// Lines of mixed Japanese and Latin; each line brings a kanji of its own, so that every run of
// pages needs a different set of glyphs.
QString MixedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("第%1行 日本語とLatin %2").arg(i + 1).arg(QChar(0x4E00 + i % 2000)));
    return lines.join(QLatin1Char('\n'));
}

// The tags of a TrueType file's table directory.
QStringList TableTags(const QByteArray& font)
{
    QStringList tags;
    if (font.size() < 12)
        return tags;
    const int tables = qFromBigEndian<quint16>(font.constData() + 4);
    for (qsizetype record = 12; record < 12 + 16 * qsizetype(tables) && record + 16 <= font.size(); record += 16)
        tags.append(QString::fromLatin1(font.mid(record, 4)));
    return tags;
}

// A text object of the first page: where it starts, what it reads, and its font.
struct Piece {
    int x;  // hundredths of a point
    QString text;
    QString font;
    bool operator==(const Piece&) const = default;
};

char* toString(const Piece& piece)
{
    return QTest::toString(QStringLiteral("%1 \"%2\" %3").arg(piece.x).arg(piece.text, piece.font));
}

QString BaseFontName(FPDF_FONT font)
{
    const size_t length = FPDFFont_GetBaseFontName(font, nullptr, 0);
    QByteArray name(qsizetype(length), '\0');
    FPDFFont_GetBaseFontName(font, name.data(), length);
    return QString::fromLatin1(name.constData());
}

QByteArray FontData(FPDF_FONT font)
{
    size_t length = 0;
    if (!FPDFFont_GetFontData(font, nullptr, 0, &length))
        return {};
    QByteArray data(qsizetype(length), '\0');
    return FPDFFont_GetFontData(font, reinterpret_cast<uint8_t*>(data.data()), length, &length) ? data : QByteArray();
}

// Whether the embedded font draws every character of text with a glyph of its own: one the
// font's character map names and that has an outline, never the missing glyph.
bool DrawsEveryCharacter(const QByteArray& font, const QString& text)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool draws = FT_Init_FreeType(&library) == 0
                 && FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.constData()), FT_Long(font.size()),
                                       0, &face) == 0;
    for (const char32_t c : text.toUcs4()) {
        if (!draws)
            break;
        if (c == U' ')
            continue;
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        draws = glyph != 0 && FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0 && face->glyph->outline.n_points > 0;
    }
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
    return draws;
}

// The text objects of the first page, each checked to draw its characters from its own font.
QList<Piece> FirstPagePieces(const QByteArray& pdf, bool& everyGlyphDrawn)
{
    QList<Piece> pieces;
    everyGlyphDrawn = true;
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
    ScopedPdfPage page(document ? FPDF_LoadPage(document.get(), 0) : nullptr);
    ScopedPdfTextPage textPage(page ? FPDFText_LoadPage(page.get()) : nullptr);
    if (!textPage)
        return pieces;
    for (int i = 0; i < FPDFPage_CountObjects(page.get()); ++i) {
        FPDF_PAGEOBJECT object = FPDFPage_GetObject(page.get(), i);
        FS_MATRIX matrix{};
        FPDFPageObj_GetMatrix(object, &matrix);
        FPDF_FONT font = FPDFTextObj_GetFont(object);
        // PDFium's reading ends an object with a space where a gap follows it.
        const QString text = TextOfObject(object, textPage.get()).trimmed();
        everyGlyphDrawn = everyGlyphDrawn && DrawsEveryCharacter(FontData(font), text);
        pieces.append({qRound(matrix.e * 100), text, BaseFontName(font)});
    }
    return pieces;
}

}  // namespace

Q_DECLARE_METATYPE(Piece)

class TestTextPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cutFontDrawsAsTheWholeFont_data();
    void cutFontDrawsAsTheWholeFont();
    void charactersSharingAGlyphReadBackAsTyped();
    void cutFontLeavesOutHinting();
    void aFontThatCannotBeCutGoesInWholeOnce();
    void runsGiveTheSamePagesAsOneDocument();
    void runBoundariesKeepEveryLine();
    void mergingRunsChangesNoPageNorTheAttachment();
    void tabsAndMissingGlyphs_data();
    void tabsAndMissingGlyphs();
    void aCharacterNoFontHasStaysTheMainFontsBox();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    QByteArray Poppler(const QString& tool, const QStringList& args);
    QImage Render(const QByteArray& pdf, int page);
    QString TextOf(const QByteArray& pdf);
    QStringList Fonts(const QByteArray& pdf);
    WriterFont Uncuttable();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextPages::initTestCase()
{
    if (!QFile::exists(FixtureFontPath()))
        QSKIP("the IPA Mincho font package is not installed");
    for (const char* tool : {"pdftoppm", "pdftotext", "pdffonts"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("poppler-utils is not installed");
    }
}

void TestTextPages::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

QByteArray TestTextPages::Poppler(const QString& tool, const QStringList& args)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(tool), args);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The page, 1-based, as pdftoppm draws it at 150 dpi.
QImage TestTextPages::Render(const QByteArray& pdf, int page)
{
    const QString in = Path(QStringLiteral("render.pdf"));
    const QString out = Path(QStringLiteral("render"));
    if (!WriteFile(in, pdf))
        return {};
    const QString number = QString::number(page);
    Poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"),
                                         QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                                         QStringLiteral("-singlefile"), in, out});
    QImage image(out + QStringLiteral(".png"));
    QFile::remove(out + QStringLiteral(".png"));
    return image;
}

QString TestTextPages::TextOf(const QByteArray& pdf)
{
    const QString in = Path(QStringLiteral("text.pdf"));
    if (!WriteFile(in, pdf))
        return {};
    return QString::fromUtf8(Poppler(QStringLiteral("pdftotext"), {in, QStringLiteral("-")}));
}

// One line per font of the file as pdffonts lists it: name, type, encoding, embedded, ...
QStringList TestTextPages::Fonts(const QByteArray& pdf)
{
    const QString in = Path(QStringLiteral("fonts.pdf"));
    if (!WriteFile(in, pdf))
        return {};
    QStringList lines = QString::fromUtf8(Poppler(QStringLiteral("pdffonts"), {in})).split(QLatin1Char('\n'),
                                                                                          Qt::SkipEmptyParts);
    return lines.mid(2);  // past the heading and its rule
}

WriterFont TestTextPages::Uncuttable()
{
    const WriterFont font{Path(QStringLiteral("uncuttable.ttf")), QStringLiteral("試験明朝")};
    const QByteArray bytes = UncuttableFont(ReadFile(FixtureFontPath()));
    return !bytes.isEmpty() && WriteFile(font.path, bytes) ? font : WriterFont{};
}

void TestTextPages::cutFontDrawsAsTheWholeFont_data()
{
    QTest::addColumn<bool>("a4");
    QTest::newRow("normal") << false;
    QTest::newRow("A4") << true;
}

// A font the subsetter refuses is embedded whole, so the same text in IPA Mincho and in its
// uncuttable copy compares the cut font with the whole one.
void TestTextPages::cutFontDrawsAsTheWholeFont()
{
    QFETCH(bool, a4);
    const QString text = QStringLiteral("吾輩は猫である。名前はまだ無い。The quick brown fox jumps over 13 lazy dogs.\n")
                         // characters the font lacks (an emoji, a CJK extension B character, a lone
                         // surrogate) beside one it has
                         + QString::fromUcs4(U"lacking \U0001F600 \U00020BB7 ") + QChar(0xD83D)
                         + QString::fromUcs4(U" present \U00020B9F\n")
                         + QStringLiteral("\t長い段落は画面の幅を超えて続きます。").repeated(4) + QLatin1Char('\n')
                         + MixedLines(44);
    WriterFont uncuttable = Uncuttable();
    QVERIFY(!uncuttable.path.isEmpty());
    uncuttable.fallbackPath = MinchoFont().fallbackPath;
    const QByteArray cut = Build(text, a4);
    const QByteArray whole = Build(text, a4, uncuttable);
    QVERIFY(!cut.isEmpty());
    QVERIFY2(cut.size() < 60000, qPrintable(QString::number(cut.size())));
    QVERIFY2(whole.size() > 5000000, qPrintable(QString::number(whole.size())));

    const QList<WrittenPage> pages = ReadWrittenPages(cut);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages, ReadWrittenPages(whole));
    const QString extracted = TextOf(cut);
    QVERIFY(extracted.startsWith(QStringLiteral("吾輩は猫である。名前はまだ無い。The quick brown fox")));
    QCOMPARE(extracted, TextOf(whole));
    for (int page = 1; page <= pages.size(); ++page) {
        const QImage drawn = Render(cut, page);
        QVERIFY(!drawn.isNull());
        QVERIFY2(drawn == Render(whole, page), qPrintable(QStringLiteral("page %1").arg(page)));
    }
    // IPA Mincho and, for U+20BB7, IPAmj Mincho.
    const QStringList fonts = Fonts(cut);
    QCOMPARE(fonts.size(), 2);
    for (const QString& font : fonts)
        QCOMPARE(font.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1, 4), (QStringList{"CID", "TrueType", "Identity-H", "yes"}));
}

// IPA Mincho draws some characters with the glyph of another one ("-" and the soft hyphen, "〜"
// and "～"). The whole font's ToUnicode map gives such a glyph one of its characters, so a
// hyphen read back as a soft hyphen; a cut of a text that uses one of the pair maps it to that.
void TestTextPages::charactersSharingAGlyphReadBackAsTyped()
{
    const QString line = QStringLiteral("well-known 13-14 a~b 波〜 ダッシュ— ¥100 中·黒 a b");
    const WriterFont uncuttable = Uncuttable();
    QVERIFY(!uncuttable.path.isEmpty());
    const QByteArray cut = Build(line, false);
    const QByteArray whole = Build(line, false, uncuttable);

    const QList<WrittenPage> pages = ReadWrittenPages(cut);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().lines.size(), 1);
    QCOMPARE(pages.first().lines.first().text, line);
    QCOMPARE(TextOf(cut).trimmed(), line);
    QVERIFY(Render(cut, 1) == Render(whole, 1));
}

// Hinting is a third of a cut's size and changes nothing pdftoppm draws (the comparison with
// the whole font above keeps the font's hinting on one side).
void TestTextPages::cutFontLeavesOutHinting()
{
    const QByteArray whole = ReadFile(FixtureFontPath());
    QByteArray cut;
    QVERIFY(SubsetFont(whole, QStringLiteral("吾輩は猫である。Latin 123"), cut));
    const QStringList tags = TableTags(cut);
    QVERIFY2(tags.contains(QStringLiteral("glyf")) && tags.contains(QStringLiteral("cmap")), qPrintable(tags.join(' ')));
    for (const char* hinting : {"fpgm", "prep", "cvt "})
        QVERIFY2(!tags.contains(QLatin1String(hinting)), hinting);
    QVERIFY(TableTags(whole).contains(QStringLiteral("fpgm")));  // the font has hinting to leave out
}

void TestTextPages::aFontThatCannotBeCutGoesInWholeOnce()
{
    const WriterFont uncuttable = Uncuttable();
    QVERIFY(!uncuttable.path.isEmpty());
    const int pageCount = kPagesPerRun + 2;
    const QByteArray pdf = Build(MixedLines(pageCount * 41), false, uncuttable);
    QCOMPARE(ReadWrittenPages(pdf).size(), pageCount);
    QCOMPARE(Fonts(pdf).size(), 1);
    const qsizetype fontSize = QFile(FixtureFontPath()).size();
    QVERIFY2(pdf.size() > fontSize / 2 && pdf.size() < fontSize, qPrintable(QString::number(pdf.size())));
}

// A text longer than one run is built run by run and imported; the file must hold the same
// pages as one built in a single document: the same text objects at the same places, drawn the
// same, and the same attachment, with the font once.
void TestTextPages::runsGiveTheSamePagesAsOneDocument()
{
    const int pageCount = kPagesPerRun + 3;
    const QString text = MixedLines(pageCount * 41 - 5);
    const QByteArray inRuns = Build(text, false);
    const QByteArray inOne = BuildInOneDocument(text, ReadFile(FixtureFontPath()));
    QVERIFY(!inRuns.isEmpty());
    QVERIFY(!inOne.isEmpty());
    // Built in two runs, each with its copy of the same cuts; the file keeps one of each: IPA
    // Mincho, and IPAmj Mincho for the rarer kanji of the lines.
    QCOMPARE(Fonts(inRuns).size(), 2);
    QCOMPARE(Fonts(inOne).size(), 2);
    QVERIFY2(inRuns.size() <= inOne.size(), qPrintable(QStringLiteral("%1 %2").arg(inRuns.size()).arg(inOne.size())));

    const QList<WrittenPage> pages = ReadWrittenPages(inRuns);
    QCOMPARE(pages.size(), pageCount);
    // A line ending in a kanji beyond IPA Mincho is two text objects on one baseline.
    QSet<int> lastPageBaselines;
    for (const PlacedLine& line : pages.last().lines)
        lastPageBaselines.insert(line.y);
    QCOMPARE(lastPageBaselines.size(), 36);
    QCOMPARE(pages, ReadWrittenPages(inOne));
    QCOMPARE(TextOf(inRuns), TextOf(inOne));
    for (int page : {1, kPagesPerRun, kPagesPerRun + 1, pageCount})
        QVERIFY2(Render(inRuns, page) == Render(inOne, page), qPrintable(QStringLiteral("page %1").arg(page)));

    for (const QByteArray& pdf : {inRuns, inOne}) {
        ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
        QString attached;
        QVERIFY(ReadEditTextAttachment(document.get(), attached));
        QCOMPARE(attached, text);
    }
}

// Runs of every length from one page up, over pages with empty lines and a last page that holds
// only the empty line after a final line feed.
void TestTextPages::runBoundariesKeepEveryLine()
{
    const QString text = MixedLines(100) + QStringLiteral("\n\n\n") + MixedLines(60) + QStringLiteral("\n")
                         + MixedLines(2) + QStringLiteral("\n");  // 41 * 4 lines and one more
    const QStringList lines = LayoutLines(text, nullptr);
    QCOMPARE(LayoutPageCount(lines.size()), 5);
    const QByteArray fontBytes = ReadFile(FixtureFontPath());
    const auto pagesOf = [&](int pagesPerRun) {
        ScopedPdfDocument document(FPDF_CreateNewDocument());
        return BuildTextPages(document.get(), fontBytes, lines, pagesPerRun) ? ReadWrittenPages(document.get())
                                                                             : QList<WrittenPage>();
    };
    const QList<WrittenPage> inOne = pagesOf(INT_MAX);
    QCOMPARE(inOne.size(), 5);
    QCOMPARE(inOne.last().objects, 0);
    for (int pagesPerRun = 1; pagesPerRun <= 4; ++pagesPerRun)
        QVERIFY2(pagesOf(pagesPerRun) == inOne, qPrintable(QString::number(pagesPerRun)));
}

// Merging the runs' copies of the font changes no page and not the attachment: every page reads
// the same text from the same places, which the save checks on one page a run only.
void TestTextPages::mergingRunsChangesNoPageNorTheAttachment()
{
    const QString text = MixedLines(41 * 7);
    ScopedPdfDocument document(FPDF_CreateNewDocument());
    QVERIFY(BuildTextPages(document.get(), ReadFile(FixtureFontPath()), LayoutLines(text, nullptr), 2));
    QVERIFY(WriteEditTextAttachment(document.get(), text));
    PdfMemoryWriter writer;
    QVERIFY(FPDF_SaveAsCopy(document.get(), &writer, FPDF_NO_INCREMENTAL));
    QByteArray merged;
    QVERIFY(MergeDuplicateResources(writer.bytes, merged));
    QVERIFY(merged.size() < writer.bytes.size());
    QVERIFY(PdfsReadAlike(merged, writer.bytes));
    const QList<WrittenPage> pages = ReadWrittenPages(merged);
    QCOMPARE(pages.size(), 7);
    QCOMPARE(pages, ReadWrittenPages(writer.bytes));
}

KORVATELLE_CORE_TEST_MAIN(TestTextPages)
#include "tst_textpages.moc"

void TestTextPages::tabsAndMissingGlyphs_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<Piece>>("pieces");
    QTest::addColumn<QString>("read");  // pdftotext -layout, runs of spaces as one

    const QString ipa = QStringLiteral("IPAMincho");
    const QString mj = QStringLiteral("IPAmjMincho");
    // Tab stops every 48 points (eight half-width cells of 6) from the margin at 50.
    QTest::newRow("tab after a letter") << QStringLiteral("a\tb") << QList<Piece>{{5000, "a", ipa}, {9800, "b", ipa}}
                                        << QStringLiteral("a b");
    QTest::newRow("tab after eight cells goes to the next stop")
        << QStringLiteral("12345678\tX") << QList<Piece>{{5000, "12345678", ipa}, {14600, "X", ipa}}
        << QStringLiteral("12345678 X");
    QTest::newRow("leading and repeated tabs")
        << QStringLiteral("\t漢\t\tz") << QList<Piece>{{9800, "漢", ipa}, {19400, "z", ipa}} << QStringLiteral("漢 z");
    QTest::newRow("a line of tabs alone") << QStringLiteral("\t\t") << QList<Piece>{} << QString();
    QTest::newRow("character beyond IPA Mincho, from IPAmj Mincho")
        << QString::fromUcs4(U"\U00020BB7野家") << QList<Piece>{{5000, QString::fromUcs4(U"\U00020BB7"), mj}, {6200, "野家", ipa}}
        << QString::fromUcs4(U"\U00020BB7野家");
    // 776/2048 em, cut to 378 thousandths as the font's widths give it: 4.536 points.
    QTest::newRow("narrow fallback character moves what follows by its own width")
        << QStringLiteral("Ĩa") << QList<Piece>{{5000, "Ĩ", mj}, {5454, "a", ipa}} << QStringLiteral("Ĩa");
    QTest::newRow("fallback character after a tab")
        << QString::fromUcs4(U"x\t\U00020BB7") << QList<Piece>{{5000, "x", ipa}, {9800, QString::fromUcs4(U"\U00020BB7"), mj}}
        << QString::fromUcs4(U"x \U00020BB7");
    QTest::newRow("IPA Mincho's own character beyond the BMP stays in it")
        << QString::fromUcs4(U"\U00020B9Fる") << QList<Piece>{{5000, QString::fromUcs4(U"\U00020B9Fる"), ipa}}
        << QString::fromUcs4(U"\U00020B9Fる");
}

// Each line is drawn the same in both layouts; every character comes from a glyph of the font
// of its text object, and the attachment keeps the text as typed.
void TestTextPages::tabsAndMissingGlyphs()
{
    QFETCH(QString, line);
    QFETCH(QList<Piece>, pieces);
    QFETCH(QString, read);
    if (!QFile::exists(MinchoFont().fallbackPath))
        QSKIP("the IPAmj Mincho font package is not installed");
    for (const bool a4 : {false, true}) {
        const QByteArray pdf = Build(line, a4);
        QVERIFY(!pdf.isEmpty());
        bool everyGlyphDrawn = false;
        QCOMPARE(FirstPagePieces(pdf, everyGlyphDrawn), pieces);
        QVERIFY(everyGlyphDrawn);
        QCOMPARE(ReadWrittenPages(pdf).first().lines.size(), pieces.size());
        const QString in = Path(QStringLiteral("layout.pdf"));
        QVERIFY(WriteFile(in, pdf));
        const QString layout = QString::fromUtf8(Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), in, QStringLiteral("-")}));
        QCOMPARE(layout.simplified(), read);
        ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
        QString attached;
        QVERIFY(ReadEditTextAttachment(document.get(), attached));
        QCOMPARE(attached, line);
    }
}

// Neither font has U+10FFFD: it is set in the main font as its missing glyph, which maps to no
// character, within the one text object of the line.
void TestTextPages::aCharacterNoFontHasStaysTheMainFontsBox()
{
    const QByteArray pdf = Build(QString::fromUcs4(U"a\U0010FFFDb"), false);
    bool everyGlyphDrawn = false;
    QCOMPARE(FirstPagePieces(pdf, everyGlyphDrawn), (QList<Piece>{{5000, "ab", QStringLiteral("IPAMincho")}}));
}
