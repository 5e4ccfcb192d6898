/*
 * Reads the text of one grey page with two Tesseract engines, one for each writing direction. Init
 * must succeed first; the engines then stay loaded from page to page. Recognize has the horizontal
 * engine lay the page out, and the text areas found decide which engine reads it. The chosen
 * engine polls the caller's cancel flag while it works, and its UTF-8 result goes through
 * TidyPageText. Text is handed back on success alone; a failed page leaves the caller's string as
 * it was.
 */
#include "ocr/pagerecognizer.h"

#include "ocr/recognizedtext.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/pageiterator.h>

namespace {

bool IsCancelled(void* cancel, int /*words*/)
{
    // The engine calls this again and again during a page. Relaxed order is enough because no
    // other data is read on the strength of the flag.
    return static_cast<const std::atomic<bool>*>(cancel)->load(std::memory_order_relaxed);
}

std::unique_ptr<tesseract::TessBaseAPI> LoadEngine(const QByteArray& folder, const char* language)
{
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    if (engine->Init(folder.constData(), language, tesseract::OEM_LSTM_ONLY) != 0)
        return nullptr;
    engine->SetPageSegMode(tesseract::PSM_AUTO);
    // The engine's diagnostics are for its developers; the program reports failures itself.
    engine->SetVariable("debug_file", "/dev/null");
    return engine;
}

void SetPage(tesseract::TessBaseAPI& engine, const GreyPage& page)
{
    // One byte a pixel, and a row is exactly width bytes long. The resolution is set second
    // because it applies to the image the engine already holds.
    engine.SetImage(page.pixels.data(), page.width, page.height, 1, page.width);
    engine.SetSourceResolution(page.dpi);
}

}  // namespace

PageRecognizer::PageRecognizer() = default;

PageRecognizer::~PageRecognizer()
{
    if (m_horizontal)
        m_horizontal->End();
    if (m_vertical)
        m_vertical->End();
}

bool PageRecognizer::Init(const QString& dataFolder)
{
    const QByteArray folder = dataFolder.toLocal8Bit();
    m_horizontal = LoadEngine(folder, "jpn");
    m_vertical = LoadEngine(folder, "jpn_vert");
    return m_horizontal && m_vertical;
}

PageRecognizer::Layout PageRecognizer::AnalysePage()
{
    // The iterator belongs to the caller. It is null when no layout is found, as on a blank page,
    // which then counts as horizontal.
    std::unique_ptr<tesseract::PageIterator> block(m_horizontal->AnalyseLayout());
    if (!block)
        return {};
    long long horizontalArea = 0;
    long long verticalArea = 0;
    do {
        // In a do-while loop, continue jumps to the Next call in the condition, so a skipped block
        // still moves the iterator on.
        if (!tesseract::PTIsTextType(block->BlockType()))
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!block->BoundingBox(tesseract::RIL_BLOCK, &left, &top, &right, &bottom))
            continue;
        tesseract::Orientation orientation;
        tesseract::WritingDirection direction;
        tesseract::TextlineOrder order;
        float deskew = 0;
        block->Orientation(&orientation, &direction, &order, &deskew);
        const long long area = (long long)(right - left) * (bottom - top);
        if (direction == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM)
            verticalArea += area;
        else
            horizontalArea += area;
    } while (block->Next(tesseract::RIL_BLOCK));
    // A tie counts as horizontal. With 600000 pixels of vertical and 200000 of horizontal blocks
    // the page is vertical but not onlyVertical; a single horizontal heading with any area is
    // enough for that.
    if (verticalArea <= horizontalArea)
        return {};
    return {WritingDirection::Vertical, horizontalArea == 0};
}

bool PageRecognizer::Recognize(const GreyPage& page, const std::atomic<bool>& cancel, QString& text)
{
    if (!m_horizontal || !m_vertical || page.pixels.empty())
        return false;
    SetPage(*m_horizontal, page);
    const Layout layout = AnalysePage();
    m_lastDirection = layout.direction;
    // The horizontal engine keeps its layout for the recognition; a vertical page is laid out
    // again by the vertical engine. A page of vertical text only is read as one block: the
    // general layout analysis tends to cut its columns into blocks that come out of order.
    tesseract::TessBaseAPI* engine = m_horizontal.get();
    if (layout.direction == WritingDirection::Vertical) {
        m_horizontal->Clear();
        engine = m_vertical.get();
        // The mode outlasts the page, so it is set for each vertical page, else a mixed page could
        // inherit the one-block mode of the page before.
        engine->SetPageSegMode(layout.onlyVertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : tesseract::PSM_AUTO);
        SetPage(*engine, page);
    }
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = IsCancelled;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(&cancel);
    // The flag is read once more after the engine returns, so a page completed just as the run is
    // cancelled is refused as well.
    const bool recognised = engine->Recognize(&monitor) == 0 && !cancel.load();
    std::unique_ptr<char[]> utf8(recognised ? engine->GetUTF8Text() : nullptr);
    // Drops the page's image and results but keeps the model loaded for the next page. The text is
    // already in a buffer of its own.
    engine->Clear();
    if (!utf8)
        return false;
    text = TidyPageText(QByteArray(utf8.get()));
    return true;
}
