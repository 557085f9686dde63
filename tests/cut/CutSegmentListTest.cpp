/*
 * Checks CutSegmentList, which keeps up to ten clips with start and end tags, places the tag
 * markers on a 453-pixel time line from x = 18 to 471, and writes length, range and summary texts.
 * A RecordingBoxes double records message boxes and scripted answers, and a FakePreview supplies
 * the current position and records pauses, locates and closes. Values are microseconds, or bytes
 * when the source opens in byte mode. Tags are set through SetTag, ActionSetTag or MoveMarker, and
 * the selected clip follows each change.
 */
#include "doubles/CutTestDoubles.h"

#include "core/Messages.h"
#include "core/TimeText.h"
#include "cut/CutSegmentList.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using cut::CutSegmentList;
using cut::TagKind;

namespace {

// A source of 453 s on the 453-pixel time line: one pixel per second.
constexpr std::int64_t Sec = 1'000'000;
// n seconds then sits at pixel 18 + n, so 100 s is x = 118.
constexpr std::int64_t Len453 = 453 * Sec;

struct ListFixture : ::testing::Test {
    cuttest::RecordingBoxes boxes;
    cuttest::FakePreview preview;
    CutSegmentList list { boxes, &preview };
};

} // namespace

// The only clip is selected and spans the source, so its markers sit at both ends of the line.
TEST_F(ListFixture, OpeningMakesOneClipOverTheWholeSource)
{
    list.OpenSource(10 * Sec, false);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_TRUE(list.Items()[0].Selected);
    EXPECT_EQ(list.Items()[0].StartTime, 0);
    EXPECT_EQ(list.Items()[0].EndTime, 10 * Sec);
    EXPECT_EQ(list.LengthText(), "Length: 00:00:10.005");
    EXPECT_EQ(list.Items()[0].LengthText, "Length: 00:00:10.005");
    EXPECT_EQ(list.FromToText(), "00:00:00:000  - -  00:00:10.005");
    EXPECT_EQ(list.SummaryText(), "The list has 1 Item. Total duration 00:00:10.005");
    EXPECT_TRUE(list.TimeLineEnabled());
    EXPECT_EQ(list.StartX(), 18);
    EXPECT_EQ(list.EndX(), 471);
}

// MaxCutItems is 10. Each added clip is selected and the preview is located to 0. The eleventh is
// refused with an Information box, and the total stays 10 × 10 s.
TEST_F(ListFixture, EleventhClipIsRefusedWithTheLimitText)
{
    list.OpenSource(10 * Sec, false);
    for (int i = 1; i < CutSegmentList::MaxCutItems; ++i)
        list.ActionAddItem();
    ASSERT_EQ(list.Count(), 10);
    EXPECT_TRUE(boxes.Calls.isEmpty());
    EXPECT_EQ(list.SelectedIndex(), 9);
    EXPECT_EQ(preview.locates.last(), 0);

    list.ActionAddItem();
    EXPECT_EQ(list.Count(), 10);
    ASSERT_EQ(boxes.Calls.size(), 1);
    EXPECT_EQ(boxes.Calls[0].Kind, platform::MessageKind::Information);
    EXPECT_EQ(boxes.Calls[0].Caption, "Information");
    EXPECT_EQ(boxes.Calls[0].Text, "You can only add up to 10 items.");
    EXPECT_EQ(list.SummaryText(), "The list has 10 Items. Total duration 00:01:40.005");
}

// Adding or removing with no source open shows the same request for a video.
TEST_F(ListFixture, ActionsWithoutSourceOrSelectionAskForAVideo)
{
    list.ActionAddItem();
    list.ActionRemove();
    ASSERT_EQ(boxes.Calls.size(), 2);
    for (const auto& box : boxes.Calls) {
        EXPECT_EQ(box.Kind, platform::MessageKind::Information);
        EXPECT_EQ(box.Text, "Please open a video file.");
    }
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.SummaryText(), "The list has 0 Items. Total duration 00:00:00:000");
}

TEST_F(ListFixture, StartTagRightOfEndMarkerTakesTheEndTag)
{
    list.OpenSource(Len453, false);
    preview.value = 100 * Sec;
    // ActionSetTag takes the preview's current value and pauses the preview. The end at 100 s puts
    // the start marker's upper bound on pixel 118.
    list.ActionSetTag(TagKind::End);
    EXPECT_EQ(preview.pauses, 1);
    EXPECT_EQ(list.EndTag(), 100 * Sec);
    EXPECT_EQ(list.EndX(), 118);
    EXPECT_EQ(list.StartMaxX(), 118);

    // A start past the end marker is given the end tag's value, which makes a zero-length clip.
    list.SetTag(TagKind::Start, 200 * Sec, true);
    EXPECT_EQ(list.StartTag(), 100 * Sec);
    EXPECT_EQ(list.StartX(), 118);
    EXPECT_EQ(list.EndMinX(), 118);
    EXPECT_EQ(list.Items()[0].StartTime, 100 * Sec);
    EXPECT_EQ(list.Items()[0].EndTime, 100 * Sec);
    EXPECT_EQ(list.LengthText(), "Length: 00:00:00:000");
    // The bar shows the pixel asked for, the selection the bounded markers.
    EXPECT_EQ(list.BarPosition(), 200);
    EXPECT_EQ(list.BarSelStart(), 100);
    EXPECT_EQ(list.BarSelEnd(), 100);
}

TEST_F(ListFixture, BoundsApplyToPixelsNotValues)
{
    list.OpenSource(Len453, false);
    list.SetTag(TagKind::End, 100 * Sec, true);
    // 100.5 s lands on the end marker's pixel and is accepted unchanged.
    list.SetTag(TagKind::Start, 100 * Sec + Sec / 2, true);
    EXPECT_EQ(list.StartTag(), 100 * Sec + Sec / 2);
    EXPECT_EQ(list.StartX(), 118);

    // An end tag left of the start marker takes the start tag's value.
    list.SetTag(TagKind::Start, 50 * Sec, true);
    list.SetTag(TagKind::End, 20 * Sec, true);
    EXPECT_EQ(list.EndTag(), 50 * Sec);
    EXPECT_EQ(list.EndX(), 68);
    EXPECT_EQ(list.Items()[0].EndTime, 50 * Sec);
}

TEST_F(ListFixture, MarkerDragStaysWithinTheOtherMarker)
{
    list.OpenSource(Len453, false);
    list.SetTag(TagKind::End, 100 * Sec, true);
    // MoveMarker clamps to the other marker or the line's ends and returns true when the marker
    // moved. A second request for the clamped pixel 118 returns false.
    EXPECT_TRUE(list.MoveMarker(TagKind::Start, 300));
    EXPECT_EQ(list.StartX(), 118);
    EXPECT_FALSE(list.MoveMarker(TagKind::Start, 200));
    EXPECT_EQ(list.EndMinX(), 118);
    EXPECT_TRUE(list.MoveMarker(TagKind::Start, -5));
    EXPECT_EQ(list.StartX(), 18);
    EXPECT_TRUE(list.MoveMarker(TagKind::End, 1000));
    EXPECT_EQ(list.EndX(), 471);
    EXPECT_EQ(list.StartMaxX(), 471);
    EXPECT_EQ(list.BarSelEnd(), 453);

    // Releasing a marker puts it on its value's pixel through SetTag.
    list.TrackTagFromPreview(TagKind::Start, 42 * Sec);
    EXPECT_EQ(list.Items()[0].StartTime, 42 * Sec);
    list.SetTag(TagKind::Start, list.StartTag(), true);
    EXPECT_EQ(list.StartX(), 60);
}

TEST_F(ListFixture, RangeBarFollowsTheTags)
{
    // The range bar is 200 wide. RangeLeft is start / length × 200, rounded.
    list.SetRangeHolderWidth(200);
    list.OpenSource(Len453, false);
    EXPECT_EQ(list.Items()[0].RangeLeft, 0);
    EXPECT_EQ(list.Items()[0].RangeRight, 200);
    list.SetTag(TagKind::Start, 151 * Sec, true);
    // 200 * 151 / 453 = 66.67 -> 67
    EXPECT_EQ(list.Items()[0].RangeLeft, 67);
}

TEST_F(ListFixture, SummaryTemplateFollowsTheCount)
{
    list.OpenSource(Len453, false);
    list.SetTag(TagKind::End, 2 * Sec, true);
    EXPECT_EQ(list.SummaryText(), "The list has 1 Item. Total duration 00:00:02.005");
    list.ActionAddItem();
    // 2 s from the first clip plus 453 s from the new whole-source clip.
    EXPECT_EQ(list.TotalClipLength(), 455 * Sec);
    EXPECT_EQ(list.SummaryText(), "The list has 2 Items. Total duration 00:07:35.005");
    // In the template, "2%" takes the total duration and "1%" the count. The shared texts are
    // restored afterwards so later tests see the defaults.
    core::Messages().MS_Items2 = "2% in 1%";
    list.RefreshSummary();
    EXPECT_EQ(list.SummaryText(), "00:07:35.005 in 2");
    core::Messages() = core::MessageTexts();
}

TEST_F(ListFixture, RemovingSelectsTheRowThatTakesItsPlace)
{
    list.OpenSource(Len453, false);
    list.SetTag(TagKind::End, 10 * Sec, true);
    for (int i = 1; i <= 3; ++i) {
        list.ActionAddItem();
        list.SetTag(TagKind::Start, i * 100 * Sec, true);
        list.SetTag(TagKind::End, i * 100 * Sec + 10 * Sec, true);
    }
    ASSERT_EQ(list.Count(), 4);
    QSignalSpy removed(&list, &CutSegmentList::ItemRemoved);

    // The last row: the new last row is selected.
    boxes.Answers = { true };
    list.ActionRemove();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(list.SelectedIndex(), 2);
    EXPECT_TRUE(list.Items()[2].Selected);
    EXPECT_EQ(list.StartTag(), 200 * Sec);
    EXPECT_EQ(list.EndTag(), 210 * Sec);
    EXPECT_EQ(preview.locates.last(), 200 * Sec);

    // A middle row: the row that moved into its place.
    list.ActionClickItem(1);
    EXPECT_EQ(list.StartTag(), 100 * Sec);
    boxes.Answers = { true };
    list.ActionRemove();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.SelectedIndex(), 1);
    EXPECT_EQ(list.Items()[1].StartTime, 200 * Sec);
    EXPECT_EQ(list.StartTag(), 200 * Sec);
    EXPECT_EQ(list.EndTag(), 210 * Sec);

    // Any answer but Yes keeps the row.
    list.ActionRemove();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(boxes.Calls.last().Kind, platform::MessageKind::Question);
    EXPECT_EQ(boxes.Calls.last().Caption, "Information");
    EXPECT_EQ(boxes.Calls.last().Text, "Remove the selected items, are you sure?");

    // Removing a row that is not selected keeps the selection.
    list.ActionClickItem(0);
    // DeleteItem skips the question and keeps a selection that lies before the removed row.
    list.DeleteItem(1);
    EXPECT_EQ(list.SelectedIndex(), 0);
}

TEST_F(ListFixture, SelectingALaterClipKeepsItsStart)
{
    list.OpenSource(Len453, false);
    list.SetTag(TagKind::End, 10 * Sec, true);
    list.ActionAddItem();
    list.SetTag(TagKind::Start, 20 * Sec, true);
    list.SetTag(TagKind::End, 30 * Sec, true);
    list.ActionClickItem(0);
    EXPECT_EQ(list.StartTag(), 0);
    EXPECT_EQ(list.EndTag(), 10 * Sec);
    list.ActionClickItem(1);
    EXPECT_EQ(list.StartTag(), 20 * Sec);
    EXPECT_EQ(list.EndTag(), 30 * Sec);
    // The markers follow the selected clip: 18 + 20 and 18 + 30.
    EXPECT_EQ(list.StartX(), 38);
    EXPECT_EQ(list.EndX(), 48);
    // Editing the end afterwards writes the right start into the clip.
    list.SetTag(TagKind::End, 40 * Sec, true);
    EXPECT_EQ(list.Items()[1].StartTime, 20 * Sec);
    EXPECT_EQ(list.Items()[1].EndTime, 40 * Sec);
}

TEST_F(ListFixture, ClicksAreIgnoredWhileBusy)
{
    list.OpenSource(Len453, false);
    list.ActionAddItem();
    // While busy, clicks do not change the selection.
    list.SetBusy(true);
    list.ActionClickItem(0);
    EXPECT_EQ(list.SelectedIndex(), 1);
    list.SetBusy(false);
    list.ActionClickItem(0);
    EXPECT_EQ(list.SelectedIndex(), 0);
}

TEST_F(ListFixture, RemovingTheOnlyClipClosesTheSource)
{
    list.OpenSource(Len453, false);
    boxes.Answers = { true };
    // Removing the last clip closes the preview, empties the source and disables the time line.
    list.ActionRemove();
    EXPECT_EQ(preview.closes, 1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.SelectedIndex(), -1);
    EXPECT_EQ(list.SourceLength(), 0);
    EXPECT_FALSE(list.TimeLineEnabled());
    EXPECT_EQ(list.SummaryText(), "The list has 0 Items. Total duration 00:00:00:000");
    EXPECT_EQ(list.FromToText(), "00:00:00:000  - -  00:00:00:000");
}

TEST_F(ListFixture, ByteModeWritesGroupedBytesAndATimeTotal)
{
    // Byte mode writes values as grouped nine-digit byte counts. The length is 1'234'567 − 5'000 =
    // 1'229'567.
    list.OpenSource(1234567, true);
    EXPECT_TRUE(list.ByteMode());
    EXPECT_EQ(list.FromToText(), "000  - -  001,234,567");
    EXPECT_EQ(list.LengthText(), "Length: 001,234,567");
    EXPECT_EQ(list.Items()[0].FromToText, "000  - -  001,234,567");
    // The total is written as a time even though it counts bytes.
    EXPECT_EQ(list.SummaryText(), "The list has 1 Item. Total duration 00:00:01.239");
    preview.value = 5000;
    list.ActionSetTag(TagKind::Start);
    EXPECT_EQ(list.FromToText(), "005,000  - -  001,234,567");
    EXPECT_EQ(list.LengthText(), "Length: 001,229,567");
}

TEST_F(ListFixture, ScaleConversions)
{
    list.OpenSource(10 * Sec, false);
    // Half of 453 is 226.5, which rounds half to even to 226, plus the line's origin at 18.
    EXPECT_EQ(list.PixelFromValue(5 * Sec), 18 + 226);
    EXPECT_EQ(list.BarPositionFromValue(5 * Sec), 226);
    EXPECT_EQ(list.ValueFromBarPosition(453), 10 * Sec);
    // 10'000'000 / 453 = 22'075.05, which rounds to 22'075.
    EXPECT_EQ(list.ValueFromBarPosition(1), 22075);
    EXPECT_EQ(cut::RoundHalfEven(62.5), 62);
    EXPECT_EQ(cut::RoundHalfEven(63.5), 64);
}
