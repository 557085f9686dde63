/*
 * Table tests for the core text helpers: media time formatting, thousands grouping, placeholder
 * replacement, splitting on a separator, the slider-to-volume mapping and the application folder.
 * Each table is looped with its input printed on failure, so a broken row names itself.
 */
#include "core/TimeText.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

using core::MediaTime;

// The rows fit a time in microseconds shown with 5 ms added and then cut to milliseconds: 1234567
// + 5000 = 1239567 gives 00:00:01.239, and 994999 + 5000 stays below one second. Hours are not
// limited to two digits.
TEST(TimeText, FormatMediaTimeTable)
{
    const struct {
        MediaTime t;
        const char* text;
    } cases[] = {
        {0, "00:00:00:000"},
        {1, "00:00:00.005"},
        {994999, "00:00:00.999"},
        {995000, "00:00:01.000"},
        {1234567, "00:00:01.239"},
        {3723456789LL, "01:02:03.461"},
        {359999999999LL, "100:00:00.004"},
        {core::NoMediaTime, "N/A"},
        // The remainder carries the sign of t + 5 ms.
        {-1000, "00:00:00.004"},
        {-2000000, "00:00:-01.-995"},
        // No overflow at the top of the range.
        {std::numeric_limits<MediaTime>::max(), "2562047788:00:54.780"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::FormatMediaTime(c.t).toStdString(), c.text) << "t=" << c.t;
}

// Digits go in groups of three with the leading group padded to three digits and the sign in
// front: 12345 gives 012,345. The minimum int64 row checks that the sign is handled without
// overflow.
TEST(TimeText, FormatGroupedTable)
{
    const struct {
        std::int64_t n;
        const char* text;
    } cases[] = {
        {0, "000"},
        {5, "005"},
        {999, "999"},
        {1000, "001,000"},
        {12345, "012,345"},
        {1234567, "001,234,567"},
        {1000000, "001,000,000"},
        {-1234567, "-001,234,567"},
        {std::numeric_limits<std::int64_t>::min(), "-009,223,372,036,854,775,808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::FormatGrouped(c.n).toStdString(), c.text) << "n=" << c.n;
}

// Every occurrence is replaced and matching is case-sensitive. An empty search text, or a
// replacement that contains the search text, gives the source back unchanged.
TEST(TimeText, ReplaceTextTable)
{
    const struct {
        const char* source;
        const char* find;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"1% of 2%", "1%", "3", "3 of 2%"},
        {"1% of 2%", "1%", "21%", "1% of 2%"},
        {"no placeholder", "1%", "3", "no placeholder"},
        {"1% and 1%", "1%", "x", "x and x"},
        {"abc", "", "x", "abc"},
        {"", "1%", "x", ""},
        {"case 1%", "1%", "", "case "},
        // Searching again from the start finds occurrences the replacement forms.
        {"abbb", "ab", "a", "a"},
        {"Ab", "ab", "x", "Ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::ReplaceText(c.source, c.find, c.replacement).toStdString(), c.result)
            << c.source << " / " << c.find << " / " << c.replacement;

    // Placeholders are substituted "1%" first, then "2%".
    const QString text = core::ReplaceText(core::ReplaceText("1% of 2%", "1%", "2"), "2%", "5");
    EXPECT_EQ(text, "2 of 5");
}

// Each row starts from a list holding stale, so a pass shows the output list is cleared first. One
// trailing separator adds no empty piece, but inner doubled separators and a leading one do.
TEST(TimeText, SplitTextTable)
{
    const struct {
        const char* text;
        const char* separator;
        QStringList pieces;
    } cases[] = {
        {"a||b||", "||", {"a", "b"}},
        {"||a", "||", {"", "a"}},
        {"", "||", {}},
        {"whole text", "||", {"whole text"}},
        {"Auto||Mono||Stereo", "||", {"Auto", "Mono", "Stereo"}},
        {"a||||b", "||", {"a", "", "b"}},
        {"||", "||", {""}},
        {"a|b", "||", {"a|b"}},
    };
    for (const auto& c : cases) {
        QStringList list{"stale"};
        core::SplitText(c.text, c.separator, list);
        EXPECT_EQ(list, c.pieces) << c.text;
    }
}

// Fixed points first, then a sweep beyond both ends of the slider range checks the volume stays
// within 0 to 128 and never decreases.
TEST(TimeText, VolumeFromSliderTable)
{
    const int positions[] = {0, 1, 10, 32, 64, 96, 127, 128};
    const int volumes[] = {0, 0, 2, 10, 35, 74, 126, 128};
    for (size_t i = 0; i < std::size(positions); ++i)
        EXPECT_EQ(core::VolumeFromSlider(positions[i]), volumes[i]) << positions[i];

    int previous = 0;
    for (int p = -5; p <= 200; ++p) {
        const int v = core::VolumeFromSlider(p);
        EXPECT_GE(v, 0) << p;
        EXPECT_LE(v, 128) << p;
        EXPECT_GE(v, previous) << p;
        previous = v;
    }
}

// An empty folder resets to the application's directory; extra trailing separators collapse to one
// and a missing one is added. The reset at the end leaves the default for later tests.
TEST(TimeText, AppFolderEndsInExactlyOneSeparator)
{
    const QString sep = QDir::separator();
    core::SetAppFolder({});
    const QString folder = core::AppFolder();
    EXPECT_TRUE(folder.endsWith(sep));
    EXPECT_FALSE(folder.endsWith(sep + sep));
    EXPECT_EQ(QDir(folder).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());

    core::SetAppFolder("/tmp/some/where//");
    EXPECT_EQ(core::AppFolder(), QDir::toNativeSeparators("/tmp/some/where/"));
    core::SetAppFolder("/tmp/x");
    EXPECT_EQ(core::AppFolder(), QDir::toNativeSeparators("/tmp/x/"));
    core::SetAppFolder({});
    EXPECT_EQ(core::AppFolder(), folder);
}
