// fuzz_corpus OUTDIR: writes the seed inputs of every fuzz target into OUTDIR/<topic>/, and the
// PDF token dictionary into OUTDIR/pdf.dict. Every seed is made here, from the test fixtures or
// from the targets' own input formats.
#include "document/attachment.h"
#include "document/documentpassword.h"
#include "fuzz/attachmentstream.h"
#include "fuzz/charstream.h"
#include "pdfium/library.h"
#include "recovery/recoverycopy.h"
#include "recovery/recoverykey.h"
#include "tests/support/fixtures.h"
#include "tests/support/hostilepdf.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"
#include "tests/support/formpdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

// Writes the seeds of one topic into its own folder under the root. Errors are remembered rather
// than returned, so a topic function can add all its seeds and ask Failed() once at the end.
class Corpus {
public:
    // The result of mkpath is not looked at: if the folder could not be made, opening a file in it
    // fails and Add() records that. Parents are created too, so the root need not exist
    // beforehand.
    Corpus(const QString& root, const QString& topic) : m_dir(QDir(root).filePath(topic)) { QDir().mkpath(m_dir); }

    // Opening with WriteOnly empties a file already there, so a second run over the same folder
    // replaces the seeds of the same name. A short write counts as a failure like a failed open.
    void Add(const QString& name, const QByteArray& bytes)
    {
        QFile file(QDir(m_dir).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            m_failed = true;
    }
    void Add(const QString& name, const std::vector<uint8_t>& bytes)
    {
        Add(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    }
    // Writes each UTF-16 unit low byte first, whatever the byte order of the machine. Units are
    // taken one at a time, so a surrogate pair becomes four bytes and half a pair is kept as it
    // is.
    void AddUnits(const QString& name, const QString& text)
    {
        QByteArray bytes;
        for (const QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        Add(name, bytes);
    }
    bool Failed() const { return m_failed; }

private:
    QString m_dir;
    // Once set it stays set: a later seed that succeeds does not hide an earlier failure.
    bool m_failed = false;
};

// Places a run of characters on one baseline. It steps through code points, not UTF-16 units, so a
// surrogate pair is one character and moves x by a single advance.
void Text(fuzzing::CharStreamWriter& out, const QString& text, double x, double y, double advance = 6.0)
{
    for (const char32_t code : text.toUcs4()) {
        out.Char(code, x, y);
        x += advance;
    }
}

bool Lines(const QString& root)
{
    Corpus corpus(root, QStringLiteral("lines"));
    {
        // By the rule in fuzz_lines.cpp the gap of 14 is not above 22.5 and adds nothing, while 36
        // gives floor(36 / 15) - 1 = 1 empty line.
        fuzzing::CharStreamWriter out;  // lines 14 apart, then a gap of 36: one empty line
        Text(out, QStringLiteral("First line"), 72, 700);
        Text(out, QStringLiteral("Second"), 72, 686);
        Text(out, QStringLiteral(u"日本語の行"), 72, 650, 12);
        corpus.Add(QStringLiteral("page"), out.Bytes());
    }
    {
        fuzzing::CharStreamWriter out;  // a running mean that drifts: all five join one line
        // The line's y goes 100, 100.75, 101.33, 101.81 as characters join, so each next one is
        // less than 2.0 away (the last by 1.94). Measured from the first character, 102.5 would
        // already be too far and start a line of its own.
        const double ys[] = {100, 101.5, 102.5, 103.25, 103.75};
        for (int i = 0; i < 5; ++i)
            out.Char(u'a' + i, 10 * i, ys[i]);
        corpus.Add(QStringLiteral("drift"), out.Bytes());
    }
    {
        // A and B are 3 apart and make two lines. The '=' is 1.5 from both, and the strict
        // comparison in LinearPage keeps the line created first, A's. The '2' is 3 above B and
        // starts a third line. x and y share one position, so only a stable sort keeps them in the
        // order added.
        fuzzing::CharStreamWriter out;  // halfway between two lines; a superscript; equal x
        out.Char(u'A', 0, 0);
        out.Char(u'B', 0, 3);
        out.Char(u'=', 5, 1.5);
        out.Char(u'2', 10, 6);
        out.Char(u'x', 20, 3);
        out.Char(u'y', 20, 3);
        corpus.Add(QStringLiteral("ties"), out.Bytes());
    }
    {
        fuzzing::CharStreamWriter out;  // a vertical column with growing gaps
        double y = 800;
        // The gaps used run from 12 to 42, because the step after the last character places
        // nothing. They pass 22.5 at 24, but floor(24 / 15) - 1 is still 0; the first empty line
        // comes with the gap of 30.
        for (int i = 0; i < 12; ++i) {
            out.Char(0x3042 + i, 300, y);
            y -= 12 + 3 * i;
        }
        corpus.Add(QStringLiteral("vertical"), out.Bytes());
    }
    {
        fuzzing::CharStreamWriter out;  // pages, an empty page, a character beyond the BMP
        Text(out, QStringLiteral("Page1"), 72, 700);
        // Two breaks in a row leave the second page without characters; it must still get its page
        // start and separator.
        out.PageBreak();
        out.PageBreak();
        out.Char(0x20B9F, 72, 700);
        Text(out, QStringLiteral("Page3"), 78, 700);
        corpus.Add(QStringLiteral("pages"), out.Bytes());
    }
    {
        fuzzing::CharStreamWriter out;  // what damaged files report
        // In the linear rule, points that are NaN or infinite are dropped, while finite extremes
        // such as 1e300 are clamped to the coordinate limit and kept.
        const double inf = std::numeric_limits<double>::infinity();
        out.Char(u'n', std::nan(""), 10);
        out.Char(u'i', 0, inf);
        out.Char(u'j', -inf, 0);
        out.Char(u'h', 0, 1e300);
        out.Char(u'g', 0, -2e6);
        out.Char(u'g', 0, 2e6);
        out.Char(u'o', 0, 5, false);
        // Codes 0, 10 and 13 are dropped even at good coordinates, so a line break in the output
        // can only come from the layout.
        out.Char(0, 1, 5);
        out.Char(10, 2, 5);
        out.Char(13, 3, 5);
        // This and the next code lie above 0x10FFFF and come out as the replacement character.
        // 0xD800 fits in 16 bits and goes through as a lone surrogate.
        out.Char(0x110000, 4, 5);
        out.Char(0xFFFFFFFF, 5, 5);
        out.Char(0xD800, 6, 5);
        corpus.Add(QStringLiteral("hostile"), out.Bytes());
    }
    return !corpus.Failed();
}

// The column target's two input forms: a horizontal page built from blocks, and characters of
// any geometry (see fuzz_columns.cpp).
bool Columns(const QString& root)
{
    Corpus corpus(root, QStringLiteral("columns"));
    // A line with scripts, a table drawn by columns, text turned to run down.
    corpus.Add(QStringLiteral("horizontal"), QByteArray::fromHex("00"
                                                                 "00 40 80 20 f0 10 01 02 03 00 00"
                                                                 "01 30 01 03 02 80 40 20 c0 01"
                                                                 "02 40 80 20 f0 08"));
    QByteArray column = QByteArray::fromHex("01");
    // Six bytes a pass, so the seed is 1 + 12 * 6 = 73 bytes. The fourth byte of each group falls
    // by 2, from 127 to 105, which moves the characters down the column.
    for (int k = 0; k < 12; ++k) {
        // ideographic code, x = 0, y stepping down by 10, em 10, upright
        column += char(0x80);
        column += char(0x42 + k);
        column += char(120);
        column += char(127 - 2 * k);
        column += char(128);
        column += char(1);
    }
    corpus.Add(QStringLiteral("column"), column);
    // NaN, infinities and extremes in origins and boxes.
    corpus.Add(QStringLiteral("hostile"), QByteArray::fromHex("01" "41 00 01 02 03 04 05 06 01" "c1 05 07 06 05 04 03 02 01 00"));
    return !corpus.Failed();
}

bool CleanTexts(const QString& root)
{
    Corpus corpus(root, QStringLiteral("cleantext"));
    corpus.AddUnits(QStringLiteral("dropped"), QStringLiteral(u"a\u0007b\tc\u200Bd\uFEFFe"));
    // After "four" come a lone CR, a CR LF, a lone LF and a CR as the very last unit, where there
    // is no next unit to pair it with.
    corpus.AddUnits(QStringLiteral("breaks"), QStringLiteral(u"one\r\ntwo\rthree\nfour\r\r\n\n\r"));
    corpus.AddUnits(QStringLiteral("kept"), QStringLiteral(u"\u007F\u0085\u00AD\u200C\u200D\U00020B9F\uFE0F\uFE10"));
    corpus.AddUnits(QStringLiteral("blank"), QStringLiteral(u" \t\u3000\r\n\u00A0"));
    // The NUL is added as a QChar of its own, in front of the other control characters.
    corpus.AddUnits(QStringLiteral("controls"), QString(QChar(0)) + QStringLiteral(u"\u0001\u000B\u000C\u000E\u001F x"));
    return !corpus.Failed();
}

bool PageIndexes(const QString& root)
{
    // fuzz_pageindex reads bytes below 0x80 as LF, below 0xA0 as CR, and the rest as text.
    Corpus corpus(root, QStringLiteral("pageindex"));
    // The break stands between lines and not after the last one: 41 lines carry 40 breaks. Both
    // text bytes are at or above 0xB0, which the target takes as ordinary units.
    auto lines = [](int count, char breakByte) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += QByteArray("\xC1\xC2", 2) + (i + 1 < count ? QByteArray(1, breakByte) : QByteArray());
        return bytes;
    };
    corpus.Add(QStringLiteral("empty"), QByteArray());
    // With 41 lines to a page, the figure fuzz_layout.cpp checks, 41 lines just fill one page, 42
    // start a second, and 83 = 2 * 41 + 1 start a third.
    corpus.Add(QStringLiteral("41-lines"), lines(41, '\x01'));
    corpus.Add(QStringLiteral("42-lines"), lines(42, '\x01'));
    corpus.Add(QStringLiteral("83-lines"), lines(83, '\x01'));
    // The break after the last line opens an empty 43rd line that starts at the very end of the
    // text, an offset equal to its size.
    corpus.Add(QStringLiteral("final-break"), lines(42, '\x01') + '\x01');
    // Only LF starts a line in the target's rule, so these 60 runs separated by CR count as one
    // line and one page.
    corpus.Add(QStringLiteral("lone-cr"), lines(60, '\x90'));
    corpus.Add(QStringLiteral("cr-lf"), lines(50, '\x90').replace('\x90', QByteArray("\x90\x01", 2)));
    return !corpus.Failed();
}

bool Attachments(const QString& root)
{
    using fuzzing::AttachmentInput;
    using fuzzing::AttachmentEntry;
    using fuzzing::NameKind;
    Corpus corpus(root, QStringLiteral("attachment"));
    // Makes an input with a text and no attachment list; the attachments lambda below does the
    // reverse and leaves roundTrip at its default.
    auto roundTrip = [&](const QString& name, const QString& text) {
        AttachmentInput input;
        input.roundTrip = true;
        input.text = text;
        corpus.Add(name, fuzzing::EncodeAttachmentInput(input));
    };
    roundTrip(QStringLiteral("empty"), QString());
    roundTrip(QStringLiteral("lines"), QStringLiteral(u"一行目\r\n\U00020B9F\r\n\tlast\u0007"));
    // FF FE, then "hi" as UTF-16 with the low byte first. The lengths are given because the
    // literal holds NULs, at which a plain conversion from const char* would stop.
    const QByteArray valid = QByteArray("\xFF\xFE", 2) + QByteArray("h\0i\0", 4);
    auto attachments = [&](const QString& name, const QList<AttachmentEntry>& entries) {
        AttachmentInput input;
        input.attachments = entries;
        corpus.Add(name, fuzzing::EncodeAttachmentInput(input));
    };
    attachments(QStringLiteral("valid"), {{NameKind::Exact, {}, valid}});
    attachments(QStringLiteral("other-case"), {{NameKind::OtherCase, QStringLiteral("\x01"), valid}});
    attachments(QStringLiteral("big-endian"), {{NameKind::Exact, {}, QByteArray("\xFE\xFF\0h\0i", 6)}});
    // Three bytes: the mark and then half a unit.
    attachments(QStringLiteral("odd"), {{NameKind::Exact, {}, QByteArray("\xFF\xFEh", 3)}});
    attachments(QStringLiteral("no-mark"), {{NameKind::Exact, {}, QByteArray("h\0i\0", 4)}});
    attachments(QStringLiteral("mark-only"), {{NameKind::Exact, {}, QByteArray("\xFF\xFE", 2)}});
    attachments(QStringLiteral("empty-content"), {{NameKind::Exact, {}, QByteArray()}});
    attachments(QStringLiteral("nul-in-name"), {{NameKind::NulThenPayload, QStringLiteral("x"), valid}});
    // Four entries with the same valid content, of which only the last is given the Exact kind; a
    // search by name has to get past the other three, one of them with 2100 units of payload.
    attachments(QStringLiteral("many"), {{NameKind::WithPrefix, QStringLiteral("a"), valid},
                                         {NameKind::WithSuffix, QStringLiteral(".bak"), valid},
                                         {NameKind::Payload, QString(2100, QChar(u'n')), valid},
                                         {NameKind::Exact, {}, valid}});
    return !corpus.Failed();
}

// The same byte order as Corpus::AddUnits, but returned instead of written, so that a flag byte
// can be put in front.
QByteArray Utf16(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

bool FileNames(const QString& root)
{
    // fuzz_suggestfilename: a flag byte (bit 0: A4), then bytes below 0x80 as ASCII and other
    // bytes as the high half of a unit whose low half follows.
    Corpus corpus(root, QStringLiteral("suggestfilename"));
    // The first NUL is the flag byte, here without A4, so the size comes from sizeof, less the
    // closing NUL. The first line is trimmed to "a:b/c d.", becomes "a_b_c d." and loses its dot:
    // the expected name is "a_b_c d.pdf".
    static const char example[] = "\0  a:b/c d. \r\nsecond";
    corpus.Add(QStringLiteral("example"), QByteArray(example, sizeof example - 1));
    // The flag byte alone: the text is empty, so the name falls back to "document_A4.pdf".
    corpus.Add(QStringLiteral("a4-empty"), QByteArray("\1", 1));
    // The 99 x's put the high surrogate D842 at index 99, where the limit of 100 units would split
    // the pair. The name is therefore cut to 99 units.
    corpus.Add(QStringLiteral("long"), QByteArray(1, '\0') + QByteArray(99, 'x') + "\xD8\x42\xDF\x9F tail");
    corpus.Add(QStringLiteral("japanese"), QByteArray("\0", 1) + QByteArray("\x65\xE5\x67\x2C\x8A\x9E") + "?.txt");
    return !corpus.Failed();
}

bool Layouts(const QString& root)
{
    // fuzz_layout: mode byte (bit 0 wrap, bit 1 huge weights), the wrap limit as 4 bytes, 16
    // weights, then units (those below 0x100 pick LF, CR, a, space, a surrogate half, あ, TAB).
    Corpus corpus(root, QStringLiteral("layout"));
    // 1 + 4 + 16 = 21 bytes, the size of the target's header. The limit is copied in the machine's
    // own byte order, and the target copies it back the same way.
    auto header = [](uint8_t mode, int32_t limit, uint8_t weight) {
        QByteArray bytes(1, char(mode));
        bytes.append(reinterpret_cast<const char*>(&limit), sizeof limit);
        return bytes + QByteArray(16, char(weight));
    };
    QByteArray lines;
    // Here u'b' is only a marker: it is written as 42 30, the unit U+3042, which is not below
    // 0x100 and so reaches the text unchanged. Units 4 and 5 pick the two halves of a surrogate
    // pair, and the closing 0 is an LF that leaves an empty last line.
    for (const char16_t u : {u'a', u'a', u'\0', u'a', u'\1', u'\0', u'b', u'\4', u'\5', u'\3', u'\7', u'\0'}) {
        lines.append(char(u == u'b' ? 0x42 : u & 0xFF));
        lines.append(char(u == u'b' ? 0x30 : 0));
    }
    corpus.Add(QStringLiteral("plain"), header(0, 0, 1) + lines);
    corpus.Add(QStringLiteral("wrap"), header(1, 3, 1) + lines);
    // Each piece is wider than the limit, but the first piece of a line is placed without a check,
    // so wrapping goes on with one piece a line instead of never advancing.
    corpus.Add(QStringLiteral("wrap-zero-limit"), header(1, 0, 7) + lines);
    // A weight is 255 << 22 = 1069547520. Two of them make 2139095040, just within the limit and
    // int; a third goes beyond both, so sums need 64 bits.
    corpus.Add(QStringLiteral("wrap-huge"), header(3, 2147483647, 255) + lines);
    // All widths are 0, yet 0 > -1 still breaks before every piece but a line's first. The tab
    // interval is 0 as well, which must not become a divisor.
    corpus.Add(QStringLiteral("wrap-negative"), header(1, -1, 0) + lines);
    return !corpus.Failed();
}

bool Writes(const QString& root)
{
    // fuzz_write: flags (bit 0: A4, bits 1-3: the DPI), then the text as UTF-16LE.
    Corpus corpus(root, QStringLiteral("write"));
    corpus.Add(QStringLiteral("empty"), QByteArray(1, '\0'));
    corpus.Add(QStringLiteral("lines"), QByteArray(1, '\0') + Utf16(QStringLiteral(u"一行目\r\n\U00020B9F\r\n\tlast\u0007")));
    corpus.Add(QStringLiteral("a4-long-line"), QByteArray(1, '\1') + Utf16(QStringLiteral(u"長い行").repeated(80)));
    // Flag byte 3 is bit 0 for A4 and 1 in the bits above it, which picks the second DPI of the
    // target's table, 120.
    corpus.Add(QStringLiteral("a4-dpi-120"), QByteArray(1, '\3') + Utf16(QStringLiteral("wrap me ").repeated(30)));
    // 45 breaks make 46 lines, the last one empty, and (46 + 40) / 41 = 2 pages.
    corpus.Add(QStringLiteral("two-pages"), QByteArray(1, '\0') + Utf16(QStringLiteral("line\n").repeated(45)));
    // Units that a conversion could lose: U+FEFF at the very start, where it looks like a byte
    // order mark, a lone high surrogate, a NUL and a final CR. The target wants the attachment to
    // return each of them.
    corpus.Add(QStringLiteral("stray-units"), QByteArray(1, '\1') + Utf16(QStringLiteral(u"\uFEFF\u200B")
                                                                         + QChar(0xD800) + QChar(0) + QStringLiteral("x\r")));
    return !corpus.Failed();
}

bool Edits(const QString& root)
{
    // fuzz_editor: operations (0 set the text, 1 paste, 2 replace the selection, 3 type), each
    // with its selection bytes and texts: a length byte, then one byte a unit (below 16: LF, CR,
    // U+2029, U+2028, TAB, NUL, BEL, U+200B, U+FEFF, U+FE0F, a surrogate pair's halves, a lone
    // high half, NBSP, U+FDD0, U+FFFD).
    Corpus corpus(root, QStringLiteral("editor"));
    // The length must fit the single byte the target reads, so at most 255 units. A char above 127
    // may be negative here but is read back as uint8_t.
    auto text = [](const QByteArray& units) { return char(units.size()) + units; };
    // Eight units, six letters and then CR LF; thirty of them make 240, which still fits the
    // length byte.
    const QByteArray lines = QByteArray("ab").repeated(3) + QByteArray(1, '\1') + QByteArray(1, '\0');
    // The selection bytes 5 and 32 are scaled over the 240 units of the text: 5 * 257 % 241 = 80
    // and 32 * 257 % 241 = 30, so the paste replaces 30 to 80. The closing 1 is odd and makes the
    // target check undo and redo.
    corpus.Add(QStringLiteral("set-and-paste"),
               QByteArray(1, '\0') + text(lines.repeated(30)) + "\1\5\x20" + text(QByteArray("x\1\0y\6\7z", 8)) + '\1');
    corpus.Add(QStringLiteral("replace-and-type"),
               QByteArray(1, '\0') + text("hello\0world") + "\2\3\x09" + text("\2\3\x0A\x0B") + '\1' + "\3\0\0\1");
    // Two equal selection bytes give two equal offsets, so this pastes at a caret with nothing
    // selected. The closing 0 is even and skips the undo check.
    corpus.Add(QStringLiteral("pages"), QByteArray(1, '\0') + text(QByteArray("l\0").repeated(100)) + "\1\xFF\xFF"
                                            + text(QByteArray("\1\0").repeated(20)) + '\0');
    return !corpus.Failed();
}

bool Pdfs(const QString& root)
{
    Corpus corpus(root, QStringLiteral("pdf"));
    corpus.Add(QStringLiteral("text.pdf"), fixtures::TextPdf());
    corpus.Add(QStringLiteral("image.pdf"), fixtures::ImagePdf());
    corpus.Add(QStringLiteral("split.pdf"), fixtures::SplitPdf());
    corpus.Add(QStringLiteral("blank.pdf"), fixtures::BlankPdf());
    corpus.Add(QStringLiteral("attachment.pdf"), fixtures::AttachmentPdf(QStringLiteral(u"編集した\r\nテキスト")));
    corpus.Add(QStringLiteral("password.pdf"), fixtures::PasswordPdf());
    corpus.Add(QStringLiteral("tree-loop.pdf"), rawpdf::PageTreeLoop());
    corpus.Add(QStringLiteral("tree-cycle.pdf"), rawpdf::PageTreeCycle());
    corpus.Add(QStringLiteral("recursive-forms.pdf"), rawpdf::RecursiveForms());
    corpus.Add(QStringLiteral("huge-count.pdf"), rawpdf::HugePageCount());
    corpus.Add(QStringLiteral("filled-form.pdf"), formpdf::FilledForm());
    // Td moves are relative, so the baselines are 700, 686 and 646. The gap of 40 is floor(40 /
    // 15) - 1 = 1 empty line.
    corpus.Add(QStringLiteral("raw-text.pdf"),
               rawpdf::TextPage("BT /F1 12 Tf 72 700 Td (Raw) Tj 0 -14 Td (text) Tj 0 -40 Td (gap) Tj ET"));
    {
        PdfBuilder pdf;
        const int page = pdf.AddPage();
        pdf.AddNestedFormImage(page, 3);
        pdf.AddText(page, QStringLiteral("nested"), 72, 700);
        corpus.Add(QStringLiteral("nested-forms.pdf"), pdf.Bytes());
    }
    // The crafted shapes that exhaust a reader, scaled down to run in milliseconds: mutations
    // reach their full size, which the per-input time limit sets aside.
    corpus.Add(QStringLiteral("fanout-forms.pdf"), hostilepdf::FormFanOut(6));
    corpus.Add(QStringLiteral("attachment-image-fanout.pdf"), hostilepdf::AttachmentImageThenFanOut(6));
    corpus.Add(QStringLiteral("fanout-tree.pdf"), hostilepdf::PageTreeFanOut(3, 20, 3100));
    corpus.Add(QStringLiteral("spread-pages.pdf"), hostilepdf::SpreadPages(4, 20, 3100));
    corpus.Add(QStringLiteral("long-line.pdf"), hostilepdf::LongLinePage(2000));
    // The repeated pattern is one LF unit in UTF-16, low byte first; its length is given because
    // of the NUL.
    corpus.Add(QStringLiteral("attachment-packed.pdf"), hostilepdf::AttachmentOfSize(4096, QByteArray("\n\0", 2)));

    // Tokens that reach deeper than random bytes do.
    const char* tokens[] = {"obj", "endobj", "stream", "endstream", "xref", "trailer", "startxref", "%%EOF",
                            "/Type", "/Catalog", "/Pages", "/Page", "/Kids", "/Count", "/Parent", "/MediaBox",
                            "/Contents", "/Resources", "/Font", "/XObject", "/Subtype", "/Form", "/Image",
                            "/Length", "/Filter", "/FlateDecode", "/Names", "/EmbeddedFiles", "/EmbeddedFile",
                            "/Filespec", "/EF", "/F", "/UF", "/Root", "/Size", "/Prev", "/ObjStm", "/XRef",
                            "/ToUnicode", "beginbfchar", "endbfchar", "BT", "ET", "Tf", "Td", "Tj", "TJ", "Tm",
                            "Do", "cm", "q", "Q", " 0 R", "<<", ">>", "[", "]"};
    QByteArray dictionary;
    for (const char* token : tokens) {
        // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
        // added for the quotes would be doubled too.
        QByteArray escaped = QByteArray(token).replace('\\', "\\\\").replace('"', "\\\"");
        dictionary += "\"" + escaped + "\"\n";
    }
    // The dictionary lies beside the topic folders, not in one, so it does not go through Corpus
    // and its success is checked separately. The root exists by now, since the constructor above
    // made root/pdf.
    QFile file(QDir(root).filePath(QStringLiteral("pdf.dict")));
    const bool written = file.open(QIODevice::WriteOnly) && file.write(dictionary) == dictionary.size();
    return written && !corpus.Failed();
}

bool Placements(const QString& root)
{
    // fuzz_placement: the 44-byte record, then screen areas of four 32-bit fields each (left and
    // top halved by the target, width and height taken below 65536).
    Corpus corpus(root, QStringLiteral("placement"));
    // Writes the fields as the machine holds them; the target reads the screens as little-endian.
    // Eleven values make the 44 bytes of a record.
    auto fields = [](std::initializer_list<qint32> values) {
        QByteArray bytes;
        for (const qint32 value : values)
            bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        return bytes;
    };
    // After the halving the second screen starts at x = 1920, exactly where the first, 1920 wide,
    // ends.
    const QByteArray screens = fields({0, 80, 1920, 1040}) + fields({3840, 0, 1280, 1024});
    const qint32 lowest = std::numeric_limits<qint32>::min();
    corpus.Add(QStringLiteral("normal"), fields({44, 0, 1, -1, -1, -1, -1, 100, 100, 740, 580}) + screens);
    // The same 640 by 480 window as above, but far beyond the right edge of the second screen at
    // 3200, so it has to be moved to fit.
    corpus.Add(QStringLiteral("off-screen"), fields({44, 0, 1, -1, -1, -1, -1, 9000, 9000, 9640, 9480}) + screens);
    // 4050 by 3050 is larger than either screen, so the rectangle has to shrink as well as move.
    corpus.Add(QStringLiteral("too-large"), fields({44, 0, 3, -1, -1, -1, -1, -50, -50, 4000, 3000}) + screens);
    // Right and bottom are below left and top, so the placement is unusable and the target expects
    // a null rectangle.
    corpus.Add(QStringLiteral("corrupt"), fields({44, 0, 1, -1, -1, -1, -1, 0, 0, lowest, lowest}) + screens);
    return !corpus.Failed();
}

bool RecoveryCopies(const QString& root)
{
    // fuzz_recoverycopy: copies in the clear and sealed, each without its four checksum bytes.
    Corpus corpus(root, QStringLiteral("recoverycopy"));
    RecoveryCopy copy;
    // The lone low surrogate at the end is not valid text, but has to survive encoding and
    // decoding.
    copy.text = QStringLiteral("一行目\r\n\u2028二行目 𠮷") + QChar(0xDC80);
    // A path held as bytes: 0x82 cannot begin a UTF-8 character, so converting it to text and back
    // could change it.
    copy.filePath = QByteArrayLiteral("/home/user/\x82\xa0.pdf");
    // The second value is above 2^53 and would lose its last digits if it ever passed through a
    // double.
    copy.fileStamp = {4096, 1700000000123456789};
    copy.verticalColumns = true;
    // The target appends a checksum of its own, so the encoder's four bytes are cut off; left in
    // place they would be read as part of the copy.
    corpus.Add(QStringLiteral("clear"), EncodeRecoveryCopy(copy).chopped(4));
    const std::unique_ptr<RecoveryKey> key = RecoveryKey::DeriveNew(DocumentPassword(QStringLiteral("開け胡麻")));
    // Without a key there is no sealed seed, and main reports the run as failed; the clear copy is
    // already written by then.
    if (!key)
        return false;
    corpus.Add(QStringLiteral("sealed"), EncodeRecoveryCopy(copy, key.get()).chopped(4));
    // Path, stamp and column setting stay at their defaults, unlike in the first copy.
    RecoveryCopy untitled;
    untitled.text = QStringLiteral("untitled");
    corpus.Add(QStringLiteral("untitled"), EncodeRecoveryCopy(untitled).chopped(4));
    return !corpus.Failed();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: fuzz_corpus OUTDIR\n", stderr);
        return 2;
    }
    // Made before the first topic function runs and destroyed when main returns, so it outlives
    // everything that builds a PDF.
    PdfiumLibrary library;
    const QString root = QString::fromLocal8Bit(argv[1]);
    // The chain stops at the first topic that fails: later topics are not written, and seeds
    // already written stay in place.
    const bool ok = Lines(root) && Columns(root) && CleanTexts(root) && PageIndexes(root) && Attachments(root) && Pdfs(root)
        && FileNames(root) && Layouts(root) && Writes(root) && Edits(root) && Placements(root)
        && RecoveryCopies(root);
    if (!ok)
        std::fprintf(stderr, "fuzz_corpus: could not write every seed into %s\n", argv[1]);
    // 1 means that seeds are missing, apart from the 2 returned above for a wrong command line.
    return ok ? 0 : 1;
}
