#pragma once

#include <QByteArray>

// Writes all of bytes to descriptor, going on after interrupted and partial writes. False on any
// failure, with errno as the failing write left it.
bool WriteAll(int descriptor, const QByteArray& bytes);
