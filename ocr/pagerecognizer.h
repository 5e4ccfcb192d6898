// One worker's engines: the horizontal and the vertical Japanese model. Not thread-safe: each
// worker thread owns one.
#pragma once

#include "ocr/greypage.h"

#include <QString>

#include <atomic>
#include <memory>

namespace tesseract {
class TessBaseAPI;
}

enum class WritingDirection { Horizontal, Vertical };

class PageRecognizer {
public:
    PageRecognizer();
    ~PageRecognizer();
    PageRecognizer(const PageRecognizer&) = delete;
    PageRecognizer& operator=(const PageRecognizer&) = delete;

    // Loads both models from dataFolder. False when either fails to load.
    bool Init(const QString& dataFolder);

    // The page's text in reading order, lines joined by CR LF. False when the engine fails or
    // cancel is set meanwhile; the engine looks at cancel while it works, not only between pages.
    bool Recognize(const GreyPage& page, const std::atomic<bool>& cancel, QString& text);

    // The direction the last recognised page was read in.
    WritingDirection LastDirection() const { return m_lastDirection; }

private:
    struct Layout {
        WritingDirection direction = WritingDirection::Horizontal;
        bool onlyVertical = false;  // every text block runs top to bottom
    };
    // Lays the page out with the horizontal engine and weighs its text blocks by area.
    Layout AnalysePage();

    std::unique_ptr<tesseract::TessBaseAPI> m_horizontal;
    std::unique_ptr<tesseract::TessBaseAPI> m_vertical;
    WritingDirection m_lastDirection = WritingDirection::Horizontal;
};
