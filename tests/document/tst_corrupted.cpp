// Damaged and hostile PDFs down the whole reading path that opening a file takes. Every variant
// either fails to load, which the window reports as "PDFを開けませんでした。", or opens and is
// read to the end; none crashes, hangs or leaks (the sanitizer build checks the last).
#include "document/attachment.h"
#include "document/cleantext.h"
#include "document/pdfreader.h"
#include "pdfium/scoped.h"
#include "pdfium/strings.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>

namespace {

// No single file may keep the reader longer than this; a working read takes milliseconds.
constexpr qint64 kHangBoundMs = 20000;

// While opened is false the other fields are bare defaults, so check it before calling
// Inconsistency.
struct Outcome {
    bool opened = false;
    int pdfPages = 0;
    DocumentKind kind = DocumentKind::Text;
    DocumentText content;
    QString shown;  // what the editor would hold
};

// The window's reading path: load by file name, image scan, attachment or extraction, state.
Outcome Open(const QString& path)
{
    Outcome outcome;
    ScopedPdfDocument document(FPDF_LoadDocument(pdfium::ToPath(path).constData(), nullptr));
    if (!document)
        return outcome;
    outcome.opened = true;
    outcome.pdfPages = FPDF_GetPageCount(document.get());
    const bool hasImage = DocumentHasImage(document.get());
    outcome.content = ReadDocumentText(document.get());
    outcome.kind = ClassifyDocument(hasImage, outcome.content.text);
    // content.text stays as it was read. The editor's version is a copy, first normalised and then
    // cleaned, and the control character check looks at that copy.
    outcome.shown = NormalizeLineBreaks(outcome.content.text);
    CleanText(outcome.shown);
    return outcome;
}

// What must hold for any document that opened, whatever its damage.
QString Inconsistency(const Outcome& o)
{
    const DocumentText& c = o.content;
    if (!std::is_sorted(c.pageStarts.begin(), c.pageStarts.end()))
        return QStringLiteral("page starts out of order");
    // Attached text has pages of its own, so its count is held against pageStarts and not against
    // the PDF's pages. Extracted text needs one start per PDF page, and a negative page count
    // calls for an empty list.
    if (c.fromAttachment) {
        if (c.pageStarts.isEmpty() || c.pageStarts.first() != 0 || c.pageCount != c.pageStarts.size())
            return QStringLiteral("text pages inconsistent");
    } else if (c.pageCount != o.pdfPages || c.pageStarts.size() != std::max(0, o.pdfPages)) {
        return QStringLiteral("PDF pages inconsistent");
    }
    for (const QChar ch : o.shown) {
        if (ch.unicode() < 0x20 && ch != u'\t' && ch != u'\r' && ch != u'\n')
            return QStringLiteral("control character shown");
    }
    return {};
}

// The caller's array stays intact. XOR with 0xFF inverts all eight bits, so the byte is sure to
// differ: '0' (0x30) becomes 0xCF. The offset has to lie inside the array.
QByteArray Flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes.at(at) ^ 0xFF);
    return bytes;
}

// The data of the first stream from offset on: from after "stream" and its line break to
// "endstream". Empty when there is none.
QPair<qsizetype, qsizetype> StreamBody(const QByteArray& bytes, qsizetype from)
{
    // Only a dictionary end directly followed by the keyword matches; with a line break between
    // ">>" and "stream" nothing is found. The 8 below is the length of this pattern.
    const qsizetype at = bytes.indexOf(">>stream", from);
    if (at < 0)
        return {};
    qsizetype begin = at + 8;
    if (bytes.mid(begin, 2) == "\r\n")
        begin += 2;
    else if (bytes.mid(begin, 1) == "\n")
        ++begin;
    // A line break before endstream counts as part of the body. A body without bytes is reported
    // as {0, 0}, the same as no stream.
    const qsizetype end = bytes.indexOf("endstream", begin);
    return end > begin ? QPair<qsizetype, qsizetype>{begin, end} : QPair<qsizetype, qsizetype>{};
}

QList<QPair<qsizetype, qsizetype>> StreamBodies(const QByteArray& bytes)
{
    QList<QPair<qsizetype, qsizetype>> bodies;
    // Each search resumes at the previous body's end, so the offsets grow and the loop finishes.
    for (auto body = StreamBody(bytes, 0); body.second > 0; body = StreamBody(bytes, body.second))
        bodies.append(body);
    return bodies;
}

QByteArray Replaced(QByteArray bytes, const QByteArray& before, const QByteArray& after)
{
    // The last occurrence is the one changed. An empty result means the pattern was missing; the
    // tests check for it, so an undamaged file can't pass as a variant.
    const qsizetype at = bytes.lastIndexOf(before);
    return at < 0 ? QByteArray() : bytes.replace(at, before.size(), after);
}

// The documents the damage is done to.
QByteArray LatinText()
{
    PdfBuilder pdf;
    const int first = pdf.AddPage();
    pdf.AddText(first, QStringLiteral("First line"), 72, 700);
    pdf.AddText(first, QStringLiteral("Second line"), 72, 686);
    pdf.AddText(pdf.AddPage(), QStringLiteral("Next page"), 72, 700);
    return pdf.Bytes();
}

QByteArray ManyPages()
{
    PdfBuilder pdf;
    for (int i = 0; i < 60; ++i)
        pdf.AddText(pdf.AddPage(), QStringLiteral("Page %1").arg(i + 1), 72, 700);
    return pdf.Bytes();
}

const QString kAttachedText = QStringLiteral(u"編集したテキスト\r\nline two");

QByteArray Attachment()
{
    return fixtures::AttachmentPdf(kAttachedText);
}

enum class Damage { Truncate, TruncateCoarse, FlipXref, FlipStreams, BreakTrailer, WrongCount };

// One damaged copy of a document, made when it is needed: the copies of a large file would not
// fit in memory together.
using Variant = std::function<QByteArray(const QByteArray&)>;

Variant Cut(qsizetype length)
{
    return [length](const QByteArray& pdf) { return pdf.left(length); };
}

Variant Flip(qsizetype at)
{
    return [at](const QByteArray& pdf) { return Flipped(pdf, at); };
}

Variant Replace(const QByteArray& before, const QByteArray& after)
{
    return [before, after](const QByteArray& pdf) { return Replaced(pdf, before, after); };
}

// Offsets are worked out once on the intact document and captured as absolute positions, so a
// variant must be applied to the very bytes passed in here.
QList<Variant> Variants(const QByteArray& pdf, Damage damage)
{
    QList<Variant> variants;
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    // Searching backwards from the trailer finds the keyword that opens the table; a search from
    // the end would hit the "xref" inside "startxref".
    const qsizetype xref = pdf.lastIndexOf("xref", trailer);
    const qsizetype start = pdf.lastIndexOf("startxref");
    switch (damage) {
    case Damage::Truncate:
    case Damage::TruncateCoarse: {
        const qsizetype cuts = damage == Damage::Truncate ? 97 : 23;
        // The division rounds down, so with 97 cuts 9,700 bytes give a step of 100, but 1,000
        // bytes a step of 10 and 100 cuts. The minimum of 1 keeps the loop moving for tiny files.
        // The first cut, at 0, is an empty file.
        const qsizetype step = std::max<qsizetype>(1, pdf.size() / cuts);
        for (qsizetype at = 0; at < pdf.size(); at += step)
            variants.append(Cut(at));
        if (damage == Damage::Truncate) {
            for (qsizetype at = trailer; at < pdf.size(); ++at)  // every cut of the tail
                variants.append(Cut(at));
        }
        break;
    }
    case Damage::FlipXref: {
        // In a table of 3,000 bytes every 20th byte gets a variant; in one under 300 bytes each
        // byte does.
        const qsizetype step = std::max<qsizetype>(1, (trailer - xref) / 150);
        for (qsizetype at = xref; at < trailer; at += step)
            variants.append(Flip(at));
        break;
    }
    case Damage::FlipStreams: {
        const QList<QPair<qsizetype, qsizetype>> bodies = StreamBodies(pdf);
        // 60 streams give a stride of 5 and 12 tested streams; up to 23 streams the stride is 1
        // and all are tested.
        const qsizetype stride = std::max<qsizetype>(1, bodies.size() / 12);  // at most about 12 streams
        for (qsizetype i = 0; i < bodies.size(); i += stride) {
            const auto [begin, end] = bodies.at(i);
            const qsizetype length = end - begin;
            for (const qsizetype at : {begin, begin + 1, begin + length / 2, end - 1})
                variants.append(Flip(at));
            // Structured bindings are captured through initialisers because C++17 doesn't allow
            // capturing them by name. A body of 30 bytes gets 10 zeros from its offset 10 on.
            variants.append([begin = begin, length](const QByteArray& pdf) {  // a run of zeros
                const qsizetype run = std::min<qsizetype>(16, length / 3);
                return QByteArray(pdf).replace(begin + length / 3, run, QByteArray(run, '\0'));
            });
            // Taking out the second half also moves all later bytes down, so the table offsets of
            // later objects and the startxref number no longer fit either.
            variants.append([begin = begin, end = end, length](const QByteArray& pdf) {  // shorter than /Length
                return pdf.left(begin + length / 2) + pdf.mid(end);
            });
        }
        break;
    }
    case Damage::BreakTrailer: {
        const QByteArray beforeStart = pdf.left(start);
        const QByteArray xrefOffset = QByteArray::number(xref);
        // 9 is the length of "startxref" and its line break takes one or two bytes, so offset is
        // the first digit of the table's position. Inserting there turns 1234 into 91234 or -1234.
        const qsizetype offset = start + 9 + (pdf.mid(start + 9, 2) == "\r\n" ? 2 : 1);
        const qsizetype dictionary = pdf.indexOf("<<", trailer);
        // The /Root patterns rely on the documents writing the catalog as object 1. These edits
        // lie behind the table, so its offsets stay right even where "99" adds a byte.
        variants = {
            Replace("/Root", "/Rxxx"),
            Replace("/Root 1 0 R", "/Root 99 0 R"),
            Replace("/Root 1 0 R", "/Root 3 0 R"),  // the info dictionary as the catalog
            Replace("trailer", "xxxxxxx"),
            [dictionary](const QByteArray& pdf) { return QByteArray(pdf).replace(dictionary, 2, "  "); },
            [offset](const QByteArray& pdf) { return QByteArray(pdf).insert(offset, '9'); },
            [offset](const QByteArray& pdf) { return QByteArray(pdf).insert(offset, '-'); },
            [beforeStart](const QByteArray&) { return beforeStart + "startxref\n0\n%%EOF\n"; },
            [beforeStart](const QByteArray&) { return beforeStart + "startxref\n99999999999999999999\n%%EOF\n"; },
            Cut(pdf.lastIndexOf("%%EOF")),
            Cut(trailer),
            Cut(xref),
            [xref](const QByteArray& pdf) { return pdf + pdf.mid(xref); },  // a second trailer after the first
            [trailer, xrefOffset](const QByteArray& pdf) {  // a trailer whose /Prev is its own table
                // The table is kept and both /Prev and startxref lead to it, so a reader that
                // follows /Prev without remembering where it has been would go round forever.
                return pdf.left(trailer) + "trailer\n<< /Size 1 /Root 1 0 R /Prev " + xrefOffset
                    + " >>\nstartxref\n" + xrefOffset + "\n%%EOF\n";
            },
        };
        break;
    }
    case Damage::WrongCount:
        for (const char* count : {"2147483647", "-2147483648", "99999999999999999999", "-1", "0", "1e308"}) {
            variants.append([count = QByteArray(count)](const QByteArray& pdf) {
                // 7 is the length of "/Count ". The old number is taken to run up to the next
                // slash, so another key has to follow it. A new value of another length shifts the
                // rest of the file and makes later table offsets stale too.
                const qsizetype at = pdf.indexOf("/Count ") + 7;
                return QByteArray(pdf).replace(at, pdf.indexOf('/', at) - at, count);
            });
        }
        break;
    }
    return variants;
}

}  // namespace

// Lets Damage serve as a test data column. The macro specialises a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Damage)

class TestCorrupted : public QObject {
    Q_OBJECT

private slots:
    void damagedFilesOpenOrFailCleanly_data();
    void damagedFilesOpenOrFailCleanly();
    void lostAttachmentFallsBackToExtraction_data();
    void lostAttachmentFallsBackToExtraction();
    void hostileStructures_data();
    void hostileStructures();

private:
    QString WriteFile(const QByteArray& bytes)
    {
        return fixtures::Write(m_dir.path(), QStringLiteral("damaged %1.pdf").arg(m_written++), bytes);
    }

    QTemporaryDir m_dir;
    int m_written = 0;
};

void TestCorrupted::damagedFilesOpenOrFailCleanly_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<Damage>("damage");
    const QList<QPair<const char*, QByteArray>> documents = {
        {"text", LatinText()},
        {"images", fixtures::SplitPdf()},
        {"attachment", Attachment()},
        {"many pages", ManyPages()},
    };
    const QList<QPair<const char*, Damage>> damages = {
        {"truncated", Damage::Truncate},
        {"xref bytes flipped", Damage::FlipXref},
        {"stream bytes flipped", Damage::FlipStreams},
        {"trailer broken", Damage::BreakTrailer},
        {"page count wrong", Damage::WrongCount},
    };
    for (const auto& [document, bytes] : documents) {
        for (const auto& [what, damage] : damages)
            QTest::addRow("%s, %s", document, what) << bytes << damage;
    }
    // The embedded font makes this one large: cut it at fewer places.
    QTest::newRow("japanese text, truncated") << fixtures::TextPdf() << Damage::TruncateCoarse;
}

void TestCorrupted::damagedFilesOpenOrFailCleanly()
{
    QFETCH(QByteArray, pdf);
    QFETCH(Damage, damage);
    QVERIFY(!pdf.isEmpty());
    const QList<Variant> variants = Variants(pdf, damage);
    QVERIFY(!variants.isEmpty());
    int opened = 0;
    for (qsizetype i = 0; i < variants.size(); ++i) {
        const QByteArray damaged = variants.at(i)(pdf);
        // A truncation at 0 is rightly empty, but in the trailer group an empty array means that a
        // pattern wasn't found and nothing would be tested.
        QVERIFY2(!damaged.isEmpty() || damage != Damage::BreakTrailer, qPrintable(QStringLiteral("variant %1 missed").arg(i)));
        const QString path = WriteFile(damaged);
        QElapsedTimer timer;
        timer.start();
        const Outcome outcome = Open(path);
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed < kHangBoundMs, qPrintable(QStringLiteral("variant %1 took %2 ms").arg(i).arg(elapsed)));
        if (!outcome.opened)
            continue;
        ++opened;
        const QString problem = Inconsistency(outcome);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("variant %1: %2").arg(i).arg(problem)));
    }
    qInfo("%lld variants, %d opened, %lld refused", qlonglong(variants.size()), opened,
          qlonglong(variants.size() - opened));
}

void TestCorrupted::lostAttachmentFallsBackToExtraction_data()
{
    // Each variant keeps the file's length, so the cross-reference table stays right.
    QTest::addColumn<QByteArray>("pdf");
    const QByteArray pdf = Attachment();
    // Runs backwards from the embedded file's parameters to the header of the object that holds
    // them. The match starts at the space after the object number, so the number survives the
    // replacement.
    const qsizetype object = pdf.lastIndexOf(" 0 obj", pdf.indexOf("/Params<</CheckSum"));
    const qsizetype objectEnd = pdf.indexOf("endobj", object);
    QVERIFY(object > 0 && objectEnd > object);
    QByteArray removed = pdf;
    const QByteArray nothing = " 0 obj\nnull\n";
    // In a span of 200 bytes, the 12 bytes of the null object are followed by 188 spaces, and
    // endobj stays where it was.
    removed.replace(object, objectEnd - object, nothing + QByteArray(objectEnd - object - nothing.size(), ' '));
    QTest::newRow("stream object emptied") << removed;

    const auto [begin, end] = StreamBody(pdf, object);
    QVERIFY(end > begin);
    QByteArray garbled = pdf;
    garbled.replace(begin, end - begin, QByteArray(end - begin, 'x'));
    QTest::newRow("stream data garbled") << garbled;

    // Only a letter of the key changes, so a lookup by the proper name fails while the embedded
    // stream remains in the file.
    QTest::newRow("name tree unlinked") << Replaced(pdf, "/EmbeddedFiles", "/EmbeddedFilez");
    QTest::newRow("file specification unlinked") << Replaced(pdf, "/EF<</F ", "/EF<</Z ");
}

void TestCorrupted::lostAttachmentFallsBackToExtraction()
{
    QFETCH(QByteArray, pdf);
    QVERIFY(!pdf.isEmpty());
    // Without equal length a lost attachment could come from shifted offsets rather than from the
    // intended damage.
    QCOMPARE(pdf.size(), Attachment().size());
    const Outcome outcome = Open(WriteFile(pdf));
    QVERIFY(outcome.opened);
    QVERIFY(!outcome.content.fromAttachment);
    QCOMPARE(outcome.shown, QStringLiteral("page text"));
    QCOMPARE(outcome.content.pageCount, 1);
}

void TestCorrupted::hostileStructures_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("text");  // a line the text must hold
    QTest::newRow("page tree lists itself") << rawpdf::PageTreeLoop() << QStringLiteral("looped tree");
    QTest::newRow("page tree cycle through a child") << rawpdf::PageTreeCycle() << QStringLiteral("cycle");
    QTest::newRow("forms that draw themselves and each other") << rawpdf::RecursiveForms() << QStringLiteral("forms");
    QTest::newRow("root claims 2147483647 pages") << rawpdf::HugePageCount() << QStringLiteral("one real page");
}

void TestCorrupted::hostileStructures()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, text);
    QElapsedTimer timer;
    timer.start();
    const Outcome outcome = Open(WriteFile(pdf));
    QVERIFY(timer.elapsed() < kHangBoundMs);
    QVERIFY(outcome.opened);
    QCOMPARE(Inconsistency(outcome), QString());
    // Matched as a whole line, since a structure may bring in further lines around it.
    QVERIFY2(outcome.shown.split(QStringLiteral("\r\n")).contains(text), qPrintable(outcome.shown.left(200)));
    // Even the root that claims 2147483647 pages must come down to at most three.
    QVERIFY(outcome.pdfPages >= 1 && outcome.pdfPages <= 3);
}

KORVATELLE_CORE_TEST_MAIN(TestCorrupted)
#include "tst_corrupted.moc"
