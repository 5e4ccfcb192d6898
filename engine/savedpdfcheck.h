// The checks the bytes of a layout-keeping save pass before they replace a file: the frame of a
// PDF, seen in the bytes alone, and a reading of them by a fresh reading process, so that a save
// process that went wrong (or was subverted by the file it read) cannot leave an empty or cut
// file in place of the user's. The caller's process parses nothing of them.
#pragma once

#include "document/documentpassword.h"
#include "engine/readerprocess.h"

#include <QByteArray>

#include <functional>

// "%PDF-" at the start and "%%EOF" within the last 1,024 bytes, where readers look for it.
bool HasPdfFrame(const QByteArray& pdf);

// Whether a reading process loads pdf with the password and every one of its pageCount pages.
// waiting is called about ten times a second while the process works, so that a window repaints.
// When the bytes could not be handed over (they go to a file in memory), writeError, when given,
// holds the errno of that write; else 0.
bool ReadsBackWithPages(const QByteArray& pdf, int pageCount, const DocumentPassword& password,
                        const ProcessLimits& limits, const std::function<void()>& waiting = {},
                        int* writeError = nullptr);
