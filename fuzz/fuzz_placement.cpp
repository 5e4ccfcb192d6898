// The stored window placement on arbitrary 44-byte records and screen layouts: restoring never
// overflows, and a restored rectangle always lies whole on one screen's available area.
#include "app/placement.h"
#include "fuzz/check.h"

#include <QtEndian>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The record, then the screens' available areas, 16 bytes each: left, top, width, height.
    if (size < size_t(WindowPlacement::kSize))
        return 0;
    const QByteArray record(reinterpret_cast<const char*>(data), WindowPlacement::kSize);
    WindowPlacement placement;
    FUZZ_CHECK(DecodePlacement(record, placement));
    FUZZ_CHECK(EncodePlacement(placement) == record);
    QList<QRect> areas;
    for (size_t at = WindowPlacement::kSize; at + 16 <= size && areas.size() < 8; at += 16) {
        auto field = [&](int i) { return qFromLittleEndian<qint32>(data + at + 4 * i); };
        // Screens are somewhere a window system can put them: sizes up to 65536, edges that
        // leave room for them.
        const qint32 width = field(2) & 0xFFFF;
        const qint32 height = field(3) & 0xFFFF;
        areas.append(QRect(field(0) >> 1, field(1) >> 1, width, height));
    }
    const QRect rect = FitPlacement(placement, areas);
    const bool usable = qint64(placement.right) > placement.left && qint64(placement.bottom) > placement.top;
    bool anyArea = false;
    for (const QRect& area : areas)
        anyArea = anyArea || !area.isEmpty();
    FUZZ_CHECK(rect.isNull() == !(usable && anyArea));
    if (rect.isNull())
        return 0;
    FUZZ_CHECK(!rect.isEmpty());
    FUZZ_CHECK(rect.width() <= placement.right - qint64(placement.left));
    FUZZ_CHECK(rect.height() <= placement.bottom - qint64(placement.top));
    bool inside = false;
    for (const QRect& area : areas)
        inside = inside || (!area.isEmpty() && area.contains(rect));
    FUZZ_CHECK(inside);
    return 0;
}
