/*
 * Checks the picture resources. Every listed name must load at its size and at twice that size,
 * and each hot picture must differ from its normal one. Face must have its magenta border, fixed
 * colours down column 50 and a band that is uniform apart from a light icon area. The marker
 * pictures must have their tips in the expected columns at both sizes.
 */
#include "ui/Picture.h"

#include <gtest/gtest.h>

namespace {

// One resource name and the size it is expected to have at single size.
struct Entry {
    const char* name;
    QSize size;
};

// Every picture the windows use, at its size; each must also exist at twice it.
const Entry Pictures[] = {
    { "Face", { 100, 100 } }, { "Minimize", { 33, 20 } }, { "MinimizeHot", { 33, 20 } }, { "Close", { 47, 20 } },
    { "CloseHot", { 47, 20 } }, { "LauncherCut", { 80, 80 } }, { "LauncherCutHot", { 80, 80 } },
    { "LauncherJoin", { 80, 80 } }, { "LauncherJoinHot", { 80, 80 } }, { "Open", { 24, 24 } }, { "Cut", { 24, 24 } },
    { "Join", { 24, 24 } }, { "AddItem", { 24, 24 } }, { "Remove", { 24, 24 } }, { "MoveUp", { 24, 24 } },
    { "MoveDown", { 24, 24 } }, { "Help", { 24, 24 } }, { "PreKey", { 20, 20 } }, { "Play", { 20, 20 } },
    { "Pause", { 20, 20 } }, { "Stop", { 20, 20 } }, { "NextFrame", { 20, 20 } }, { "NextKey", { 20, 20 } },
    { "Sound", { 20, 20 } }, { "SoundOff", { 20, 20 } }, { "TaskPause", { 16, 16 } }, { "TaskCancel", { 16, 16 } },
    { "MarkerStart", { 16, 16 } }, { "MarkerEnd", { 16, 16 } }, { "Steps", { 80, 80 } }, { "AppIcon", { 64, 64 } },
};

TEST(Pictures, EveryPictureAtItsSizeAndTwiceIt)
{
    for (const Entry& e : Pictures) {
        const ui::Picture p = ui::Picture::Load(QLatin1String(e.name));
        ASSERT_FALSE(p.isNull()) << e.name;
        EXPECT_EQ(p.size(), e.size) << e.name;
        EXPECT_EQ(p.Doubled().size(), e.size * 2) << e.name;
        // A hot picture differs from its normal one.
        if (QByteArray(e.name).endsWith("Hot")) {
            // chopped(3) removes "Hot", so "CloseHot" is compared with "Close". The normal picture
            // must therefore exist under that name.
            const QByteArray normal = QByteArray(e.name).chopped(3);
            EXPECT_NE(p.Single(), ui::Picture::Load(QLatin1String(normal)).Single()) << e.name;
        }
    }
}

TEST(Pictures, FaceLayout)
{
    const QImage f = ui::Picture::Load(QStringLiteral("Face")).Single().convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < 100; ++i) {
        // A one-pixel magenta border runs along all four sides of the 100 × 100 face.
        EXPECT_EQ(f.pixel(i, 0), qRgb(255, 0, 255));
        EXPECT_EQ(f.pixel(0, i), qRgb(255, 0, 255));
        EXPECT_EQ(f.pixel(i, 99), qRgb(255, 0, 255));
        EXPECT_EQ(f.pixel(99, i), qRgb(255, 0, 255));
    }
    // Sample colours down column 50: rows 2 and 3 differ, row 32 is white, and rows 33 and 97
    // share one colour.
    EXPECT_EQ(f.pixel(1, 50), qRgb(6, 32, 58));
    EXPECT_EQ(f.pixel(50, 2), qRgb(71, 132, 180));
    EXPECT_EQ(f.pixel(50, 3), qRgb(26, 102, 162));
    EXPECT_EQ(f.pixel(50, 31), qRgb(13, 106, 175));
    EXPECT_EQ(f.pixel(50, 32), qRgb(255, 255, 255));
    EXPECT_EQ(f.pixel(50, 33), qRgb(224, 232, 241));
    EXPECT_EQ(f.pixel(50, 97), qRgb(224, 232, 241));
    // The band is uniform along each row outside the icon, which sits in
    // columns 11-25, rows 9-26 and is light.
    int light = 0;
    // Rows 0 and 99 and columns 0, 1, 98 and 99 are left out of the uniformity check.
    for (int y = 1; y <= 31; ++y)
        for (int x = 2; x < 98; ++x) {
            const bool icon = x >= 11 && x <= 25 && y >= 9 && y <= 26;
            if (!icon)
                ASSERT_EQ(f.pixel(x, y), f.pixel(50, y)) << x << "," << y;
            else
                light += qGray(f.pixel(x, y)) > 180;
        }
    // More than 60 of the 15 × 18 = 270 icon pixels must have a grey value above 180.
    EXPECT_GT(light, 60);
}

TEST(Pictures, MarkerTipsSitInTheirColumns)
{
    // The bottom row holds only the tip: the start marker's in its 14th
    // column, the end marker's in its 4th.
    for (const auto& [name, tip] : { std::pair{ "MarkerStart", 13 }, std::pair{ "MarkerEnd", 3 } }) {
        const QImage m = ui::Picture::Load(QLatin1String(name)).Single();
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(qAlpha(m.pixel(x, 15)) > 128, x == tip) << name << " column " << x;
        const QImage m2 = ui::Picture::Load(QLatin1String(name)).Doubled();
        // In the doubled picture the tip covers both columns 2 * tip and 2 * tip + 1 of bottom row
        // 31.
        EXPECT_GT(qAlpha(m2.pixel(2 * tip, 31)), 128) << name;
        EXPECT_GT(qAlpha(m2.pixel(2 * tip + 1, 31)), 128) << name;
    }
}

} // namespace
