// A PDF held in memory as a file, with a drawing process started on it, as the window holds an
// opened document.
#pragma once

#include "engine/drawingclient.h"

#include <QByteArray>

#include <memory>

namespace fixtures {

// The drawing client of bytes, or null when the process cannot be started.
std::unique_ptr<DrawingClient> DrawnPdf(const QByteArray& bytes, int pageCount,
                                        const DrawingClient::Limits& limits = {});

}  // namespace fixtures
