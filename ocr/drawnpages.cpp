/*
 * Adapts a drawing client to the recognizer's page callback: each call draws one page and copies
 * its pixels into a buffer the page owns.
 */
#include "ocr/drawnpages.h"

#include "engine/drawingclient.h"

#include <algorithm>

DocumentRecognizer::PageSource DrawnPages(DrawingClient& document)
{
    return [&document](int index, GreyPage& page) {
        DrawingClient::GreyPicture picture;
        if (!document.DrawGreyPage(index, picture))
            return false;
        const std::size_t bytes = std::size_t(picture.width) * std::size_t(picture.height);
        if (!page.pixels.Allocate(bytes, 0xFF))
            return false;
        std::copy_n(picture.pixels, bytes, page.pixels.data());
        // Set only after the copy, so a failed call leaves them unchanged.
        page.width = picture.width;
        page.height = picture.height;
        page.dpi = picture.dpi;
        return true;
    };
}
