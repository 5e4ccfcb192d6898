#include "writer/keepstreams.h"

#include <QRegularExpression>

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <vector>

namespace {

// How far before "stream" its object header is looked for: a stream dictionary longer than this
// is left as PDFium wrote it, and a file without headers costs no more than this per keyword.
constexpr qsizetype kDictionaryWindow = 64 * 1024;

struct StreamAt {
    qsizetype dictStart = 0;  // just after "obj"
    qsizetype dictEnd = 0;    // at "stream"
    qsizetype dataStart = 0;
    qsizetype dataEnd = 0;
};

// The streams of a file in the order they stand, each from its object header on. A stream whose
// data end cannot be told is left out.
std::vector<StreamAt> FindStreams(const QByteArray& pdf)
{
    static const QRegularExpression length(QStringLiteral("/Length\\s+(\\d+)(?!\\d)(?!\\s+\\d+\\s+R)"));
    const QByteArrayView view(pdf);
    std::vector<StreamAt> streams;
    qsizetype previous = 0;  // the end of the last keyword: a header stands after it
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        const qsizetype keyword = at;
        const qsizetype from = std::max(previous, keyword - kDictionaryWindow);
        at += 6;
        previous = at;
        if (keyword >= 3 && view.sliced(keyword - 3, 3) == "end")
            continue;
        qsizetype data = at;
        if (view.sliced(data).startsWith("\r\n"))
            data += 2;
        else if (view.sliced(data).startsWith("\n"))
            data += 1;
        else
            continue;
        const QByteArrayView before = view.sliced(from, keyword - from);
        const qsizetype found = before.lastIndexOf(QByteArrayView(" obj"));
        if (found < 0 || before.lastIndexOf(QByteArrayView("endobj")) > found)
            continue;
        const qsizetype obj = from + found;
        const QRegularExpressionMatch size = length.match(QString::fromLatin1(view.sliced(obj + 4, keyword - obj - 4)));
        bool ok = false;
        const qsizetype count = size.hasMatch() ? size.captured(1).toLongLong(&ok) : 0;
        if (!ok || count > pdf.size() - data)
            continue;
        const qsizetype end = data + count;
        // endstream follows the data, after an end of line at most.
        const qsizetype close = view.sliced(end, std::min<qsizetype>(11, pdf.size() - end)).indexOf(QByteArrayView("endstream"));
        if (close < 0)
            continue;
        streams.push_back({obj + 4, keyword, data, end});
        at = end;
        previous = end;
    }
    return streams;
}

bool Inflate(const QByteArray& data, qsizetype limit, QByteArray& out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK && out.size() <= limit) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    return status == Z_STREAM_END && out.size() <= limit;
}

// The entries of the last cross-reference table: where its offsets stand and what they are.
struct XrefEntry {
    qsizetype at;
    qsizetype offset;
    QByteArray header;  // "N G obj", what stands at offset
};

bool ReadXref(const QByteArray& pdf, qsizetype& xrefAt, std::vector<XrefEntry>& entries, qsizetype& startxrefAt)
{
    startxrefAt = pdf.lastIndexOf("startxref");
    if (startxrefAt < 0)
        return false;
    bool ok = false;
    xrefAt = pdf.mid(startxrefAt + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || xrefAt < 0 || xrefAt >= pdf.size() || pdf.mid(xrefAt, 4) != "xref")
        return false;
    qsizetype at = xrefAt + 4;
    static const QRegularExpression subsection(QStringLiteral("^\\s*(\\d+)\\s+(\\d+)\\s*\\r?\\n"));
    static const QRegularExpression entry(QStringLiteral("^(\\d{10}) (\\d{5}) ([nf])"));
    while (true) {
        const QString head = QString::fromLatin1(pdf.mid(at, 64));
        const QRegularExpressionMatch sub = subsection.match(head);
        if (!sub.hasMatch())
            return QString::fromLatin1(pdf.mid(at, 16)).trimmed().startsWith(QLatin1String("trailer"));
        at += sub.capturedLength();
        const qsizetype first = sub.captured(1).toLongLong();
        const qsizetype count = sub.captured(2).toLongLong();
        for (qsizetype i = 0; i < count; ++i, at += 20) {
            const QRegularExpressionMatch e = entry.match(QString::fromLatin1(pdf.mid(at, 20)));
            if (!e.hasMatch())
                return false;
            if (e.captured(3) == QLatin1String("n")) {
                const QByteArray header = QByteArray::number(first + i) + ' '
                    + QByteArray::number(e.captured(2).toInt()) + " obj";
                entries.push_back({at, qsizetype(e.captured(1).toLongLong()), header});
            }
        }
    }
}

}  // namespace

bool KeepPlainStreams(const QByteArray& original, QByteArray& saved)
{
    static const QRegularExpression flate(QStringLiteral("/Filter\\s*/FlateDecode\\s*"));
    static const QRegularExpression length(QStringLiteral("/Length\\s+\\d+"));
    std::set<QByteArray> plain;
    qsizetype largest = 0;
    for (const StreamAt& s : FindStreams(original)) {
        if (!original.mid(s.dictStart, s.dictEnd - s.dictStart).contains("/Filter")) {
            plain.insert(original.mid(s.dataStart, s.dataEnd - s.dataStart));
            largest = std::max(largest, s.dataEnd - s.dataStart);
        }
    }
    if (plain.empty())
        return true;

    qsizetype xrefAt = 0;
    qsizetype startxrefAt = 0;
    std::vector<XrefEntry> entries;
    if (!ReadXref(saved, xrefAt, entries, startxrefAt))
        return false;

    // Replacements of [from, to) by bytes, in file order; each moves what follows by its growth.
    struct Replacement {
        qsizetype from;
        qsizetype to;
        QByteArray bytes;
    };
    std::vector<Replacement> replacements;
    for (const StreamAt& s : FindStreams(saved)) {
        if (s.dataEnd > xrefAt)
            break;
        QString dict = QString::fromLatin1(saved.mid(s.dictStart, s.dictEnd - s.dictStart));
        if (!flate.match(dict).hasMatch() || dict.contains(QLatin1String("/DecodeParms")))
            continue;
        QByteArray data;
        if (!Inflate(saved.mid(s.dataStart, s.dataEnd - s.dataStart), largest, data) || !plain.count(data))
            continue;
        dict.remove(flate);
        dict.replace(length, QStringLiteral("/Length %1").arg(data.size()));
        replacements.push_back({s.dictStart, s.dictEnd, dict.toLatin1()});
        replacements.push_back({s.dataStart, s.dataEnd, data});
    }
    if (replacements.empty())
        return true;

    QByteArray out;
    out.reserve(saved.size());
    std::map<qsizetype, qsizetype> shiftAfter;  // position -> total growth of what stands before it
    qsizetype at = 0;
    qsizetype growth = 0;
    for (const Replacement& r : replacements) {
        out += saved.mid(at, r.from - at);
        out += r.bytes;
        growth += r.bytes.size() - (r.to - r.from);
        shiftAfter[r.to] = growth;
        at = r.to;
    }
    out += saved.mid(at);
    auto shifted = [&](qsizetype position) {
        const auto it = shiftAfter.upper_bound(position);
        return position + (it == shiftAfter.begin() ? 0 : std::prev(it)->second);
    };
    for (const XrefEntry& e : entries) {
        const qsizetype offset = shifted(e.offset);
        // Every object must still stand where the table says: anything else leaves saved as it was.
        if (out.mid(offset, e.header.size()) != e.header)
            return false;
        out.replace(shifted(e.at), 10, QByteArray::number(offset).rightJustified(10, '0'));
    }
    // The startxref value is the last number in the file; it is written anew with its line.
    const qsizetype startxref = shifted(startxrefAt);
    out.truncate(startxref);
    out += "startxref\r\n" + QByteArray::number(shifted(xrefAt)) + "\r\n%%EOF\r\n";
    saved = std::move(out);
    return true;
}
