#include "ocr/pagerecognizer.h"

#include "ocr/pageturn.h"
#include "ocr/recognizedtext.h"
#include "ocr/tessdata.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/pageiterator.h>
#include <tesseract/resultiterator.h>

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

QString TakeText(char* utf8)
{
    const std::unique_ptr<char[]> owned(utf8);
    return owned ? TidyPageText(QByteArray(owned.get())) : QString();
}

QRect Box(const tesseract::PageIterator& it, tesseract::PageIteratorLevel level)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!it.BoundingBox(level, &left, &top, &right, &bottom) || right <= left || bottom <= top)
        return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The engine's lines with their words, each line's text tidied as the page text is.
QList<ScanLine> EngineLines(tesseract::TessBaseAPI& engine)
{
    QList<ScanLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
    if (!it)
        return lines;
    it->Begin();
    do {
        if (it->Empty(tesseract::RIL_WORD))
            continue;
        if (lines.isEmpty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            lines.append({TakeText(it->GetUTF8Text(tesseract::RIL_TEXTLINE)), Box(*it, tesseract::RIL_TEXTLINE), {}});
        }
        const QString word = TakeText(it->GetUTF8Text(tesseract::RIL_WORD)).trimmed();
        const QRect box = Box(*it, tesseract::RIL_WORD);
        if (!word.isEmpty() && !box.isEmpty())
            lines.back().words.append({word, box});
    } while (it->Next(tesseract::RIL_WORD));
    return lines;
}

// The words of a line that stand in its text in order, as they stand there; a word the text does
// not hold at that point is left out, which leaves the line to be set across its box.
QList<ScanWord> WordsInText(const QString& text, const QList<ScanWord>& words)
{
    QList<ScanWord> found;
    qsizetype from = 0;
    for (const ScanWord& word : words) {
        const qsizetype at = text.indexOf(word.text, from);
        if (at < 0)
            continue;
        found.append(word);
        from = at + word.text.size();
    }
    return found;
}

// The page text's lines, each with the engine line that gave it. Both come from the same result,
// so they meet in order; a line of the text the engine's lines do not match keeps no box.
QList<ScanLine> LinesOfText(const QString& text, const QList<ScanLine>& engineLines)
{
    QList<ScanLine> lines;
    qsizetype next = 0;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        ScanLine placed{line, {}, {}};
        for (qsizetype k = next; !line.isEmpty() && k < engineLines.size(); ++k) {
            if (engineLines.at(k).text == line) {
                placed.box = engineLines.at(k).box;
                placed.words = WordsInText(line, engineLines.at(k).words);
                next = k + 1;
                break;
            }
        }
        lines.append(placed);
    }
    return lines;
}

// Below this the orientation model's answer is a guess: pages with little text, pictures.
constexpr float kMinOrientationConfidence = 2.0f;
// The page is looked at for its orientation at no less than this.
constexpr int kMinOrientationDpi = 150;
// A page read with this mean confidence in its words (0 to 100) is taken to lie the right way
// up: clean pages read at about 90, pages on their side or upside down below 25.
constexpr int kConfidentReading = 70;

}  // namespace

PageRecognizer::PageRecognizer() = default;

PageRecognizer::~PageRecognizer()
{
    if (m_horizontal)
        m_horizontal->End();
    if (m_vertical)
        m_vertical->End();
    if (m_orientation)
        m_orientation->End();
}

bool PageRecognizer::Init(const QString& dataFolder)
{
    const QByteArray folder = dataFolder.toLocal8Bit();
    m_horizontal = LoadEngine(folder, "jpn");
    m_vertical = LoadEngine(folder, "jpn_vert");
    if (HasTrainedData(dataFolder, QStringLiteral("osd"))) {
        m_orientation = std::make_unique<tesseract::TessBaseAPI>();
        if (m_orientation->Init(folder.constData(), "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
            m_orientation.reset();
        } else {
            m_orientation->SetPageSegMode(tesseract::PSM_OSD_ONLY);
            m_orientation->SetVariable("debug_file", "/dev/null");
        }
    }
    return m_horizontal && m_vertical;
}

int PageRecognizer::UprightTurn(const GreyPage& page)
{
    if (!m_orientation || page.pixels.empty())
        return 0;
    // Half the resolution tells the way up as well, from a quarter of the pixels.
    GreyPage half;
    const bool halved = page.dpi >= 2 * kMinOrientationDpi && HalveGreyPage(page, half);
    SetPage(*m_orientation, halved ? half : page);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool detected = m_orientation->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    m_orientation->Clear();
    if (!detected || confidence < kMinOrientationConfidence)
        return 0;
    // The model names how far the text is turned clockwise; turning the page back sets it upright.
    const int turned = ((degrees % 360) + 360) % 360 / 90 * 90;
    return (360 - turned) % 360;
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

bool PageRecognizer::Recognize(const GreyPage& filePage, const std::atomic<bool>& cancel, QString& text,
                               ScanPage& scan)
{
    if (!m_horizontal || !m_vertical || filePage.pixels.empty())
        return false;
    int confidence = 0;
    if (!ReadPage(filePage, 0, cancel, text, scan, confidence))
        return false;
    // Most pages lie the right way up and read with confidence: only a page that does not is
    // asked which way up it is, and read again turned upright when it lies otherwise. The turned
    // reading is taken only when the engine is surer of it, so a wrong answer costs nothing.
    if (confidence >= kConfidentReading)
        return true;
    const int turn = UprightTurn(filePage);
    GreyPage turned;
    if (turn == 0 || cancel.load() || !TurnGreyPage(filePage, turn, turned))
        return !cancel.load();
    const WritingDirection direction = m_lastDirection;
    QString turnedText;
    ScanPage turnedScan;
    int turnedConfidence = 0;
    if (!ReadPage(turned, turn, cancel, turnedText, turnedScan, turnedConfidence) || turnedConfidence <= confidence) {
        m_lastDirection = direction;
        return !cancel.load();
    }
    text = turnedText;
    scan = turnedScan;
    return true;
}

// Reads page, which is the file's page image turned clockwise by turn degrees; confidence is the
// engine's mean confidence in its words, 0 to 100.
bool PageRecognizer::ReadPage(const GreyPage& page, int turn, const std::atomic<bool>& cancel, QString& text,
                              ScanPage& scan, int& confidence)
{
    scan = ScanPage();
    const bool sideways = turn == 90 || turn == 270;
    scan.width = sideways ? page.height : page.width;
    scan.height = sideways ? page.width : page.height;
    scan.dpi = page.dpi;
    scan.turn = turn;
    SetPage(*m_horizontal, page);
    const Layout layout = AnalysePage();
    m_lastDirection = layout.direction;
    scan.vertical = layout.direction == WritingDirection::Vertical;
    // The horizontal engine keeps its layout for the recognition; a vertical page is laid out
    // again by the vertical engine. A page of vertical text only is read as one block: the
    // general layout analysis tends to cut its columns into blocks that come out of order.
    tesseract::TessBaseAPI* engine = m_horizontal.get();
    if (layout.direction == WritingDirection::Vertical) {
        m_horizontal->Clear();
        engine = m_vertical.get();
        engine->SetPageSegMode(layout.onlyVertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : tesseract::PSM_AUTO);
        SetPage(*engine, page);
    }
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = IsCancelled;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(&cancel);
    const bool recognised = engine->Recognize(&monitor) == 0 && !cancel.load();
    std::unique_ptr<char[]> utf8(recognised ? engine->GetUTF8Text() : nullptr);
    if (utf8) {
        text = TidyPageText(QByteArray(utf8.get()));
        scan.lines = LinesOfText(text, EngineLines(*engine));
        confidence = engine->MeanTextConf();
    }
    engine->Clear();
    return bool(utf8);
}
