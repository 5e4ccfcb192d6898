// The stored window placement: a 44-byte little-endian record of length, flags, show command,
// minimised and maximised positions and the normal rectangle.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

struct WindowPlacement {
    static constexpr int kSize = 44;
    static constexpr qint32 kShowNormal = 1;
    static constexpr qint32 kShowMinimized = 2;
    static constexpr qint32 kShowMaximized = 3;

    qint32 length = kSize;
    qint32 flags = 0;
    qint32 showCmd = kShowNormal;
    QPoint minPosition{-1, -1};
    QPoint maxPosition{-1, -1};
    qint32 left = 0;  // the normal rectangle, right and bottom exclusive
    qint32 top = 0;
    qint32 right = 0;
    qint32 bottom = 0;
};

QByteArray EncodePlacement(const WindowPlacement& placement);

// False, leaving placement alone, unless bytes is exactly 44 bytes long.
bool DecodePlacement(const QByteArray& bytes, WindowPlacement& placement);

// The normal rectangle to restore, kept whole on one of the screens' available areas: the one it
// overlaps most, or the nearest when it overlaps none, shrunk to fit that area. Null when the
// stored rectangle is empty or inverted, or there is no area: the window then keeps its size.
QRect FitPlacement(const WindowPlacement& placement, const QList<QRect>& areas);

// The first window's rectangle, before the user has placed it: two thirds of the area each way,
// centred on it.
QRect FirstPlacement(const QRect& area);
