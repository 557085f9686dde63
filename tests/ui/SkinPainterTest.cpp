#include "ui/SkinPainter.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QImage face(int scale = 1)
{
    return ui::LoadSkinBitmap(QStringLiteral("Face"), scale).convertToFormat(QImage::Format_RGB32);
}

constexpr QRgb Magenta = 0xFFFF00FF;

struct SkinCase {
    int width;
    int height;
};

class SkinPieces : public ::testing::TestWithParam<SkinCase> {};

// Every piece of the table, checked against the face pixel it must come from.
// Columns 41-60 of the top band and rows 40-79 of the side edges are uniform
// in the face, so a stretched pixel must equal the face's pixel in that row
// (or column) whatever nearest neighbour the stretch picked.
TEST_P(SkinPieces, EachPieceComesFromItsPlaceInTheFace)
{
    const auto [iw, ih] = GetParam();
    const QImage f = face();
    ASSERT_EQ(f.size(), QSize(100, 100));
    const QImage img = ui::PaintSkin(f, QSize(iw, ih));
    ASSERT_EQ(img.size(), QSize(iw, ih));

    for (int y = 0; y < ih; ++y) {
        for (int x = 0; x < iw; ++x) {
            QRgb want;
            if (y < 40 && x < 40)
                want = f.pixel(x, y); // top-left corner: the icon stays in place
            else if (y < 40 && x >= iw - 40)
                want = f.pixel(x - (iw - 40) + 60, y);
            else if (y < 40)
                want = f.pixel(50, y); // top edge: the band keeps its rows
            else if (y >= ih - 20 && x < 20)
                want = f.pixel(x, y - (ih - 20) + 80);
            else if (y >= ih - 20 && x >= iw - 20)
                want = f.pixel(x - (iw - 20) + 80, y - (ih - 20) + 80);
            else if (y >= ih - 20)
                want = f.pixel(50, y - (ih - 20) + 80);
            else if (x < 20)
                want = f.pixel(x, 60);
            else if (x >= iw - 20)
                want = f.pixel(x - (iw - 20) + 80, 60);
            else
                want = f.pixel(50, 60);
            ASSERT_EQ(img.pixel(x, y), want) << "pixel " << x << "," << y;
        }
    }
    // The layout the rows stand for.
    EXPECT_EQ(img.pixel(iw / 2, 2), qRgb(71, 132, 180));
    EXPECT_EQ(img.pixel(iw / 2, 32), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(iw / 2, ih / 2), qRgb(224, 232, 241));
    EXPECT_EQ(img.pixel(0, 0), Magenta);
    EXPECT_EQ(img.pixel(iw - 1, ih - 1), Magenta);
}

TEST_P(SkinPieces, DoubleSizeFaceGivesTheSameLayoutAtTwiceTheResolution)
{
    const auto [iw, ih] = GetParam();
    const QImage f1 = face(1), f2 = face(2);
    ASSERT_EQ(f2.size(), QSize(200, 200));
    const QImage one = ui::PaintSkin(f1, QSize(iw, ih), 1);
    const QImage two = ui::PaintSkin(f2, QSize(iw, ih), 2);
    ASSERT_EQ(two.size(), QSize(2 * iw, 2 * ih));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    // Flat parts of the layout agree pixel for pixel with the 1x painting.
    for (int y : { 0, 2, 20, 32, 60, ih - 10, ih - 1 })
        for (int x : { 0, 1, 45, iw / 2, iw - 30, iw - 1 })
            EXPECT_EQ(two.pixel(2 * x, 2 * y), one.pixel(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Widths, SkinPieces,
    ::testing::Values(SkinCase{ 434, 232 }, SkinCase{ 889, 521 }, SkinCase{ 517, 301 }));

TEST(SkinOutline, LauncherSizedWindow)
{
    const QRegion r = ui::SkinOutline(QRect(0, 0, 434, 232));
    EXPECT_EQ(r.boundingRect(), QRect(1, 1, 432, 230));
    struct Probe {
        int x, y;
        bool inside;
    };
    const Probe probes[] = {
        { 0, 100, false }, { 1, 100, true }, { 432, 100, true }, { 433, 100, false },
        { 200, 0, false }, { 200, 1, true }, { 200, 230, true }, { 200, 231, false },
        // 9 x 9 corners: two pixels off the outermost row, one off the next.
        { 1, 1, false }, { 2, 1, false }, { 3, 1, true }, { 1, 2, false }, { 2, 2, true }, { 1, 3, true },
        { 432, 1, false }, { 431, 1, false }, { 430, 1, true }, { 432, 2, false }, { 431, 2, true },
        { 1, 230, false }, { 2, 230, false }, { 3, 230, true }, { 1, 229, false }, { 1, 228, true },
        { 432, 230, false }, { 430, 230, true }, { 432, 229, false }, { 432, 228, true },
    };
    for (const Probe& p : probes)
        EXPECT_EQ(r.contains(QPoint(p.x, p.y)), p.inside) << p.x << "," << p.y;
}

TEST(SkinOutline, MagentaRingFallsOutsideAtAnySize)
{
    for (QSize size : { QSize(434, 232), QSize(889, 521), QSize(517, 301) }) {
        const QImage img = ui::PaintSkin(face(), size);
        const QRegion r = ui::SkinOutline(QRect(QPoint(0, 0), size));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_FALSE(img.pixel(x, y) == Magenta && r.contains(QPoint(x, y)))
                    << size.width() << ": " << x << "," << y;
    }
}

TEST(SkinWindow, PaintSkinShapesTheWindowAndFillsTheImage)
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(434, 232);
    auto* image = new QLabel(&window);
    image->setGeometry(0, 0, 434, 232);
    ASSERT_TRUE(ui::PaintSkin(&window, image));
    EXPECT_EQ(window.mask(), ui::SkinOutline(QRect(0, 0, 434, 232)));
    const QImage shown = image->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, ui::PaintSkin(face(), QSize(434, 232)).convertToFormat(QImage::Format_RGB32));

    EXPECT_FALSE(ui::PaintSkin(&window, image, QStringLiteral("NoSuchBitmap")));
}

} // namespace
