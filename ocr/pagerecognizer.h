// One worker's engines: the horizontal and the vertical Japanese model. Not thread-safe: each
// worker thread owns one.
#pragma once

#include "ocr/greypage.h"
#include "writer/scanlayout.h"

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

    // Loads both models from dataFolder, and the orientation model where the folder has it. False
    // when either text model fails to load.
    bool Init(const QString& dataFolder);

    // The page's text in reading order, lines joined by CR LF, and where its lines and words
    // stand. A page turned on its side or upside down is read the right way up. False when the
    // engine fails or cancel is set meanwhile; the engine looks at cancel while it works, not only
    // between pages.
    bool Recognize(const GreyPage& page, const std::atomic<bool>& cancel, QString& text, ScanPage& layout);

    // The quarter turn, clockwise, that makes the page's text upright: 0 without the orientation
    // model or when its answer is not clear.
    int UprightTurn(const GreyPage& page);

    // The direction the last recognised page was read in.
    WritingDirection LastDirection() const { return m_lastDirection; }

private:
    struct Layout {
        WritingDirection direction = WritingDirection::Horizontal;
        bool onlyVertical = false;  // every text block runs top to bottom
    };
    // Lays the page out with the horizontal engine and weighs its text blocks by area.
    Layout AnalysePage();
    bool ReadPage(const GreyPage& page, int turn, const std::atomic<bool>& cancel, QString& text, ScanPage& scan,
                  int& confidence);

    std::unique_ptr<tesseract::TessBaseAPI> m_horizontal;
    std::unique_ptr<tesseract::TessBaseAPI> m_vertical;
    std::unique_ptr<tesseract::TessBaseAPI> m_orientation;  // null without the model
    WritingDirection m_lastDirection = WritingDirection::Horizontal;
};
