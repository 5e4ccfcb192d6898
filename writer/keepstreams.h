// PDFium's full save writes a stream it finds compressed as it was, but compresses one that was
// stored plain. For a file that is rewritten only in places, every stream nobody changed should
// come out exactly as it went in.
#pragma once

#include <QByteArray>

// Writes back into saved, in their original plain form, the streams that original stored plain
// and that saved holds compressed with the same data; offsets in the cross-reference table move
// with them. False, with saved as it was, when saved is not laid out as PDFium's full save
// writes it (a cross-reference table at the end).
bool KeepPlainStreams(const QByteArray& original, QByteArray& saved);
