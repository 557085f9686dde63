#include "ui/ShadowPicture.h"
#include "ui/SkinPainter.h"

#include <gtest/gtest.h>

namespace {

const QColor SkinShadow(74, 121, 161);

TEST(ShadowPicture, MultiplicationTable)
{
    EXPECT_EQ(ui::MulTable(255, 255), 255);
    EXPECT_EQ(ui::MulTable(0, 200), 0);
    EXPECT_EQ(ui::MulTable(128, 255), 128);
    EXPECT_EQ(ui::MulTable(100, 200), 78); // 20000 / 255 = 78.4, truncated
    EXPECT_EQ(ui::MulTable(254, 254), 253);
    for (int i = 0; i < 256; i += 15)
        for (int j = 0; j < 256; j += 17)
            ASSERT_EQ(ui::MulTable(i, j), ui::MulTable(j, i));
}

// One row: the up and down neighbours clamp to the row itself, so pixel x
// reads its left neighbour as this pass already wrote it. Values worked out by
// hand: new[x] = (2 * new[x-1] + 2 * old[x+1]) / 4; a pass reading a copy of
// the picture would give 0, 127, 0, 127 instead.
TEST(ShadowPicture, BlurPassWorksInPlace)
{
    QImage row(4, 1, QImage::Format_ARGB32_Premultiplied);
    const QRgb alpha = 0x12000000u;
    const int blue[] = { 0, 0, 255, 0 };
    for (int x = 0; x < 4; ++x)
        row.setPixel(x, 0, alpha | (QRgb(blue[x] / 2) << 16) | (QRgb(blue[x]) << 8) | QRgb(blue[x]));
    ui::BlurPass(row, 1);
    const int wantBlue[] = { 0, 127, 63, 31 };
    const int wantRed[] = { 0, 63, 31, 15 }; // from 127 at x = 2
    for (int x = 0; x < 4; ++x) {
        const QRgb p = row.pixel(x, 0);
        EXPECT_EQ(int(p & 0xFF), wantBlue[x]) << x;
        EXPECT_EQ(int((p >> 8) & 0xFF), wantBlue[x]) << x;
        EXPECT_EQ(int((p >> 16) & 0xFF), wantRed[x]) << x;
        EXPECT_EQ(p & 0xFF000000u, alpha) << "alpha untouched at " << x;
    }
}

// Rows above are read as written: a white pixel spreads downwards through
// the rows this pass produces. Worked out by hand from the rule; reading a
// copy of the picture would leave rows 3 and 4 black.
TEST(ShadowPicture, BlurPassReadsRowsAboveAsWritten)
{
    QImage img(5, 5, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xFF000000u);
    img.setPixel(2, 2, 0xFFFFFFFFu);
    ui::BlurPass(img, 1);
    auto blue = [&](int x, int y) { return int(img.pixel(x, y) & 0xFF); };
    EXPECT_EQ(blue(2, 0), 0);
    EXPECT_EQ(blue(1, 1), 63); // reads (2, 2) before it is rewritten
    EXPECT_EQ(blue(3, 1), 63);
    EXPECT_EQ(blue(0, 2), 15); // (0, 1) clamped and (1, 1) = 63 as written
    EXPECT_EQ(blue(2, 2), 31); // (1, 1) and (3, 1) as written: (63 + 63) / 4
    EXPECT_EQ(blue(1, 3), 11); // (0, 2) = 15 and (2, 2) = 31 as written
    EXPECT_EQ(blue(2, 3), 0);
    EXPECT_EQ(blue(0, 4), 3);  // (0, 3) = 3 and (1, 3) = 11 as written
}

class LauncherShadow : public ::testing::Test {
protected:
    const QSize owner{ 434, 232 };
    const QRegion outline = ui::SkinOutline(QRect(0, 0, 434, 232));
    ui::ShadowPicture picture;
    void SetUp() override { ASSERT_TRUE(picture.Update(owner, outline, SkinShadow)); }
};

TEST_F(LauncherShadow, SizeAndNoAlphaUnderTheWindow)
{
    const QImage& img = picture.Image();
    EXPECT_EQ(img.size(), QSize(466, 264));
    EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
    const QRegion under = outline.translated(16, 16);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_FALSE(under.contains(QPoint(x, y)) && qAlpha(img.pixel(x, y)) != 0) << x << "," << y;
    // The cut-away corners and the magenta ring of the window are outside
    // its outline: the shadow shows there.
    EXPECT_GT(qAlpha(img.pixel(16 + 1, 16 + 1)), 0);
    EXPECT_GT(qAlpha(img.pixel(16 + 432, 16 + 230)), 0);
    EXPECT_GT(qAlpha(img.pixel(16 + 0, 16 + 100)), 0);
}

TEST_F(LauncherShadow, AlphaFallsOffWithDistance)
{
    const QImage& img = picture.Image();
    // Leftwards from the window's left edge, upwards from its top edge, and
    // outwards from its bottom-right corner.
    struct Ray {
        QPoint start, step;
    };
    for (const Ray& ray : { Ray{ { 16, 132 }, { -1, 0 } }, Ray{ { 200, 16 }, { 0, -1 } },
             Ray{ { 16 + 433, 16 + 231 }, { 1, 1 } } }) {
        int previous = 256;
        QPoint p = ray.start;
        const int nearAlpha = qAlpha(img.pixel(p));
        EXPECT_GT(nearAlpha, 16) << "next to the window";
        for (; img.rect().contains(p); p += ray.step) {
            const int a = qAlpha(img.pixel(p));
            EXPECT_LE(a, previous) << p.x() << "," << p.y();
            previous = a;
        }
        EXPECT_LT(previous, nearAlpha / 4) << "at the picture's edge";
    }
    // The frame's far corners stay nearly clear.
    EXPECT_LT(qAlpha(img.pixel(0, 0)), 8);
}

TEST_F(LauncherShadow, ColoursArePremultipliedAndRecolouringKeepsTheAlpha)
{
    auto check = [](const QImage& img, const QColor& c) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                const int a = qAlpha(p);
                ASSERT_EQ(qRed(p), ui::MulTable(c.red(), a)) << x << "," << y;
                ASSERT_EQ(qGreen(p), ui::MulTable(c.green(), a)) << x << "," << y;
                ASSERT_EQ(qBlue(p), ui::MulTable(c.blue(), a)) << x << "," << y;
            }
    };
    // QImage::pixel() of a premultiplied image gives the stored bytes back only
    // through constBits; read them raw.
    auto raw = [](const QImage& img) {
        QImage copy = img;
        copy.reinterpretAsFormat(QImage::Format_ARGB32);
        return copy;
    };
    check(raw(picture.Image()), SkinShadow);
    const QImage before = raw(picture.Image());
    const QColor red(200, 30, 10);
    picture.Recolour(red);
    EXPECT_EQ(picture.RebuildCount(), 1);
    const QImage after = raw(picture.Image());
    check(after, red);
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            ASSERT_EQ(qAlpha(after.pixel(x, y)), qAlpha(before.pixel(x, y)));
}

TEST(ShadowPicture, RebuiltOnlyWhenTheSizeChangesOrMarkedDirty)
{
    ui::ShadowPicture picture;
    const QRegion outline = ui::SkinOutline(QRect(0, 0, 300, 200));
    EXPECT_TRUE(picture.Update(QSize(300, 200), outline, SkinShadow));
    EXPECT_FALSE(picture.Update(QSize(300, 200), outline, SkinShadow));
    EXPECT_EQ(picture.RebuildCount(), 1);
    EXPECT_TRUE(picture.Update(QSize(320, 200), QRegion(), SkinShadow));
    EXPECT_EQ(picture.Image().size(), QSize(352, 232));
    picture.MarkDirty();
    EXPECT_TRUE(picture.Update(QSize(320, 200), QRegion(), SkinShadow));
    EXPECT_EQ(picture.RebuildCount(), 3);
}

TEST(ShadowPicture, WithoutAnOutlineTheWholeRectangleIsClear)
{
    ui::ShadowPicture picture;
    picture.Update(QSize(100, 60), QRegion(), SkinShadow);
    const QImage& img = picture.Image();
    EXPECT_EQ(qAlpha(img.pixel(16, 16)), 0);
    EXPECT_EQ(qAlpha(img.pixel(16 + 99, 16 + 59)), 0);
    EXPECT_GT(qAlpha(img.pixel(15, 40)), 0);
}

} // namespace
