/*
 * Turns a window placement into its stored bytes and back, and a stored placement into a rectangle
 * that lies on a screen. Encoding and decoding go through the same eleven 32-bit fields in the
 * same order, so a change to one needs the matching change to the other. Decoding checks only the
 * size of the record, which leaves odd values to the fitting: it rejects an empty rectangle, picks
 * an area, then shrinks and slides the rectangle into it.
 */
#include "app/placement.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <limits>

QByteArray EncodePlacement(const WindowPlacement& p)
{
    const qint32 fields[] = {p.length, p.flags, p.showCmd, qint32(p.minPosition.x()), qint32(p.minPosition.y()),
                             qint32(p.maxPosition.x()), qint32(p.maxPosition.y()), p.left, p.top, p.right, p.bottom};
    static_assert(sizeof(fields) == WindowPlacement::kSize);
    // The loop below writes all 44 bytes, eleven fields of four, so none stays uninitialized.
    QByteArray bytes(WindowPlacement::kSize, Qt::Uninitialized);
    for (int i = 0; i < 11; ++i)
        qToLittleEndian<qint32>(fields[i], bytes.data() + 4 * i);
    return bytes;
}

bool DecodePlacement(const QByteArray& bytes, WindowPlacement& p)
{
    if (bytes.size() != WindowPlacement::kSize)
        return false;
    auto field = [&](int i) { return qFromLittleEndian<qint32>(bytes.constData() + 4 * i); };
    p.length = field(0);
    p.flags = field(1);
    p.showCmd = field(2);
    p.minPosition = QPoint(field(3), field(4));
    p.maxPosition = QPoint(field(5), field(6));
    p.left = field(7);
    p.top = field(8);
    p.right = field(9);
    p.bottom = field(10);
    return true;
}

namespace {

// Rectangles with 64-bit edges, right and bottom exclusive: a stored record may hold any values.
struct Span {
    std::int64_t left, top, right, bottom;
};

Span ToSpan(const QRect& r)
{
    // QRect::right() is left + width - 1, so the exclusive edge is taken from the width: left 0
    // and width 1920 give 1920. The sum is made in 64 bits.
    return {r.left(), r.top(), std::int64_t(r.left()) + r.width(), std::int64_t(r.top()) + r.height()};
}

std::int64_t Overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1)
{
    return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// Distance from the interval [a0, a1) to [b0, b1), 0 when they meet.
std::int64_t Gap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1)
{
    return std::max<std::int64_t>({0, b0 - a1, a0 - b1});
}

// Moves [from, from + size) into [lo, hi), which is at least size long.
std::int64_t Within(std::int64_t from, std::int64_t size, std::int64_t lo, std::int64_t hi)
{
    // std::clamp needs lo <= hi - size, which callers ensure by first cutting size to the area's
    // length.
    return std::clamp(from, lo, hi - size);
}

}  // namespace

QRect FitPlacement(const WindowPlacement& p, const QList<QRect>& areas)
{
    const Span rect{p.left, p.top, p.right, p.bottom};
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return {};
    const QRect* best = nullptr;
    std::int64_t bestOverlap = 0;
    // An overlap is no larger than the area, so its product fits in 64 bits.
    double bestGap = std::numeric_limits<double>::infinity();
    for (const QRect& area : areas) {
        if (area.isEmpty())
            continue;
        const Span a = ToSpan(area);
        const std::int64_t overlap =
            Overlap(rect.left, rect.right, a.left, a.right) * Overlap(rect.top, rect.bottom, a.top, a.bottom);
        const double dx = double(Gap(rect.left, rect.right, a.left, a.right));
        const double dy = double(Gap(rect.top, rect.bottom, a.top, a.bottom));
        const double gap = dx * dx + dy * dy;
        // Any overlap beats any distance, and distance counts only while nothing has overlapped.
        // Both comparisons are strict, so the earlier area wins a tie.
        if (overlap > bestOverlap || (bestOverlap == 0 && overlap == 0 && gap < bestGap)) {
            best = &area;
            bestOverlap = overlap;
            bestGap = gap;
        }
    }
    if (!best)
        return {};
    const Span a = ToSpan(*best);
    const std::int64_t width = std::min(rect.right - rect.left, a.right - a.left);
    const std::int64_t height = std::min(rect.bottom - rect.top, a.bottom - a.top);
    // With edges 1800 and 2600 on an area from 0 to 1920, the width stays 800 and left becomes
    // 1120.
    const std::int64_t left = Within(rect.left, width, a.left, a.right);
    const std::int64_t top = Within(rect.top, height, a.top, a.bottom);
    return QRect(int(left), int(top), int(width), int(height));
}

QRect FirstPlacement(const QRect& area)
{
    // An area of 1920 x 1080 gives 1280 x 720, set 320 and 180 in from its corner.
    const int width = area.width() * 2 / 3;
    const int height = area.height() * 2 / 3;
    return QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
}
