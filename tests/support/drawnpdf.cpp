/*
 * Writes the bytes to an anonymous file in memory and starts a drawing client on its descriptor; a
 * failed step gives null.
 */
#include "tests/support/drawnpdf.h"

#include <sys/mman.h>
#include <unistd.h>

namespace fixtures {

std::unique_ptr<DrawingClient> DrawnPdf(const QByteArray& bytes, int pageCount, const DrawingClient::Limits& limits)
{
    const int file = ::memfd_create("korvatelle-test-pdf", MFD_CLOEXEC);
    if (file < 0)
        return nullptr;
    // A short write counts as a failure, so the client is never started on a truncated PDF.
    const bool written = ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size();
    auto client = std::make_unique<DrawingClient>();
    const bool started = written && client->Start(file, pageCount, limits);
    ::close(file);  // the client holds its own duplicate
    return started ? std::move(client) : nullptr;
}

}  // namespace fixtures
