/*
 * Turns an Answer into its raw bytes and back; DecodeAnswer leaves the answer untouched unless the
 * payload has exactly its size.
 */
#include "engine/drawingprotocol.h"

#include <cstring>

namespace drawing {

QByteArray EncodeAnswer(const Answer& answer)
{
    return QByteArray(reinterpret_cast<const char*>(&answer), sizeof answer);
}

bool DecodeAnswer(const QByteArray& payload, Answer& answer)
{
    if (payload.size() != qsizetype(sizeof answer))
        return false;
    std::memcpy(&answer, payload.constData(), sizeof answer);
    return true;
}

}  // namespace drawing
