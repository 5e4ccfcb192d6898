#include "writer/pagelook.h"

#include "pdfium/scoped.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Pixels a point: 40 dpi, fewer for pages too large to draw at that.
constexpr double kScale = 40.0 / 72.0;
constexpr double kMostPixels = 8.0e6;
// A pixel counts as changed when it differs by more than this many of 255 grey levels after the
// blur, and the page as changed when more than kChangedShare of its pixels (kFewestChanged at the
// least) do: enough for the edges of glyphs set at rounded positions, far below a lost colour or
// image.
constexpr int kLevels = 48;
constexpr double kChangedShare = 0.0005;
constexpr int kFewestChanged = 6;
// How far around a changed rectangle differences are let pass, in pixels: the blur's reach and
// the glyphs that stick out of their boxes.
constexpr int kMargin = 3;

// The grey of each pixel of a BGRx bitmap, blurred over its 3 x 3 neighbourhood (three along each
// row, then three down each column; the border keeps white).
QByteArray Blurred(const uchar* pixels, int stride, int width, int height)
{
    const std::size_t w = std::size_t(width);
    std::vector<int> rows(w * std::size_t(height), 3 * 255 * 3);
    for (int y = 0; y < height; ++y) {
        const uchar* row = pixels + qsizetype(y) * stride;
        int* out = rows.data() + std::size_t(y) * w;
        for (int x = 1; x + 1 < width; ++x) {
            const uchar* p = row + 4 * (x - 1);
            out[x] = p[0] + p[1] + p[2] + p[4] + p[5] + p[6] + p[8] + p[9] + p[10];
        }
    }
    QByteArray blurred(qsizetype(width) * height, char(255));
    for (int y = 1; y + 1 < height; ++y) {
        const int* above = rows.data() + std::size_t(y - 1) * w;
        char* out = blurred.data() + qsizetype(y) * width;
        for (int x = 1; x + 1 < width; ++x)
            out[x] = char((above[x] + above[x + w] + above[x + 2 * w]) / 27);
    }
    return blurred;
}

double ScaleOf(FPDF_PAGE page)
{
    const double width = FPDF_GetPageWidth(page);
    const double height = FPDF_GetPageHeight(page);
    const double pixels = width * height * kScale * kScale;
    return pixels > kMostPixels ? kScale * std::sqrt(kMostPixels / pixels) : kScale;
}

// The rows and columns of rect on the drawn page, widened by the margin.
struct PixelBox {
    int left, top, right, bottom;
};

PixelBox ToPixels(FPDF_PAGE page, const PageLook& look, const FS_RECTF& rect)
{
    PixelBox box{look.width, look.height, -1, -1};
    for (const double x : {rect.left, rect.right}) {
        for (const double y : {rect.bottom, rect.top}) {
            int dx = 0;
            int dy = 0;
            FPDF_PageToDevice(page, 0, 0, look.width, look.height, 0, x, y, &dx, &dy);
            box.left = std::min(box.left, dx);
            box.right = std::max(box.right, dx);
            box.top = std::min(box.top, dy);
            box.bottom = std::max(box.bottom, dy);
        }
    }
    return {box.left - kMargin, box.top - kMargin, box.right + kMargin, box.bottom + kMargin};
}

}  // namespace

bool DrawPageLook(FPDF_PAGE page, PageLook& look)
{
    const double scale = ScaleOf(page);
    look.width = std::max(1, int(std::lround(FPDF_GetPageWidth(page) * scale)));
    look.height = std::max(1, int(std::lround(FPDF_GetPageHeight(page) * scale)));
    // In colour: a grey bitmap sets glyphs at whole pixels, so that positions content generation
    // rounds differently would move them a pixel.
    ScopedPdfBitmap bitmap(FPDFBitmap_Create(look.width, look.height, 0));
    if (!bitmap)
        return false;
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, look.width, look.height, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap.get(), page, 0, 0, look.width, look.height, 0, 0);
    look.grey = qCompress(Blurred(static_cast<const uchar*>(FPDFBitmap_GetBuffer(bitmap.get())),
                                  FPDFBitmap_GetStride(bitmap.get()), look.width, look.height),
                          1);
    // The compression writes into room for the worst case; a look is kept for every changed page.
    look.grey.squeeze();
    return true;
}

bool LooksAlike(FPDF_PAGE page, const PageLook& before, const PageLook& after, const std::vector<FS_RECTF>& changed)
{
    const QByteArray a = qUncompress(before.grey);
    const QByteArray b = qUncompress(after.grey);
    if (before.width != after.width || before.height != after.height || a.size() != b.size()
        || a.size() != qsizetype(before.width) * before.height)
        return false;
    std::vector<PixelBox> boxes;
    boxes.reserve(changed.size());
    for (const FS_RECTF& rect : changed)
        boxes.push_back(ToPixels(page, before, rect));
    auto excluded = [&](int x, int y) {
        return std::any_of(boxes.begin(), boxes.end(), [&](const PixelBox& box) {
            return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
        });
    };
    const qsizetype allowed =
        std::max<qsizetype>(kFewestChanged, qsizetype(kChangedShare * double(a.size())));
    qsizetype differing = 0;
    for (int y = 0; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            const qsizetype i = qsizetype(y) * before.width + x;
            if (std::abs(int(uchar(a[i])) - int(uchar(b[i]))) > kLevels && !excluded(x, y) && ++differing > allowed)
                return false;
        }
    }
    return true;
}
