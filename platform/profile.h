// The application profile: the one stored value, the window placement.
#pragma once

#include <QByteArray>

QByteArray ReadProfilePlacement();
void WriteProfilePlacement(const QByteArray& bytes);
