#include "app/placement.h"

#include <QtEndian>

QByteArray EncodePlacement(const WindowPlacement& p)
{
    const qint32 fields[] = {p.length, p.flags, p.showCmd, qint32(p.minPosition.x()), qint32(p.minPosition.y()),
                             qint32(p.maxPosition.x()), qint32(p.maxPosition.y()), p.left, p.top, p.right, p.bottom};
    static_assert(sizeof(fields) == WindowPlacement::kSize);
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
