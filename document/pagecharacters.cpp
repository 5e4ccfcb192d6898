#include "document/pagecharacters.h"

#include "document/cleantext.h"
#include "document/extract.h"
#include "pdfium/scoped.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The page is mapped onto a device of a hundred pixels a point, so that boxes keep their
// fractions of a point through the integer device coordinates.
constexpr double kDeviceScale = 100.0;

QRectF ShownBox(FPDF_PAGE page, const FS_RECTF& box, int width, int height)
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!FPDF_PageToDevice(page, 0, 0, width, height, 0, box.left, box.top, &x0, &y0)
        || !FPDF_PageToDevice(page, 0, 0, width, height, 0, box.right, box.bottom, &x1, &y1))
        return {};
    return QRectF(QPointF(std::min(x0, x1), std::min(y0, y1)) / kDeviceScale,
                  QPointF(std::max(x0, x1), std::max(y0, y1)) / kDeviceScale);
}

void Put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void PutFloat(QByteArray& out, double value)
{
    const float f = float(value);
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}

float GetFloat(const char* in)
{
    const quint32 bits = qFromLittleEndian<quint32>(in);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

bool ReadPageCharacters(FPDF_PAGE page, PageCharacters& characters)
{
    characters = {};
    ScopedPdfTextPage textPage(FPDFText_LoadPage(page));
    if (!textPage)
        return false;
    QString text;
    std::vector<int> sources;
    AppendPageLines(page, textPage.get(), text, sources);
    if (text.size() > kMaxPageCharacters)
        return false;
    CleanTextWithSources(text, sources);
    const int width = std::max(1, int(std::lround(FPDF_GetPageWidth(page) * kDeviceScale)));
    const int height = std::max(1, int(std::lround(FPDF_GetPageHeight(page) * kDeviceScale)));
    characters.boxes.resize(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int source = sources[std::size_t(i)];
        // A character beyond the BMP has its box on its first unit.
        if (source < 0 || text.at(i).isLowSurrogate())
            continue;
        FS_RECTF box{};
        if (FPDFText_GetLooseCharBox(textPage.get(), source, &box))
            characters.boxes[std::size_t(i)] = ShownBox(page, box, width, height);
    }
    characters.text = text;
    return true;
}

QByteArray EncodePageCharacters(const PageCharacters& characters)
{
    QByteArray out;
    out.reserve(4 + characters.text.size() * 18);
    Put32(out, quint32(characters.text.size()));
    for (const QChar c : characters.text) {
        char unit[2];
        qToLittleEndian<quint16>(c.unicode(), unit);
        out.append(unit, 2);
    }
    for (const QRectF& box : characters.boxes) {
        PutFloat(out, box.left());
        PutFloat(out, box.top());
        PutFloat(out, box.width());
        PutFloat(out, box.height());
    }
    return out;
}

bool DecodePageCharacters(const QByteArray& bytes, PageCharacters& characters)
{
    if (bytes.size() < 4)
        return false;
    const quint32 units = qFromLittleEndian<quint32>(bytes.constData());
    if (units > quint32(kMaxPageCharacters) || bytes.size() != 4 + qsizetype(units) * 18)
        return false;
    PageCharacters decoded;
    decoded.text.resize(units);
    const char* in = bytes.constData() + 4;
    for (quint32 i = 0; i < units; ++i, in += 2)
        decoded.text[i] = QChar(qFromLittleEndian<quint16>(in));
    decoded.boxes.resize(units);
    for (quint32 i = 0; i < units; ++i, in += 16) {
        const float x = GetFloat(in), y = GetFloat(in + 4), w = GetFloat(in + 8), h = GetFloat(in + 12);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0)
            return false;
        decoded.boxes[i] = QRectF(x, y, w, h);
    }
    characters = std::move(decoded);
    return true;
}

int CharacterAt(const PageCharacters& characters, QPointF point)
{
    int nearest = -1;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < characters.boxes.size(); ++i) {
        const QRectF& box = characters.boxes[i];
        if (box.isEmpty() || point.y() < box.top() || point.y() > box.bottom())
            continue;
        if (box.contains(point))
            return int(i);
        const double distance = std::min(std::abs(point.x() - box.left()), std::abs(point.x() - box.right()));
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = int(i);
        }
    }
    return nearest;
}
