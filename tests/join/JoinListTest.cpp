// The join list model: selection, moves, removal and the texts, driven with
// a scripted probe and a recording view (no window).
#include "doubles/JoinUiDoubles.h"

#include "core/Messages.h"
#include "join/JoinList.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace join;
using joinui_test::FakeProbe;
using joinui_test::RecordingBoxes;
using joinui_test::RecordingView;

namespace {

// The view is attached in SetUp so every list change in a test reaches the recording view.
struct ListFixture : ::testing::Test {
    FakeProbe probe;
    RecordingBoxes boxes;
    RecordingView view;
    TMyJoinItems list{probe, boxes};

    void SetUp() override { list.SetView(&view); }

    // Adds entries named A, B, C ... (one letter each).
    void AddLetters(const QString& letters)
    {
        // Each path is "/v/X.mp4", so character 3 is the entry's letter, which Order and Selection
        // read back.
        for (QChar c : letters) {
            probe.Add(QStringLiteral("/v/") + c + QStringLiteral(".mp4"), 640, 480, 25, 1, 1000000);
            list.AddVideo(QStringLiteral("/v/") + c + QStringLiteral(".mp4"));
        }
    }
    // The current list order as one string of letters, such as "ACEBD".
    QString Order() const
    {
        QString s;
        for (const TMyJoinItem& item : list.Items())
            s += item.FileName.mid(3, 1);
        return s;
    }
    // Only the selected entries' letters, in list order.
    QString Selection() const
    {
        QString s;
        for (const TMyJoinItem& item : list.Items())
            s += item.Selected ? item.FileName.mid(3, 1) : QString();
        return s;
    }
    // Selects by 1-based positions as numbered in the list.
    void SelectPositions(std::initializer_list<int> positions)
    {
        // Clears the previous selection, so each case starts from only the given positions.
        list.UnselectAll();
        for (int p : positions)
            list.SelectItem(p - 1, false);
    }
};

} // namespace

TEST_F(ListFixture, SummaryTexts)
{
    // Nothing is sent to the view until ShowListInfo or a change asks for it.
    EXPECT_EQ(view.lastInfo, QString());
    list.ShowListInfo();
    EXPECT_EQ(view.lastInfo, "The list has 0 Items. Total duration 00:00:00:000 , Double-click to play");
    probe.Add("/v/one.mp4", 1280, 720, 30, 1, 1234567);
    list.AddVideo("/v/one.mp4");
    // Adding an entry refreshes the summary without a ShowListInfo call; one entry reads "Item",
    // more read "Items".
    EXPECT_EQ(view.lastInfo, "The list has 1 Item. Total duration 00:00:01.239 , Double-click to play");
    probe.Add("/v/two.mkv", 320, 240, 25, 1, 2000000);
    list.AddVideo("/v/two.mkv");
    EXPECT_EQ(view.lastInfo, "The list has 2 Items. Total duration 00:00:03.239 , Double-click to play");
    // Only the file name is shown, without the folder.
    EXPECT_EQ(list.FileText(1), "File: two.mkv");
    EXPECT_EQ(list.InfoText(0), "Length: 00:00:01.239\r\nSize: 1280x720");
    // Numbers are 1-based: index 1 shows "2".
    EXPECT_EQ(list.NumberText(1), "2");
}

TEST_F(ListFixture, AddVideoRecordsProbeValuesAndSkipsUnreadable)
{
    probe.Add("/v/a.mp4", 720, 480, 30000, 1001, 5000000);   // 29.97 -> 30
    probe.Add("/v/b.mp4", 352, 288, 25, 2, 1000000);         // 12.5 -> 12 (ties to even)
    probe.Add("/v/audio.mp3", -1, -1, 0, 1, 2000000);        // no video
    probe.Add("/v/nodur.h264", 320, 240, 25, 1, -1);
    const QStringList chosen{"/v/a.mp4", "/v/missing.mp4", "/v/b.mp4", "/v/audio.mp3", "/v/nodur.h264"};
    QVector<int> results;
    for (const QString& f : chosen)
        results << list.AddVideo(f);
    // The missing file gives -1 and takes no index, so the next entry gets 1.
    EXPECT_EQ(results, (QVector<int>{0, -1, 1, 2, 3}));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_TRUE(boxes.log.isEmpty()) << "an unreadable file is skipped silently";
    EXPECT_EQ(list.Item(0).FrameRate, 30);
    EXPECT_EQ(list.Item(1).FrameRate, 12);
    EXPECT_EQ(list.Item(2).Width, -1);
    EXPECT_EQ(list.Item(2).Height, -1);
    EXPECT_EQ(list.Item(2).FrameRate, 0);
    // A duration of -1 from the probe is stored as it is.
    EXPECT_EQ(list.Item(3).Duration, -1);
    // Each entry is 86 pixels high, so 4 entries give 344.
    EXPECT_EQ(view.lastHeight, 4 * 86);
    EXPECT_EQ(probe.openCount, probe.closeCount) << "every opened probe is closed again";
    for (const TMyJoinItem& item : list.Items()) {
        EXPECT_FALSE(item.Selected);
        EXPECT_FALSE(item.Playing);
        EXPECT_EQ(item.Thumbnail.size(), QSize(68, 68));
    }
    // No video: the thumbnail stays black.
    EXPECT_EQ(QColor(list.Item(2).Thumbnail.pixel(34, 34)), QColor(Qt::black));
}

// FitInside scales down keeping the aspect ratio and keeps a small frame at its size. For example,
// 1920x800 becomes 68 wide and 800 * 68 / 1920 = 28.3 high, so 28.
TEST(JoinThumbnail, FitInsideAndPlacement)
{
    EXPECT_EQ(FitInside(1920, 800, 68, 68), QSize(68, 28));
    EXPECT_EQ(FitInside(40, 30, 68, 68), QSize(40, 30));
    EXPECT_EQ(FitInside(68, 68, 68, 68), QSize(68, 68));
    EXPECT_EQ(FitInside(1080, 1920, 68, 68), QSize(38, 68));  // 38.25
    EXPECT_EQ(FitInside(136, 69, 68, 68), QSize(68, 34));     // 34.5 -> 34 (ties to even)

    // A white panoramic frame lands 20 pixels from the top, black above and below.
    QImage wide(1920, 800, QImage::Format_RGB32);
    wide.fill(Qt::white);
    const QImage t = DrawThumbnail(wide);
    ASSERT_EQ(t.size(), QSize(68, 68));
    EXPECT_EQ(QColor(t.pixel(34, 19)), QColor(Qt::black));
    EXPECT_EQ(QColor(t.pixel(34, 20)), QColor(Qt::white));
    EXPECT_EQ(QColor(t.pixel(34, 47)), QColor(Qt::white));
    EXPECT_EQ(QColor(t.pixel(34, 48)), QColor(Qt::black));

    // A small frame stays its size, centred: (68-40)/2 = 14, (68-30)/2 = 19.
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QImage s = DrawThumbnail(small);
    EXPECT_EQ(QColor(s.pixel(13, 34)), QColor(Qt::black));
    EXPECT_EQ(QColor(s.pixel(14, 19)), QColor(Qt::red));
    EXPECT_EQ(QColor(s.pixel(53, 48)), QColor(Qt::red));
    EXPECT_EQ(QColor(s.pixel(54, 34)), QColor(Qt::black));
    // The picture ends at row 19 + 30 = 49, which is black again.
    EXPECT_EQ(QColor(s.pixel(34, 49)), QColor(Qt::black));
}

// 27/2 = 13.5 rounds to the even 14; a zero denominator gives 0 instead of a division.
TEST(JoinThumbnail, FrameRateRounding)
{
    EXPECT_EQ(RoundFrameRate(30000, 1001), 30);
    EXPECT_EQ(RoundFrameRate(25, 2), 12);
    EXPECT_EQ(RoundFrameRate(27, 2), 14);
    EXPECT_EQ(RoundFrameRate(0, 1), 0);
    EXPECT_EQ(RoundFrameRate(0, 0), 0);
    EXPECT_EQ(RoundFrameRate(5, 0), 0);
}

// One row of the move table: the start order, the selected letters, and the orders expected after
// moving up and after moving down.
struct MoveCase {
    const char* order;
    const char* selected;
    const char* afterUp;
    const char* afterDown;
};

// Moving up gathers the selected entries in their order and puts the group one place above the
// first selected, no higher than the top. Moving down puts it one place below the last selected,
// no lower than the bottom. For example, BD up from ABCDE starts the group at index 0, giving
// BDACE.
TEST_F(ListFixture, MoveUpAndDownTable)
{
    const MoveCase cases[] = {
        {"ABCDE", "BD", "BDACE", "ACEBD"},
        {"ABCDE", "AE", "AEBCD", "BCDAE"},
        {"ABCDE", "A", "ABCDE", "BACDE"},
        {"ABCDE", "E", "ABCED", "ABCDE"},
        {"ABCDE", "BC", "BCADE", "ADBCE"},
        {"ABCDE", "CE", "ACEBD", "ABDCE"},
        {"ABCDE", "ABCDE", "ABCDE", "ABCDE"},
        {"AB", "B", "BA", "AB"},
    };
    for (const MoveCase& c : cases) {
        for (int direction = 0; direction < 2; ++direction) {
            // Each case and direction starts from a fresh list, so one case's result cannot leak
            // into the next.
            list.ClearItems();
            AddLetters(c.order);
            for (int i = 0; i < list.Count(); ++i)
                if (QString(c.selected).contains(list.Item(i).FileName.mid(3, 1)))
                    list.SelectItem(i, false);
            // Cleared so the single expected permutation is the one this move sent.
            view.moves.clear();
            if (direction == 0)
                list.MoveSelectedUp();
            else
                list.MoveSelectedDown();
            const QString expected = direction == 0 ? c.afterUp : c.afterDown;
            EXPECT_EQ(Order(), expected) << c.order << " selected " << c.selected << (direction ? " down" : " up");
            // The selection stays on the moved entries.
            QString sel;
            for (QChar ch : expected)
                if (QString(c.selected).contains(ch))
                    sel += ch;
            EXPECT_EQ(Selection(), sel);
            // The view gets a permutation that reproduces the same order.
            ASSERT_EQ(view.moves.size(), 1);
            QString permuted;
            // Each value is the old index of the entry now at that position, so mapping the start
            // order through it must give the new order.
            for (int old : view.moves[0])
                permuted += QString(c.order)[old];
            EXPECT_EQ(permuted, expected);
        }
    }
}

// Each command without a selection shows the same info box and leaves list and view unchanged.
TEST_F(ListFixture, CommandsWithoutSelectionShowNeedSel)
{
    AddLetters("ABC");
    list.MoveSelectedUp();
    list.MoveSelectedDown();
    list.RemoveSelected();
    EXPECT_EQ(boxes.log, (QStringList{
        "info:Please add and select videos in the list.",
        "info:Please add and select videos in the list.",
        "info:Please add and select videos in the list."}));
    EXPECT_EQ(Order(), "ABC");
    EXPECT_TRUE(view.moves.isEmpty());
}

// One shift-click case: the positions selected before, the clicked position, and the letters
// expected to be selected after.
struct ShiftCase {
    std::initializer_list<int> selectedBefore;  // 1-based positions
    int clicked;
    const char* expectedSelection;
};

TEST_F(ListFixture, ShiftClickAnchorTable)
{
    AddLetters("ABCDEFGH");
    const ShiftCase cases[] = {
        {{2, 7}, 5, "BCDE"},   // anchor: nearest selected before
        {{7}, 5, "EFG"},       // none before: nearest after
        {{}, 5, "E"},          // none at all: the clicked entry
        {{5}, 5, "E"},
        {{1, 3}, 2, "AB"},
        {{8}, 1, "ABCDEFGH"},
        {{3, 6}, 8, "FGH"},
    };
    for (const ShiftCase& c : cases) {
        SelectPositions(c.selectedBefore);
        // Shift-click selects from the anchor to the clicked entry and drops the rest. For
        // example, with 1 and 3 selected, clicking 2 anchors on 1 and leaves AB.
        list.ClickItem(c.clicked - 1, Qt::LeftButton, true, false);
        EXPECT_EQ(Selection(), c.expectedSelection) << "clicked " << c.clicked;
    }
}

TEST_F(ListFixture, ClickRules)
{
    AddLetters("ABCDE");
    list.ClickItem(1, Qt::LeftButton, false, false);
    EXPECT_EQ(Selection(), "B");
    list.ClickItem(3, Qt::LeftButton, false, true);   // Ctrl adds
    EXPECT_EQ(Selection(), "BD");
    list.ClickItem(3, Qt::LeftButton, false, true);   // and does not toggle
    EXPECT_EQ(Selection(), "BD");
    list.ClickItem(4, Qt::LeftButton, true, true);    // Ctrl wins over Shift
    EXPECT_EQ(Selection(), "BDE");
    list.ClickItem(0, Qt::LeftButton, false, false);  // plain click replaces
    EXPECT_EQ(Selection(), "A");

    // Right click on an unselected entry selects it alone and asks for the popup.
    list.ClickItem(1, Qt::LeftButton, false, true);
    list.ClickItem(3, Qt::RightButton, false, false);
    EXPECT_EQ(Selection(), "D");
    EXPECT_EQ(view.popups, (QVector<int>{3}));
    // On a selected entry it keeps the whole selection.
    list.ClickItem(4, Qt::LeftButton, false, true);
    list.ClickItem(3, Qt::RightButton, false, false);
    EXPECT_EQ(Selection(), "DE");
    EXPECT_EQ(view.popups, (QVector<int>{3, 3}));

    // Other buttons, indexes outside the list and clicks while busy do nothing.
    list.ClickItem(0, Qt::MiddleButton, false, false);
    list.ClickItem(-1, Qt::LeftButton, false, false);
    list.ClickItem(5, Qt::LeftButton, false, false);
    bool busy = true;
    // The busy query is asked on each click, so switching the flag takes effect at once.
    list.SetBusyQuery([&] { return busy; });
    list.ClickItem(0, Qt::LeftButton, false, false);
    list.ClickItem(0, Qt::RightButton, false, false);
    EXPECT_EQ(Selection(), "DE");
    EXPECT_EQ(view.popups.size(), 2);
    busy = false;
    list.ClickItem(0, Qt::LeftButton, false, false);
    EXPECT_EQ(Selection(), "A");
}

TEST_F(ListFixture, ScrollIntoView)
{
    // Entry top y = index * 86; view at p showing v pixels.
    EXPECT_EQ(TMyJoinItems::ScrollPositionFor(0, 100, 300), 0);     // above: to its top
    // Entry 2 spans 172 to 258, inside 100 to 400, so the position stays.
    EXPECT_EQ(TMyJoinItems::ScrollPositionFor(2, 100, 300), 100);   // visible: unchanged
    // Entry 5 spans 430 to 516; aligning its bottom with the view's bottom gives 516 - 300 = 216.
    EXPECT_EQ(TMyJoinItems::ScrollPositionFor(5, 100, 300), 216);   // below: bottom aligned
    AddLetters("ABCDEFGH");
    view.visible = 300;
    view.scroll = 0;
    list.ClickItem(6, Qt::LeftButton, false, false);
    // Entry 6 spans 516 to 602, so the view scrolls to 602 - 300 = 302.
    EXPECT_EQ(view.scroll, 6 * 86 - 300 + 86);
    // Shift-click selects without scrolling.
    view.scroll = 0;
    list.ClickItem(7, Qt::LeftButton, true, false);
    EXPECT_EQ(view.scroll, 0);
}

TEST_F(ListFixture, RemovalKeepsRecordsAndPreview)
{
    probe.Add("/v/a.mp4", 640, 480, 25, 1, 1000000);
    probe.Add("/v/b.mkv", 1280, 720, 30, 1, 2000000);
    probe.Add("/v/c.avi", 352, 288, 24, 1, 3000000);
    list.AddVideo("/v/a.mp4");
    list.AddVideo("/v/b.mkv");
    list.AddVideo("/v/c.avi");
    // Entry 2 is the one playing.
    list.SetPlayingItem(2);

    list.RemoveItem(0);
    ASSERT_EQ(list.Count(), 2);
    // The remaining entries keep their own probe values after the shift.
    EXPECT_EQ(list.Item(0).Width, 1280);
    EXPECT_EQ(list.Item(0).FrameRate, 30);
    EXPECT_EQ(list.Item(1).Duration, 3000000);
    EXPECT_EQ(list.NumberText(1), "2");
    EXPECT_EQ(view.removed, (QVector<int>{0}));
    EXPECT_EQ(view.playingRemoved, 0) << "removing another entry leaves the preview playing";
    EXPECT_EQ(view.lastInfo, "The list has 2 Items. Total duration 00:00:05.005 , Double-click to play");
    EXPECT_EQ(view.lastHeight, 2 * 86);
    // The playing index follows its entry from 2 to 1.
    EXPECT_EQ(list.PlayingIndex(), 1);

    // Indexes outside 0 to Count - 1 are ignored.
    list.RemoveItem(7);   // outside: nothing
    list.RemoveItem(-1);
    EXPECT_EQ(list.Count(), 2);

    list.RemoveItem(1);   // the playing one
    // Removing the playing entry tells the view and leaves no playing index.
    EXPECT_EQ(view.playingRemoved, 1);
    EXPECT_EQ(list.PlayingIndex(), -1);

    list.ClearItems();
    EXPECT_EQ(list.Count(), 0);
    // An empty list still sets the height of one entry, 86.
    EXPECT_EQ(view.lastHeight, 86);
    EXPECT_EQ(view.lastInfo, "The list has 0 Items. Total duration 00:00:00:000 , Double-click to play");
}

TEST_F(ListFixture, RemoveSelectedAsksFirst)
{
    AddLetters("ABCDE");
    list.SelectItem(1, false);
    list.SelectItem(3, false);
    list.SelectItem(4, false);
    boxes.answers = {false};
    list.RemoveSelected();
    EXPECT_EQ(boxes.log, QStringList{"question:Remove the selected items, are you sure?"});
    EXPECT_EQ(Order(), "ABCDE");
    boxes.answers = {true};
    list.RemoveSelected();
    EXPECT_EQ(Order(), "AC");
    // Removal walks from the highest index down, so earlier removals do not shift the indexes
    // still to be removed.
    EXPECT_EQ(view.removed, (QVector<int>{4, 3, 1})) << "walked from the last index down";
}

TEST_F(ListFixture, SetPlayingItemKeepsOne)
{
    AddLetters("ABC");
    list.SetPlayingItem(0);
    list.SetPlayingItem(2);
    EXPECT_FALSE(list.Item(0).Playing);
    EXPECT_TRUE(list.Item(2).Playing);
    list.SetPlayingItem(1);
    int playing = 0;
    for (const TMyJoinItem& item : list.Items())
        playing += item.Playing;
    // Setting a new playing entry clears the previous one, so exactly one is playing.
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(list.PlayingIndex(), 1);
}
