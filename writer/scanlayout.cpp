/*
 * Packs page layouts into a byte stream, unpacks them again, and maps upright points back onto the
 * file's image. The reader takes fields in exactly the order the writer puts them, with a count
 * before each list, so a change to one side needs the same change to the other.
 */
#include "writer/scanlayout.h"

#include <QDataStream>
#include <QIODevice>

namespace {

constexpr quint32 kMagic = 0x4b534c31;  // "KSL1"
// The engine keeps coordinates in 16 bits; anything beyond is no layout of ours.
constexpr int kMaxSide = 1 << 16;

// An empty box passes whatever its coordinates, since a line may have none.
bool InImage(const QRect& box)
{
    return box.isEmpty()
        || (box.left() >= -kMaxSide && box.top() >= -kMaxSide && box.right() <= kMaxSide && box.bottom() <= kMaxSide);
}

}  // namespace

QPointF ScanPage::ToFileImage(QPointF upright) const
{
    const double u = upright.x();
    const double v = upright.y();
    // width and height are the file image's, so at 90 or 270 the upright image is height wide.
    // With a 200 x 100 file image and turn 90, upright (0, 0) gives (0, 100), the bottom left
    // corner.
    switch (turn) {
    case 90:
        return {v, height - u};
    case 180:
        return {width - u, height - v};
    case 270:
        return {width - v, u};
    default:
        return upright;
    }
}

QByteArray SerializeScanPages(const QList<ScanPage>& pages)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pins the encoding of QString and QRect; the parser must set the same version.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << qint32(pages.size());
    for (const ScanPage& page : pages) {
        out << qint32(page.width) << qint32(page.height) << qint32(page.dpi) << qint32(page.turn) << page.vertical
            << qint32(page.lines.size());
        for (const ScanLine& line : page.lines) {
            out << line.text << line.box << qint32(line.words.size());
            for (const ScanWord& word : line.words)
                out << word.text << word.box;
        }
    }
    return bytes;
}

bool ParseScanPages(const QByteArray& bytes, QList<ScanPage>& pages)
{
    pages.clear();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint32 count = 0;
    in >> magic >> count;
    if (magic != kMagic || count < 0)
        return false;
    // Nothing is reserved from count, and the status check ends the loop once the bytes run out,
    // however large count is.
    for (qint32 p = 0; p < count && in.status() == QDataStream::Ok; ++p) {
        ScanPage page;
        qint32 width = 0, height = 0, dpi = 0, turn = 0, lines = 0;
        in >> width >> height >> dpi >> turn >> page.vertical >> lines;
        // -90 % 90 is 0 too, so the sign needs its own test.
        if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || dpi < 0 || turn % 90 != 0
            || turn < 0 || turn > 270 || lines < 0)
            return false;
        page.width = width;
        page.height = height;
        page.dpi = dpi;
        page.turn = turn;
        for (qint32 l = 0; l < lines && in.status() == QDataStream::Ok; ++l) {
            ScanLine line;
            qint32 words = 0;
            in >> line.text >> line.box >> words;
            if (words < 0 || !InImage(line.box))
                return false;
            for (qint32 w = 0; w < words && in.status() == QDataStream::Ok; ++w) {
                ScanWord word;
                in >> word.text >> word.box;
                if (!InImage(word.box))
                    return false;
                line.words.append(word);
            }
            page.lines.append(line);
        }
        pages.append(page);
    }
    // Bytes left over fail as truncated ones do. After false, pages may still hold the pages read
    // before the failure.
    return in.status() == QDataStream::Ok && in.atEnd() && pages.size() == count;
}
