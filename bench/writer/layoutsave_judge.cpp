// Judges a file written by the layout-keeping save as another viewer shows it: poppler's
// pdftoppm and pdftotext, never our own reading.
//   layoutsave_judge [--diff DIR] ORIGINAL.pdf SAVED.pdf EDITS [REFUSED]
// EDITS and REFUSED are the edits= and refused= fields of a layoutsave_realfiles line
// (PAGE:OLD>NEW,... and 3,7 or -). A changed page is damaged, for these reasons, when
//   pixels   at 100 dpi it draws differently outside the lines that hold the old word (original)
//            and the new one (saved), their boxes a little widened, or in the words of those
//            lines that read the same at the same place, and no shift of a pixel explains it;
//   ink      the edited lines carry more or less ink than before (the edits only move letters
//            around, so blanked kana show here);
//   text, spacing, regrouped, order   a line without the edited word reads differently in
//            pdftotext, with other spaces, its characters fall into other lines, or the lines come
//            in another order;
//   spacing, oldword, newword, editedline   the edited lines do not read as the edit says.
// A page that differs pixel against pixel only within a pixel's shift is "shifted": the look a
// reader cannot tell, but not the page as it was. Pages the save had no reason to touch (three
// sampled, and the refused ones) must draw pixel for pixel as before. With --diff, each page that
// differs is drawn to DIR as original | saved, differing pixels red (orange: within a pixel's
// shift), masked lines framed in blue. Prints a line a page and a closing "judge ..." line of counts.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// A pixel whose channels differ by no more than this is anti-aliasing noise.
constexpr int kTolerance = 48;
// A page counts as drawn differently from this many differing pixels on (a stray pixel on a
// glyph edge is not damage a reader sees).
constexpr qint64 kDamagedPixels = 8;
// Share of the edited lines' ink that may come and go (a glyph from a fallback font, kerning
// inside the word).
constexpr double kInkTolerance = 0.12;
constexpr double kDpi = 100;
constexpr int kTimeoutMs = 120000;

struct Word {
    QRectF box;  // points, from the page's top left
    QString text;
};

struct Line {
    QRectF box;  // points, from the page's top left
    QString text;  // words joined by single spaces
    std::vector<Word> words;
    QString bare() const { return QString(text).remove(QLatin1Char(' ')); }
};

struct PageText {
    QSizeF size;
    std::vector<Line> lines;
};

struct Edit {
    int page;
    QString from;
    QString to;
};

std::optional<QByteArray> Run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(kTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    // Without poppler-data poppler draws and reads no Japanese text of the usual CID fonts.
    if (process.readAllStandardError().contains("Missing language pack")) {
        std::fprintf(stderr, "poppler lacks its language data (Debian: poppler-data)\n");
        std::exit(3);
    }
    return process.readAllStandardOutput();
}

std::optional<PageText> ReadPage(const QString& pdf, int page)
{
    const QString p = QString::number(page);
    const auto xml = Run("pdftotext", {"-bbox-layout", "-f", p, "-l", p, pdf, "-"});
    if (!xml)
        return std::nullopt;
    // pdftotext passes control characters of broken Unicode maps through, which XML forbids.
    QByteArray text = *xml;
    for (char& c : text) {
        if (c >= 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            c = '?';
    }
    PageText out;
    QXmlStreamReader reader(text);
    Line line;
    QStringList words;
    const auto number = [&](const char* name) { return reader.attributes().value(name).toDouble(); };
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"page") {
            out.size = QSizeF(number("width"), number("height"));
        } else if (reader.isStartElement() && reader.name() == u"line") {
            line.box = QRectF(QPointF(number("xMin"), number("yMin")), QPointF(number("xMax"), number("yMax")));
            words.clear();
            line.words.clear();
        } else if (reader.isStartElement() && reader.name() == u"word") {
            const QRectF box(QPointF(number("xMin"), number("yMin")), QPointF(number("xMax"), number("yMax")));
            // A line's own box may leave out its first word.
            line.box |= box;
            line.words.push_back({box, reader.readElementText()});
            words.append(line.words.back().text);
        } else if (reader.isEndElement() && reader.name() == u"line") {
            line.text = words.join(QLatin1Char(' '));
            out.lines.push_back(line);
        }
    }
    if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return std::nullopt;
    return out;
}

QImage Render(const QString& pdf, int page)
{
    const QString p = QString::number(page);
    const auto ppm = Run("pdftoppm", {"-r", QString::number(kDpi), "-f", p, "-l", p, pdf});
    if (!ppm)
        return {};
    return QImage::fromData(*ppm, "PPM").convertToFormat(QImage::Format_RGB32);
}

int PageCount(const QString& pdf)
{
    const auto info = Run("pdfinfo", {pdf});
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(QString::fromUtf8(info.value_or(QByteArray())));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// A line's box in pixels, widened so that ascenders, accents and anti-aliasing fall inside.
QRect Widened(const QRectF& box, double scale)
{
    const double grow = std::max(2.0, 0.3 * box.height());
    const QRectF r = box.adjusted(-grow, -grow, grow, grow);
    return QRect(QPoint(int(std::floor(r.left() * scale)), int(std::floor(r.top() * scale))),
                 QPoint(int(std::ceil(r.right() * scale)), int(std::ceil(r.bottom() * scale))));
}

struct PixelDiff {
    qint64 differing = 0;  // pixel against pixel
    qint64 visible = 0;  // of those, the ones no shift of a pixel explains
    qint64 compared = 0;
    QRect where;  // bounding box of the visible ones, else of the differing ones
};

bool Differs(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) > kTolerance || std::abs(qGreen(a) - qGreen(b)) > kTolerance ||
           std::abs(qBlue(a) - qBlue(b)) > kTolerance;
}

// One flag a pixel: inside a masked line box or not.
std::vector<char> MaskOf(const QSize& size, const std::vector<QRect>& boxes)
{
    std::vector<char> mask(std::size_t(size.width()) * std::size_t(size.height()), 0);
    for (const QRect& box : boxes) {
        const QRect r = box & QRect(QPoint(0, 0), size);
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill_n(mask.begin() + std::ptrdiff_t(y) * size.width() + r.left(), r.width(), 1);
    }
    return mask;
}

// Whether some pixel of `other` within one pixel of (x, y) matches `colour`: glyphs set a
// fraction of a pixel elsewhere (numbers rounded on the way) draw so.
bool NearMatch(QRgb colour, const QImage& other, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (other.valid(x + dx, y + dy) && !Differs(colour, other.pixel(x + dx, y + dy)))
                return true;
        }
    }
    return false;
}

// Sums of grey over the image from its top left, for the mean darkness of any box.
class GreySums {
public:
    explicit GreySums(const QImage& image) : m_width(image.width() + 1), m_sums(std::size_t(m_width) * (image.height() + 1), 0)
    {
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            qint64 line = 0;
            for (int x = 0; x < image.width(); ++x) {
                line += qGray(row[x]);
                At(x + 1, y + 1) = At(x + 1, y) + line;
            }
        }
        m_height = image.height();
    }

    // Mean grey of the 3 x 3 pixels around (x, y), cut at the edges.
    double Around(int x, int y) const
    {
        const int x0 = std::max(0, x - 1), y0 = std::max(0, y - 1);
        const int x1 = std::min(m_width - 1, x + 2), y1 = std::min(m_height, y + 2);
        const qint64 sum = At(x1, y1) - At(x0, y1) - At(x1, y0) + At(x0, y0);
        return double(sum) / double((x1 - x0) * (y1 - y0));
    }

private:
    qint64& At(int x, int y) { return m_sums[std::size_t(y) * m_width + x]; }
    qint64 At(int x, int y) const { return m_sums[std::size_t(y) * m_width + x]; }

    int m_width;
    int m_height = 0;
    std::vector<qint64> m_sums;
};

// A differing pixel the eye sees: no pixel of the other image within one pixel matches it, and
// the ink around it differs too (a stem set half a pixel over draws darker, not elsewhere).
bool Visible(const QImage& a, const QImage& b, const GreySums& sa, const GreySums& sb, int x, int y)
{
    return (!NearMatch(a.pixel(x, y), b, x, y) || !NearMatch(b.pixel(x, y), a, x, y)) &&
           std::abs(sa.Around(x, y) - sb.Around(x, y)) > kTolerance;
}

PixelDiff Compare(const QImage& a, const QImage& b, const std::vector<char>& mask)
{
    PixelDiff diff;
    QRect differing;
    const GreySums sa(a), sb(b);
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        const char* rm = mask.data() + std::ptrdiff_t(y) * a.width();
        for (int x = 0; x < a.width(); ++x) {
            if (rm[x])
                continue;
            ++diff.compared;
            if (!Differs(ra[x], rb[x]))
                continue;
            ++diff.differing;
            differing |= QRect(x, y, 1, 1);
            if (Visible(a, b, sa, sb, x, y)) {
                ++diff.visible;
                diff.where |= QRect(x, y, 1, 1);
            }
        }
    }
    if (diff.visible == 0)
        diff.where = differing;
    return diff;
}

// Darkness summed over the masked pixels.
double Ink(const QImage& image, const std::vector<char>& mask)
{
    double ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const char* rm = mask.data() + std::ptrdiff_t(y) * image.width();
        for (int x = 0; x < image.width(); ++x) {
            if (rm[x])
                ink += 255 - qGray(row[x]);
        }
    }
    return ink;
}

QString Quoted(QString text)
{
    if (text.size() > 70)
        text = text.left(67) + "...";
    return '"' + text.replace('"', '\'') + '"';
}

// Where two readings part: a stretch of each from a little before their first difference.
QString Difference(const QString& a, const QString& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
        ++i;
    const qsizetype from = std::max<qsizetype>(0, i - 25);
    const QString ellipsis = from > 0 ? QStringLiteral("...") : QString();
    return Quoted(ellipsis + a.mid(from)) + " reads " + Quoted(ellipsis + b.mid(from));
}

// The old word in a line as poppler spaces it: its letters with a space or none between; a Latin
// word first as a whole word, then anywhere (poppler may run it into its neighbour).
std::vector<QRegularExpression> Spaced(const QString& word)
{
    // By characters: a space between the halves of one beyond the Basic Multilingual Plane would
    // make no pattern at all.
    QStringList parts;
    for (const char32_t c : word.toUcs4())
        parts.append(QRegularExpression::escape(QString::fromUcs4(&c, 1)));
    const QString letters = parts.join(QStringLiteral(" ?"));
    std::vector<QRegularExpression> out;
    if (word.front().isLetter() && word.front().unicode() < 0x80)
        out.emplace_back(QStringLiteral("(?<![\\p{L}\\p{N}])") + letters + QStringLiteral("(?![\\p{L}\\p{N}])"));
    out.emplace_back(letters);
    return out;
}

// The readings the edit allows for the lines that held the old word: each occurrence of it
// replaced in turn.
std::vector<QStringList> Expected(const std::vector<Line>& before, const Edit& edit)
{
    std::vector<QStringList> out;
    for (const QRegularExpression& old : Spaced(edit.from)) {
        for (std::size_t i = 0; i < before.size(); ++i) {
            for (auto it = old.globalMatch(before[i].text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                QStringList lines;
                for (const Line& l : before)
                    lines.append(l.text);
                QStringList withGaps = lines;
                lines[qsizetype(i)].replace(m.capturedStart(), m.capturedLength(), edit.to);
                out.push_back(lines);
                // An old word read with a gap inside (glue a typesetter put between two glyphs)
                // keeps it where its glyphs' places are taken one for one by as many new ones.
                const QList<uint> from = m.captured().toUcs4();
                const QList<uint> to = edit.to.toUcs4();
                if (from.contains(uint(' ')) && to.size() == edit.from.toUcs4().size()) {
                    QString spaced;
                    qsizetype next = 0;
                    for (const uint c : from) {
                        const char32_t put = c == uint(' ') ? U' ' : char32_t(to.value(next++));
                        spaced += QString::fromUcs4(&put, 1);
                    }
                    withGaps[qsizetype(i)].replace(m.capturedStart(), m.capturedLength(), spaced);
                    out.push_back(withGaps);
                }
            }
        }
    }
    return out;
}

QString Bare(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).remove(QLatin1Char(' '));
}

// Why the lines that hold the old word (original) and the new one (saved) do not read as the
// edit says, or nothing.
QString EditedLinesFault(const std::vector<Line>& before, const std::vector<Line>& after, const Edit& edit)
{
    QStringList got;
    for (const Line& l : after)
        got.append(l.text);
    const std::vector<QStringList> expected = Expected(before, edit);
    if (std::find(expected.begin(), expected.end(), got) != expected.end())
        return {};
    const auto sameLetters = std::find_if(expected.begin(), expected.end(),
                                          [&](const QStringList& e) { return Bare(e) == Bare(got); });
    if (sameLetters != expected.end())
        return "spacing " + Difference(sameLetters->join(" / "), got.join(" / "));
    const auto count = [](const std::vector<Line>& lines, const QString& word) {
        qsizetype n = 0;
        for (const Line& l : lines)
            n += l.bare().count(word);
        return n;
    };
    if (count(after, edit.from) >= count(before, edit.from))
        return "oldword " + Quoted(edit.from) + " still read";
    if (count(after, edit.to) <= count(before, edit.to))
        return "newword " + Quoted(edit.to) + " missing: " + Quoted(got.join(" / "));
    return "editedline " + Difference(expected.empty() ? QString() : expected.front().join(" / "), got.join(" / "));
}

// Why the lines without the edited word read differently, or nothing: "order" (the same lines in
// another order), "spacing" (words run together or split), "regrouped" (the same characters in
// other lines) or "text".
QString OtherLinesFault(const std::vector<Line>& before, const std::vector<Line>& after)
{
    QStringList a;
    QStringList b;
    for (const Line& l : before)
        a.append(l.text);
    for (const Line& l : after)
        b.append(l.text);
    if (a == b)
        return {};
    const auto sorted = [](QStringList lines) {
        lines.sort();
        return lines;
    };
    if (sorted(a) == sorted(b))
        return "order of lines changed";
    const auto letters = [](const QStringList& lines) {
        QString all = Bare(lines).remove(QLatin1Char('\n'));
        std::sort(all.begin(), all.end());
        return all;
    };
    const QString kind = Bare(a) == Bare(b)         ? QStringLiteral("spacing ")
                         : letters(a) == letters(b) ? QStringLiteral("regrouped ")
                                                    : QStringLiteral("text ");
    for (const QString& line : a) {
        if (!b.contains(line)) {
            const auto same = std::find_if(after.begin(), after.end(), [&](const Line& l) {
                return l.bare() == QString(line).remove(' ');
            });
            if (same != after.end())
                return kind + Difference(line, same->text);
            return kind + Quoted(line) + " gone";
        }
    }
    for (const QString& line : b) {
        if (!a.contains(line))
            return kind + "new line " + Quoted(line);
    }
    return kind + "lines repeated differently";
}

// The words of the edited lines that the edit left alone, in pixels: read the same at the same
// place (to a quarter point) before and after. They must draw as before: a kept glyph drawn
// blank or moved beside the edit shows here, not only in the line's ink.
std::vector<QRect> KeptWords(const std::vector<Line>& before, const std::vector<Line>& after, const Edit& edit,
                             double scale)
{
    constexpr double kSamePlace = 0.25;
    std::vector<QRect> kept;
    for (const Line& l : before) {
        for (const Word& w : l.words) {
            if (QString(w.text).contains(edit.from))
                continue;
            const bool same = std::any_of(after.begin(), after.end(), [&](const Line& other) {
                return std::any_of(other.words.begin(), other.words.end(), [&](const Word& o) {
                    return o.text == w.text && std::abs(o.box.left() - w.box.left()) <= kSamePlace &&
                           std::abs(o.box.right() - w.box.right()) <= kSamePlace &&
                           std::abs(o.box.top() - w.box.top()) <= kSamePlace;
                });
            });
            if (!same)
                continue;
            // Inward by two pixels along the line: the edited glyphs' anti-aliasing may reach the
            // word's edge. Left out where another edited line's box reaches it.
            const QRect r(QPoint(int(std::ceil(w.box.left() * scale)) + 2, int(std::floor(w.box.top() * scale))),
                          QPoint(int(std::floor(w.box.right() * scale)) - 2, int(std::ceil(w.box.bottom() * scale))));
            const auto overlaps = [&](const std::vector<Line>& lines) {
                return std::any_of(lines.begin(), lines.end(), [&](const Line& other) {
                    return &other != &l && !other.box.contains(w.box) && Widened(other.box, scale).intersects(r);
                });
            };
            if (!r.isEmpty() && !overlaps(before) && !overlaps(after))
                kept.push_back(r);
        }
    }
    return kept;
}

// Splits the lines into those that read differently after the save and the rest, when a few
// lines on each side do.
bool LinesThatDiffer(const std::vector<Line>& before, const std::vector<Line>& after, std::vector<Line>& editedBefore,
                     std::vector<Line>& editedAfter, std::vector<Line>& restBefore, std::vector<Line>& restAfter)
{
    constexpr std::size_t kMostLines = 3;
    for (auto* lines : {&editedBefore, &editedAfter, &restBefore, &restAfter})
        lines->clear();
    QStringList afterTexts;
    for (const Line& l : after)
        afterTexts.append(l.text);
    QStringList beforeTexts;
    for (const Line& l : before) {
        beforeTexts.append(l.text);
        (afterTexts.removeOne(l.text) ? restBefore : editedBefore).push_back(l);
    }
    for (const Line& l : after)
        (beforeTexts.removeOne(l.text) ? restAfter : editedAfter).push_back(l);
    return !editedBefore.empty() && !editedAfter.empty() && editedBefore.size() <= kMostLines &&
           editedAfter.size() <= kMostLines;
}

struct EditedLines {
    std::vector<Line> before;  // lines that held the edit, original
    std::vector<Line> after;  // and saved
    std::vector<Line> restBefore;
    std::vector<Line> restAfter;
    bool located;  // by the words, not by difference
};

// The lines that hold the old word (original) and the new one (saved), and the rest; nothing when
// poppler cannot tell where the edit is.
std::optional<EditedLines> FindEditedLines(const PageText& before, const PageText& after, const Edit& edit)
{
    EditedLines out;
    for (const Line& l : before.lines)
        (l.bare().contains(edit.from) ? out.before : out.restBefore).push_back(l);
    // A saved line holds the edit when it reads the old or the new word, unless it reads as an
    // untouched line did (the new word's letters may run across two words there).
    QStringList untouched;
    for (const Line& l : out.restBefore)
        untouched.append(l.text);
    for (const Line& l : after.lines) {
        const bool edited = (l.bare().contains(edit.from) || l.bare().contains(edit.to)) && !untouched.removeOne(l.text);
        (edited ? out.after : out.restAfter).push_back(l);
    }
    out.located = !out.before.empty();
    // poppler may read the word otherwise (a TeX logo's raised letters): then the edited lines are
    // the few that read differently after the save.
    if (!out.located && !LinesThatDiffer(before.lines, after.lines, out.before, out.after, out.restBefore, out.restAfter))
        return std::nullopt;
    return out;
}

void Unmask(std::vector<char>& mask, const QSize& size, const std::vector<QRect>& boxes)
{
    for (const QRect& box : boxes) {
        const QRect r = box & QRect(QPoint(0, 0), size);
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill_n(mask.begin() + std::ptrdiff_t(y) * size.width() + r.left(), r.width(), 0);
    }
}

class Judge {
public:
    Judge(QString original, QString saved, QString diffDir)
        : m_original(std::move(original)), m_saved(std::move(saved)), m_diffDir(std::move(diffDir))
    {
    }

    // Prints the verdict for a changed page; returns it: "ok", "shifted", "damaged" or "unjudged".
    QString Changed(const Edit& edit) const
    {
        const auto before = ReadPage(m_original, edit.page);
        const auto after = ReadPage(m_saved, edit.page);
        const QImage a = Render(m_original, edit.page);
        const QImage b = Render(m_saved, edit.page);
        if (!before || !after || a.isNull() || b.isNull())
            return Print(edit.page, "unjudged", "poppler failed on the page");
        if (a.size() != b.size())
            return Print(edit.page, "damaged", QStringLiteral("reasons=size %1x%2 -> %3x%4")
                                                   .arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height()));
        const std::optional<EditedLines> lines = FindEditedLines(*before, *after, edit);
        if (!lines)
            return Print(edit.page, "unjudged", "poppler reads no " + Quoted(edit.from) + " on the original page");
        const auto& [editedBefore, editedAfter, restBefore, restAfter, located] = *lines;
        // pdftotext gives a turned page's unturned size but its words as shown: the scale is the
        // resolution's, not the width's.
        const double scale = kDpi / 72.0;
        std::vector<QRect> masks;
        for (const auto* lines : {&editedBefore, &editedAfter}) {
            for (const Line& l : *lines)
                masks.push_back(Widened(l.box, scale));
        }
        const std::vector<char> mask = MaskOf(a.size(), masks);
        const double inkBefore = Ink(a, mask);
        const double inkAfter = Ink(b, mask);
        std::vector<char> compared = mask;
        Unmask(compared, a.size(), KeptWords(editedBefore, editedAfter, edit, scale));
        const PixelDiff diff = Compare(a, b, compared);
        const double inkChange = inkBefore > 0 ? (inkAfter - inkBefore) / inkBefore : 0;
        QStringList faults;
        if (diff.visible >= kDamagedPixels) {
            faults.append(QStringLiteral("pixels %1 (%2 %) in %3,%4 %5x%6 px")
                              .arg(diff.visible)
                              .arg(100.0 * double(diff.visible) / double(std::max<qint64>(1, diff.compared)), 0, 'f', 3)
                              .arg(diff.where.x()).arg(diff.where.y()).arg(diff.where.width()).arg(diff.where.height()));
        }
        if (std::abs(inkChange) > kInkTolerance)
            faults.append(QStringLiteral("ink %1 % in the edited lines").arg(100 * inkChange, 0, 'f', 1));
        if (const QString f = located ? EditedLinesFault(editedBefore, editedAfter, edit) : QString(); !f.isEmpty())
            faults.append(f);
        if (const QString f = OtherLinesFault(restBefore, restAfter); !f.isEmpty())
            faults.append(f);
        if (!faults.isEmpty())
            SaveDiff(edit.page, a, b, masks);
        const QString measure = QStringLiteral("differing=%1 visible=%2 ink=%3%%4")
                                    .arg(diff.differing).arg(diff.visible).arg(100 * inkChange, 0, 'f', 1)
                                    .arg(located ? "" : " (edited lines found by difference)");
        if (!faults.isEmpty()) {
            QStringList kinds;
            for (const QString& f : faults)
                kinds.append(f.section(' ', 0, 0));
            return Print(edit.page, "damaged", "reasons=" + kinds.join(',') + ' ' + faults.join("; "));
        }
        // Drawn as before to the eye, but not to the pixel: what rewriting a page anew gives.
        if (diff.differing >= kDamagedPixels) {
            SaveDiff(edit.page, a, b, masks);
            return Print(edit.page, "shifted", measure);
        }
        return Print(edit.page, "ok", measure);
    }

    // Prints the verdict for a page the save should have left as it was.
    QString Unchanged(int page, const char* what) const
    {
        const QImage a = Render(m_original, page);
        const QImage b = Render(m_saved, page);
        if (a.isNull() || b.isNull())
            return Print(page, "unjudged", QStringLiteral("%1: poppler failed on the page").arg(what));
        if (a.size() != b.size())
            return Print(page, "damaged", QStringLiteral("reasons=%1 size changed").arg(what));
        const PixelDiff diff = Compare(a, b, MaskOf(a.size(), {}));
        if (diff.differing == 0)
            return Print(page, "ok", what);
        SaveDiff(page, a, b, {});
        return Print(page, "damaged", QStringLiteral("reasons=%1 pixels %2 (%3 beyond a pixel's shift) in %4,%5 %6x%7 px")
                                          .arg(what).arg(diff.differing).arg(diff.visible)
                                          .arg(diff.where.x()).arg(diff.where.y()).arg(diff.where.width()).arg(diff.where.height()));
    }

private:
    static QString Print(int page, const char* verdict, const QString& why)
    {
        std::printf("page=%d %s %s\n", page, verdict, why.toUtf8().constData());
        return QString::fromLatin1(verdict);
    }

    // The saved render, the differing pixels in red and the masked lines framed in blue, beside
    // the original render.
    void SaveDiff(int page, const QImage& a, const QImage& b, const std::vector<QRect>& masks) const
    {
        if (m_diffDir.isEmpty())
            return;
        QImage out(a.width() * 2, a.height(), QImage::Format_RGB32);
        QPainter painter(&out);
        painter.drawImage(0, 0, a);
        painter.drawImage(a.width(), 0, b);
        painter.setPen(QColor(0, 0, 255));
        for (const QRect& m : masks) {
            painter.drawRect(m);
            painter.drawRect(m.translated(a.width(), 0));
        }
        painter.end();
        const GreySums sa(a), sb(b);
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (Differs(a.pixel(x, y), b.pixel(x, y))) {
                    const bool visible = Visible(a, b, sa, sb, x, y);
                    out.setPixel(a.width() + x, y, visible ? qRgb(255, 0, 0) : qRgb(255, 160, 0));
                }
            }
        }
        QDir().mkpath(m_diffDir);
        out.save(QStringLiteral("%1/%2-p%3.png").arg(m_diffDir, QFileInfo(m_saved).completeBaseName()).arg(page));
    }

    QString m_original;
    QString m_saved;
    QString m_diffDir;
};

std::vector<Edit> ParseEdits(const QString& field)
{
    std::vector<Edit> edits;
    static const QRegularExpression one(QStringLiteral("^(\\d+):([^>]+)>(.+)$"));
    for (const QString& item : field.split(',', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = one.match(item);
        if (m.hasMatch())
            edits.push_back({m.captured(1).toInt(), m.captured(2), m.captured(3)});
    }
    return edits;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString diffDir;
    if (args.size() >= 2 && args.at(0) == "--diff") {
        diffDir = args.at(1);
        args = args.mid(2);
    }
    if (args.size() < 3)
        return 2;
    const std::vector<Edit> edits = ParseEdits(args.at(2));
    QList<int> refused;
    for (const QString& page : args.value(3).split(',', Qt::SkipEmptyParts)) {
        if (page != "-")
            refused.append(page.section(u':', 0, 0).toInt());  // PAGE:REASON
    }
    const Judge judge(args.at(0), args.at(1), diffDir);
    const int pages = PageCount(args.at(0));
    if (const int saved = PageCount(args.at(1)); pages == 0 || saved != pages) {
        std::printf("page=0 damaged reasons=pagecount %d -> %d\n", pages, saved);
        std::printf("judge changed=%d ok=0 shifted=0 damaged=%d unjudged=0 unchanged=0 unchangeddamaged=0 pagecount\n",
                    int(edits.size()), int(edits.size()));
        return 0;
    }
    int changed = 0, ok = 0, shifted = 0, damaged = 0, unjudged = 0, unchanged = 0, unchangedDamaged = 0;
    QList<int> edited;
    for (const Edit& edit : edits) {
        edited.append(edit.page);
        if (refused.contains(edit.page))
            continue;
        ++changed;
        const QString verdict = judge.Changed(edit);
        ok += verdict == "ok";
        shifted += verdict == "shifted";
        damaged += verdict == "damaged";
        unjudged += verdict == "unjudged";
    }
    // The first, middle and last page the save had no reason to touch, and the refused ones.
    QList<int> untouched;
    for (int p = 1; p <= pages; ++p) {
        if (!edited.contains(p))
            untouched.append(p);
    }
    QList<std::pair<int, const char*>> samples;
    for (const qsizetype k : {qsizetype(0), untouched.size() / 2, untouched.size() - 1}) {
        if (!untouched.isEmpty() && std::none_of(samples.begin(), samples.end(), [&](const auto& s) {
                return s.first == untouched.at(k);
            }))
            samples.append({untouched.at(k), "unchanged"});
    }
    for (const int p : refused)
        samples.append({p, "refused"});
    for (const auto& [page, what] : samples) {
        ++unchanged;
        unchangedDamaged += judge.Unchanged(page, what) == "damaged";
    }
    std::printf("judge changed=%d ok=%d shifted=%d damaged=%d unjudged=%d unchanged=%d unchangeddamaged=%d\n",
                changed, ok, shifted, damaged, unjudged, unchanged, unchangedDamaged);
    return 0;
}
