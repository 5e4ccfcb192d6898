// A stand-in for the drawing process that answers every page view as drawn, but at a size that
// does not fit the block it was given, however large: the window must not take it. Page 3 alone
// is answered truthfully, with what fits.
//   page 0: one row more than the block holds
//   page 1: rows wider than the picture (the stride of the whole block)
//   page 2: 46,341 x 46,341 pixels, beyond 32 bits of bytes
#include "engine/drawingprotocol.h"
#include "engine/readermessages.h"
#include "engine/writeall.h"

#include <QtEndian>

#include <cerrno>
#include <unistd.h>

namespace {

constexpr int kPages = 4;
constexpr qint32 kWidth = 400;
constexpr qint32 kHeight = 300;

bool ReadRequest(drawing::Request& request)
{
    auto* bytes = reinterpret_cast<char*>(&request);
    std::size_t done = 0;
    while (done < sizeof request) {
        const ssize_t got = ::read(drawing::kRequestDescriptor, bytes + done, sizeof request - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

void Lie(const drawing::Request& request, drawing::Answer& answer)
{
    answer.width = kWidth;
    answer.stride = kWidth * 4;
    answer.height = qint32(request.blockBytes / quint64(answer.stride)) + 1;
    if (request.page == 1) {
        answer.stride = qint32(request.blockBytes);
        answer.height = 2;
    } else if (request.page == 2) {
        answer.width = 46341;
        answer.stride = 46341 * 4;
        answer.height = 46341;
    } else if (request.page == 3) {
        answer.height = kHeight;
    }
}

}  // namespace

int main()
{
    QByteArray count(4, '\0');
    qToLittleEndian(quint32(kPages), count.data());
    if (!WriteAll(STDOUT_FILENO, readermessages::EncodeVersion())
        || !WriteAll(STDOUT_FILENO, readermessages::Encode(readermessages::Ready, count)))
        return 1;
    for (drawing::Request request; ReadRequest(request);) {
        drawing::Answer answer;
        answer.id = request.id;
        answer.pageWidth = 595;
        answer.pageHeight = 842;
        readermessages::Kind kind = readermessages::Drawn;
        const quint64 needed = quint64(kWidth) * 4 * kHeight;
        if (request.blockBytes < needed) {
            answer.bytesNeeded = needed;
            kind = readermessages::NeedsRoom;
        } else {
            Lie(request, answer);
        }
        if (!WriteAll(STDOUT_FILENO, readermessages::Encode(kind, drawing::EncodeAnswer(answer))))
            return 1;
    }
    return 0;
}
