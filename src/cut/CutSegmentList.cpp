/*
 * Keeps the cut editor's state: the source's length, the pixel span of the time line, the start
 * and end tags with their marker pixels and drag bounds, and the clip list. Tags are values in
 * microseconds, or in bytes in byte mode. Markers are pixels between X0 and X1, and bar units are
 * pixel offsets from X0, so one bar unit equals one pixel. SetTag and MoveMarker keep the start
 * marker at or before the end marker through the bounds m_startMaxX and m_endMinX.
 * RefreshClipTexts copies the tags, texts and range bar into the selected clip. Every change is
 * reported by signal so that the viewer can follow.
 */
#include "cut/CutSegmentList.h"

#include "core/Messages.h"
#include "core/TimeText.h"
#include "cut/CutBoxes.h"
#include "cut/Preview.h"

#include <cfenv>
#include <cmath>

namespace cut {

std::int64_t RoundHalfEven(double v)
{
    // nearbyint follows the current rounding mode; make sure it is to-nearest-even.
    const int saved = std::fegetround();
    // The caller's rounding mode is restored afterwards, e.g. 2.5 gives 2 and 3.5 gives 4 without
    // touching global state.
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(saved);
    return static_cast<std::int64_t>(r);
}

CutSegmentList::CutSegmentList(platform::IMessageBoxes& boxes, IPreview* preview, QObject* parent)
    : QObject(parent)
    , m_boxes(boxes)
    , m_preview(preview)
{
    m_lengthText = core::Messages().MS_Len + QStringLiteral(": ") + core::FormatMediaTime(0);
    m_summaryText = core::ReplaceText(core::ReplaceText(core::Messages().MS_Items2, QStringLiteral("1%"), QStringLiteral("0")),
        QStringLiteral("2%"), core::FormatMediaTime(0));
}

void CutSegmentList::SetTimeLine(int x0, int x1)
{
    m_x0 = x0;
    m_x1 = x1;
    // Setting a new pixel span resets both markers to the ends of the line for the current length.
    ResetTimeLine(m_sourceLength);
}

void CutSegmentList::OpenSource(std::int64_t length, bool byteMode)
{
    m_sourceLength = length;
    m_byteMode = byteMode;
    ResetTimeLine(m_sourceLength);
    // ResetTimeLine leaves the time line disabled, and it is enabled again only when the source
    // has a length.
    SetTimeLineEnabled(m_sourceLength > 0);
    const int index = AddItem();
    // Tags are not applied: ResetTimeLine already set them to 0 and the length, which match the
    // new whole-source clip.
    if (index >= 0)
        SelectItem(index, false);
    RefreshClipTexts(true);
    emit ThumbnailRequested(800);
}

void CutSegmentList::ResetSource()
{
    m_sourceLength = 0;
    m_byteMode = false;
    ResetTimeLine(0);
    ClearItems();
    RefreshClipTexts(false);
}

int CutSegmentList::PixelFromValue(std::int64_t value) const
{
    if (m_sourceLength <= 0)
        return m_x0;
    // The product is taken in 64 bits so that long sources do not overflow int, and the division
    // truncates. With X0 18, X1 471 and length 10 s, 5 s gives 18 + 2265000000 / 10000000 = 244.
    return m_x0 + static_cast<int>(static_cast<std::int64_t>(m_x1 - m_x0) * value / m_sourceLength);
}

int CutSegmentList::BarPositionFromValue(std::int64_t value) const
{
    if (m_sourceLength <= 0)
        return 0;
    return static_cast<int>(static_cast<std::int64_t>(BarMaximum()) * value / m_sourceLength);
}

std::int64_t CutSegmentList::ValueFromBarPosition(int position) const
{
    if (BarMaximum() <= 0)
        return 0;
    // The fraction is formed first and the result rounds half to even, e.g. position 226 of 453
    // over 10 s gives 4988962 µs.
    return RoundHalfEven(static_cast<double>(m_sourceLength) * (static_cast<double>(position) / BarMaximum()));
}

int CutSegmentList::BarPositionFromPixel(int pixel) const
{
    if (m_x1 == m_x0)
        return 0;
    return static_cast<int>(RoundHalfEven(static_cast<double>(BarMaximum()) * (pixel - m_x0) / (m_x1 - m_x0)));
}

void CutSegmentList::SetTimeLineEnabled(bool enabled)
{
    if (m_timeLineEnabled == enabled)
        return;
    m_timeLineEnabled = enabled;
    emit TimeLineEnabledChanged(enabled);
}

void CutSegmentList::SetBarSelection(int selStart, int selEnd)
{
    m_barSelStart = selStart;
    m_barSelEnd = selEnd;
    emit BarSelectionChanged(selStart, selEnd);
}

void CutSegmentList::SetBarPosition(int position)
{
    m_barPosition = position;
    emit BarPositionChanged(position);
}

void CutSegmentList::ResetTimeLine(std::int64_t length)
{
    m_startTag = 0;
    m_endTag = length;
    m_startX = m_x0;
    m_endX = m_x1;
    m_startMaxX = m_x1;
    m_endMinX = m_x0;
    emit MarkersChanged(m_startX, m_endX);
    emit BarRangeChanged(BarMaximum());
    SetBarPosition(0);
    SetBarSelection(0, BarMaximum());
    // Forcing the flag makes SetTimeLineEnabled(false) always emit TimeLineEnabledChanged.
    m_timeLineEnabled = true; // so that the change below is always reported
    SetTimeLineEnabled(false);
}

QString CutSegmentList::FormatValue(std::int64_t value) const
{
    return m_byteMode ? core::FormatGrouped(value) : core::FormatMediaTime(value);
}

void CutSegmentList::SetTag(TagKind which, std::int64_t value, bool updateItem)
{
    // Without a length there is no scale, so nothing, not even the texts, is updated.
    if (m_sourceLength <= 0)
        return;
    const std::int64_t offset = static_cast<std::int64_t>(m_x1 - m_x0) * value / m_sourceLength;
    const int x = m_x0 + static_cast<int>(offset);
    // Bounds apply to pixels: a value on the other marker's pixel stays as asked.
    if (which == TagKind::Start && m_timeLineEnabled) {
        // When the start lands past the end marker's pixel, it takes the end tag's value and pixel
        // rather than crossing it.
        if (x > m_endX) {
            m_startTag = m_endTag;
            m_startX = m_endX;
        } else {
            m_startTag = value;
            m_startX = x;
        }
        m_endMinX = m_startX;
        emit MarkersChanged(m_startX, m_endX);
    } else if (which == TagKind::End && m_timeLineEnabled) {
        if (x < m_startX) {
            m_endTag = m_startTag;
            m_endX = m_startX;
        } else {
            m_endTag = value;
            m_endX = x;
        }
        m_startMaxX = m_endX;
        emit MarkersChanged(m_startX, m_endX);
    }
    RefreshClipTexts(updateItem);
    if (updateItem && which == TagKind::Start)
        emit ThumbnailRequested(300);
    if (updateItem)
        SetBarPosition(static_cast<int>(offset));
    SetBarSelection(m_startX - m_x0, m_endX - m_x0);
}

void CutSegmentList::TrackTagFromPreview(TagKind which, std::int64_t value)
{
    if (which == TagKind::Start)
        m_startTag = value;
    else
        m_endTag = value;
    RefreshClipTexts(true);
}

bool CutSegmentList::MoveMarker(TagKind which, int candidatePixel)
{
    if (which == TagKind::Start) {
        // The upper bound is raised to at least X0 because std::clamp needs its low bound not to
        // exceed its high bound.
        const int px = std::clamp(candidatePixel, m_x0, std::max(m_x0, m_startMaxX));
        if (px == m_startX)
            return false;
        m_startX = px;
        m_endMinX = px;
        // Only the marker and bar selection move. The tags change later, through SetTag or
        // TrackTagFromPreview.
        SetBarSelection(BarPositionFromPixel(px), m_barSelEnd);
    } else {
        const int px = std::clamp(candidatePixel, std::min(m_endMinX, m_x1), m_x1);
        if (px == m_endX)
            return false;
        m_endX = px;
        m_startMaxX = px;
        SetBarSelection(m_barSelStart, BarPositionFromPixel(px));
    }
    emit MarkersChanged(m_startX, m_endX);
    return true;
}

void CutSegmentList::RefreshClipTexts(bool updateItem)
{
    m_fromToText = FormatValue(m_startTag) + QStringLiteral("  - -  ") + FormatValue(m_endTag);
    m_lengthText = core::Messages().MS_Len + QStringLiteral(": ") + FormatValue(m_endTag - m_startTag);
    emit ClipTextsChanged(m_fromToText, m_lengthText);

    if (updateItem && m_selectedIndex >= 0 && m_selectedIndex < m_items.size()) {
        TMyCutItem& item = m_items[m_selectedIndex];
        item.FromToText = m_fromToText;
        item.LengthText = m_lengthText;
        const int span = m_x1 - m_x0;
        if (span != 0) {
            // The range bar is scaled from the line's span to the holder's width, e.g. holder 200
            // with offset 113 of 453 gives 49.89, which rounds to 50.
            item.RangeLeft = static_cast<int>(RoundHalfEven(double(m_rangeHolderWidth) * (m_startX - m_x0) / span));
            item.RangeRight = static_cast<int>(RoundHalfEven(double(m_rangeHolderWidth) * (m_endX - m_x0) / span));
        }
        // The current tags become the selected clip's bounds, and RefreshSummary then includes the
        // new length.
        item.StartTime = m_startTag;
        item.EndTime = m_endTag;
        emit ItemChanged(m_selectedIndex);
        RefreshSummary();
    }
}

int CutSegmentList::AddItem()
{
    TMyCutItem item;
    // A new clip covers the whole source and is not selected yet.
    item.EndTime = m_sourceLength;
    m_items.append(item);
    const int index = m_items.size() - 1;
    emit ItemAdded(index);
    RefreshSummary();
    return index;
}

void CutSegmentList::SelectItem(int index, bool applyTags)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_selectedIndex = index;
    // Re-selecting the selected clip only records the index. It neither reapplies tags nor
    // scrolls.
    if (m_items[index].Selected)
        return;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].Selected) {
            m_items[i].Selected = false;
            emit ItemSelectionChanged(i, false);
        }
    }
    m_items[index].Selected = true;
    emit ItemSelectionChanged(index, true);

    if (applyTags) {
        m_startMaxX = m_x1;
        m_endMinX = m_x0;
        // The end marker leaves the previous clip's place too: the start tag
        // of a clip lying after that clip must not be pulled back onto its end.
        m_endX = m_x1;
        SetBarSelection(0, BarMaximum());
        // The item is copied because SetTag starts from the clip's stored bounds, and those are
        // read before any refresh runs.
        const TMyCutItem item = m_items[index];
        // The start is applied before the end, with both bounds opened, so neither marker is
        // clamped by the previous clip's markers.
        SetTag(TagKind::Start, item.StartTime, false);
        SetTag(TagKind::End, item.EndTime, false);
    }
    emit ScrollToItem(index);
}

void CutSegmentList::DeleteItem(int index)
{
    if (m_items.isEmpty() || index < 0 || index >= m_items.size())
        return;
    const bool wasSelected = m_items[index].Selected;
    m_selectedIndex = -1;
    m_items.removeAt(index);
    emit ItemRemoved(index);
    if (!m_items.isEmpty()) {
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items[i].Selected) {
                m_selectedIndex = i;
                break;
            }
        }
        if (m_selectedIndex < 0 && wasSelected) {
            // When the deleted clip was the selected one, the clip now at its index is selected,
            // or the last clip when it was the last. For example, deleting index 2 of 3 selects
            // index 1.
            SelectItem(std::min<int>(index, m_items.size() - 1), true);
            LocatePreview(m_startTag);
        }
    }
    RefreshSummary();
}

void CutSegmentList::ClearItems()
{
    m_items.clear();
    m_selectedIndex = -1;
    emit ItemsCleared();
    RefreshSummary();
}

std::int64_t CutSegmentList::TotalClipLength() const
{
    std::int64_t total = 0;
    for (const TMyCutItem& item : m_items)
        total += item.EndTime - item.StartTime;
    return total;
}

void CutSegmentList::RefreshSummary()
{
    const int n = m_items.size();
    // The singular template is used only for exactly one clip. Zero and several use the plural
    // one.
    const QString& tmpl = n == 1 ? core::Messages().MS_Items1 : core::Messages().MS_Items2;
    QString text = core::ReplaceText(tmpl, QStringLiteral("1%"), QString::number(n));
    text = core::ReplaceText(text, QStringLiteral("2%"), core::FormatMediaTime(TotalClipLength()));
    m_summaryText = text;
    emit SummaryChanged(text);
}

void CutSegmentList::SetKeyStartTime(int index, std::int64_t value)
{
    if (index >= 0 && index < m_items.size())
        m_items[index].KeyStartTime = value;
}

void CutSegmentList::LocatePreview(std::int64_t value)
{
    if (m_preview && m_sourceLength > 0)
        m_preview->LocateTo(value);
}

void CutSegmentList::ActionAddItem()
{
    // The limit is checked before the source, so a full list reports the maximum even without a
    // source.
    if (m_items.size() >= MaxCutItems) {
        boxes::Info(m_boxes, m_boxParent, core::ReplaceText(core::Messages().MS_InfoMaxItem, QStringLiteral("1%"),
                                 QString::number(MaxCutItems)));
        return;
    }
    if (m_sourceLength <= 0) {
        boxes::Info(m_boxes, m_boxParent, core::Messages().MS_NeedVideo);
        return;
    }
    const int index = AddItem();
    SelectItem(index, true);
    LocatePreview(m_startTag);
    RefreshClipTexts(true);
    emit ThumbnailRequested(300);
}

void CutSegmentList::ActionRemove()
{
    if (m_selectedIndex < 0) {
        boxes::Info(m_boxes, m_boxParent, core::Messages().MS_NeedVideo);
        return;
    }
    if (!boxes::AskYesNo(m_boxes, m_boxParent, core::Messages().MS_DelQuery))
        return;
    // Only with more than one clip is the selected one deleted alone.
    if (m_items.size() > 1) {
        DeleteItem(m_selectedIndex);
        return;
    }
    // The only clip goes with its source.
    if (m_preview)
        m_preview->CloseSource();
    ResetSource();
}

void CutSegmentList::ActionSetTag(TagKind which)
{
    if (!m_preview)
        return;
    // Pausing first makes the value read the position at which the preview stopped.
    m_preview->PausePreview();
    SetTag(which, m_preview->CurrentValue(), true);
}

void CutSegmentList::ActionClickItem(int index)
{
    if (m_busy)
        return;
    SelectItem(index, true);
    // LocatePreview runs only for an existing index, with the start tag that SelectItem just
    // applied.
    if (index >= 0 && index < m_items.size())
        LocatePreview(m_startTag);
}

} // namespace cut
