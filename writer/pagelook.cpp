#include "writer/pagelook.h"

#include "pdfium/scoped.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Pixels a point: 100 dpi, fewer for pages too large to draw at that.
constexpr double kScale = 100.0 / 72.0;
constexpr double kMostPixels = 16.0e6;
// A pixel differs when one of its channels does by more than this many of 255 levels: an
// unchanged part of the page draws the same, so only glyph edges at a box's border come near it.
constexpr int kLevels = 24;
// A few such pixels are let pass: an edge a glyph's box does not quite hold.
constexpr int kFewestChanged = 4;
// How far around a changed rectangle differences are let pass, in pixels.
constexpr int kMargin = 2;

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
            // A rectangle far off the page (or not a number) stays just outside it.
            dx = std::clamp(dx, -1, look.width);
            dy = std::clamp(dy, -1, look.height);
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
    look.pixels = QByteArray(qsizetype(look.width) * look.height * 4, Qt::Uninitialized);
    ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(look.width, look.height, FPDFBitmap_BGRx, look.pixels.data(),
                                               look.width * 4));
    if (!bitmap)
        return false;
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, look.width, look.height, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap.get(), page, 0, 0, look.width, look.height, 0, 0);
    return true;
}

namespace {

// Each pixel of rects (page coordinates, widened by the margin) marked.
std::vector<bool> Marked(FPDF_PAGE page, const PageLook& look, const std::vector<FS_RECTF>& rects)
{
    std::vector<bool> marked(std::size_t(look.width) * std::size_t(look.height), false);
    for (const FS_RECTF& rect : rects) {
        const PixelBox box = ToPixels(page, look, rect);
        for (int y = std::max(box.top, 0); y <= std::min(box.bottom, look.height - 1); ++y) {
            for (int x = std::max(box.left, 0); x <= std::min(box.right, look.width - 1); ++x)
                marked[std::size_t(y) * std::size_t(look.width) + std::size_t(x)] = true;
        }
    }
    return marked;
}

const uchar* PixelAt(const PageLook& look, int x, int y)
{
    return reinterpret_cast<const uchar*>(look.pixels.constData()) + 4 * (std::size_t(y) * std::size_t(look.width) + std::size_t(x));
}

int Apart(const uchar* p, const uchar* q)
{
    return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
}

// The mean grey of the 3 x 3 pixels around (x, y), cut at the page's edges.
double GreyAround(const PageLook& look, int x, int y)
{
    int sum = 0;
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (x + dx < 0 || y + dy < 0 || x + dx >= look.width || y + dy >= look.height)
                continue;
            const uchar* p = PixelAt(look, x + dx, y + dy);
            sum += p[0] + p[1] + p[2];
            count += 3;
        }
    }
    return count > 0 ? double(sum) / count : 0.0;
}

// Whether the pixel differs as a glyph set a fraction of a pixel over does: its edges draw other
// greys, but the grey around each pixel stays about the same. A glyph drawn blank, in another
// shape or a pixel or more away changes the grey around its strokes by far more.
bool WithinAShift(const PageLook& before, const PageLook& after, int x, int y)
{
    constexpr double kShiftGrey = 40.0;
    return std::abs(GreyAround(before, x, y) - GreyAround(after, x, y)) <= kShiftGrey;
}

}  // namespace

bool LooksAlike(FPDF_PAGE page, const PageLook& before, const PageLook& after, const std::vector<FS_RECTF>& changed,
                const std::vector<FS_RECTF>& kept)
{
    if (before.width != after.width || before.height != after.height || before.pixels.size() != after.pixels.size()
        || before.pixels.size() != qsizetype(before.width) * before.height * 4)
        return false;
    const std::vector<bool> excluded = Marked(page, before, changed);
    const std::vector<bool> shiftable = Marked(page, before, kept);
    int differing = 0;
    const std::size_t rowBytes = 4 * std::size_t(before.width);
    for (int y = 0; y < before.height; ++y) {
        // Most rows of a page with one word changed are the same to the byte.
        if (std::memcmp(PixelAt(before, 0, y), PixelAt(after, 0, y), rowBytes) == 0)
            continue;
        for (int x = 0; x < before.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(before.width) + std::size_t(x);
            if (excluded[i] || Apart(PixelAt(before, x, y), PixelAt(after, x, y)) <= kLevels)
                continue;
            if (shiftable[i] && WithinAShift(before, after, x, y))
                continue;
            if (++differing > kFewestChanged)
                return false;
        }
    }
    return true;
}

bool HasInk(FPDF_PAGE page, const PageLook& look, const FS_RECTF& rect, std::uint32_t colour)
{
    // Ink stands this far apart from the ground; half as far as light text (a pale grey) does.
    constexpr int kInkLevels = 64;
    constexpr int kLeastInkLevels = 8;
    constexpr int kInkPixels = 2;
    const PixelBox box = ToPixels(page, look, rect);
    std::map<quint32, int> colours;
    std::vector<quint32> pixels;
    const auto* bytes = reinterpret_cast<const uchar*>(look.pixels.constData());
    // The box as the margin widened it: a small glyph's ink reaches its edges.
    for (int y = std::max(box.top, 0); y <= std::min(box.bottom, look.height - 1); ++y) {
        for (int x = std::max(box.left, 0); x <= std::min(box.right, look.width - 1); ++x) {
            const uchar* p = bytes + 4 * (std::size_t(y) * std::size_t(look.width) + std::size_t(x));
            const quint32 pixel = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16;
            pixels.push_back(pixel);
            ++colours[pixel];
        }
    }
    if (pixels.empty())
        return true;  // too small to tell
    const quint32 ground =
        std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    // Pixels and the text's colour alike hold blue in the low byte, red in the third.
    const auto apart = [&](quint32 pixel) {
        int most = 0;
        for (int shift = 0; shift < 24; shift += 8)
            most = std::max(most, std::abs(int((pixel >> shift) & 255) - int((ground >> shift) & 255)));
        return most;
    };
    const int levels = std::clamp(apart(colour) / 2, kLeastInkLevels, kInkLevels);
    int ink = 0;
    for (const quint32 pixel : pixels) {
        if (apart(pixel) > levels && ++ink >= kInkPixels)
            return true;
    }
    return false;
}
