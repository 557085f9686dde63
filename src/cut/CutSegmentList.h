// The model behind the cut editor: the open source's length and unit, the
// time line's pixel scale, the start and end tags of the clip being edited
// with their markers and drag bounds, and the list of clips the cut job
// writes (at most MaxCutItems).
//
// It knows no widget: the editor passes in the time line's X0/X1 and the
// clip rows' range holder width, listens to the signals below to move its
// markers and bar and to create, colour and destroy rows, and calls the
// user actions from its buttons. Information boxes go through the message
// box interface; the preview is reached through IPreview.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>

class QWidget;

namespace platform {
class IMessageBoxes;
}

namespace cut {

class IPreview;

enum class TagKind { Start = 0, End = 1 };

// One clip. The row controls that show it belong to the viewer, which keeps
// them parallel to this list (ItemAdded / ItemRemoved / ItemsCleared).
struct TMyCutItem {
    bool Selected = false;
    std::int64_t StartTime = 0;
    std::int64_t EndTime = 0;
    // Keyframe at or before StartTime; filled by the cut job when re-encoding.
    std::int64_t KeyStartTime = 0;
    // Texts of the row and its range bar inside the holder (pixels).
    QString FromToText = QStringLiteral("00:00:00:000");
    QString LengthText = QStringLiteral("00:00:00:000");
    int RangeLeft = 0;
    int RangeRight = -1; // -1: the holder's full width (a new row)
};
using TMyCutItems = QList<TMyCutItem>;

// Rounds to the nearest integer, halves to the even neighbour.
std::int64_t RoundHalfEven(double v);

class CutSegmentList : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxCutItems = 10;
    // The cut editor's time line: TrackBarPos left 8 and width 472.
    static constexpr int DefaultX0 = 18;
    static constexpr int DefaultX1 = 471;

    explicit CutSegmentList(platform::IMessageBoxes& boxes, IPreview* preview = nullptr, QObject* parent = nullptr);

    void SetPreview(IPreview* preview) { m_preview = preview; }
    // Window the information boxes belong to.
    void SetBoxParent(QWidget* parent) { m_boxParent = parent; }
    void SetTimeLine(int x0, int x1);
    int X0() const { return m_x0; }
    int X1() const { return m_x1; }
    int BarMaximum() const { return m_x1 - m_x0; }
    // Width B of a row's range bar holder.
    void SetRangeHolderWidth(int width) { m_rangeHolderWidth = width; }
    int RangeHolderWidth() const { return m_rangeHolderWidth; }

    // Source state.
    std::int64_t SourceLength() const { return m_sourceLength; }
    bool ByteMode() const { return m_byteMode; }
    // A source has opened: length in microseconds, or its size in bytes in
    // byte mode. Resets the time line and makes one clip over the whole source.
    void OpenSource(std::int64_t length, bool byteMode);
    // Back to the state without a source.
    void ResetSource();

    // Scale conversions.
    int PixelFromValue(std::int64_t value) const;
    int BarPositionFromValue(std::int64_t value) const;
    std::int64_t ValueFromBarPosition(int position) const;
    int BarPositionFromPixel(int pixel) const;

    // Tags and markers.
    std::int64_t StartTag() const { return m_startTag; }
    std::int64_t EndTag() const { return m_endTag; }
    int StartX() const { return m_startX; }
    int EndX() const { return m_endX; }
    int StartMinX() const { return m_x0; }
    int StartMaxX() const { return m_startMaxX; }
    int EndMinX() const { return m_endMinX; }
    int EndMaxX() const { return m_x1; }
    bool TimeLineEnabled() const { return m_timeLineEnabled; }
    void SetTimeLineEnabled(bool enabled);
    int BarPosition() const { return m_barPosition; }
    int BarSelStart() const { return m_barSelStart; }
    int BarSelEnd() const { return m_barSelEnd; }
    QString FromToText() const { return m_fromToText; }
    QString LengthText() const { return m_lengthText; }
    QString SummaryText() const { return m_summaryText; }

    // While a cut job runs, clicks on clips are ignored.
    void SetBusy(bool busy) { m_busy = busy; }
    bool Busy() const { return m_busy; }

    // Operations.
    void ResetTimeLine(std::int64_t length);
    void SetTag(TagKind which, std::int64_t value, bool updateItem);
    void TrackTagFromPreview(TagKind which, std::int64_t value);
    void RefreshClipTexts(bool updateItem);
    int AddItem();
    void SelectItem(int index, bool applyTags);
    void DeleteItem(int index);
    void ClearItems();
    std::int64_t TotalClipLength() const;
    void RefreshSummary();

    // Marker drag: moves a marker towards a pixel within its bounds. Returns
    // false when it stays where it is. The other marker's bound follows.
    bool MoveMarker(TagKind which, int candidatePixel);
    // The bar follows the preview (position reports); no seek is implied.
    void SetBarPosition(int position);

    const TMyCutItems& Items() const { return m_items; }
    int Count() const { return m_items.size(); }
    int SelectedIndex() const { return m_selectedIndex; }
    // The cut job records the keyframe it found for a clip.
    void SetKeyStartTime(int index, std::int64_t value);

    // User actions.
    void ActionAddItem();
    void ActionRemove();
    void ActionSetTag(TagKind which);
    void ActionClickItem(int index);

signals:
    void MarkersChanged(int startX, int endX);
    void TimeLineEnabledChanged(bool enabled);
    void BarRangeChanged(int maximum);
    // Program moves of the bar: the viewer must not seek on them.
    void BarPositionChanged(int position);
    void BarSelectionChanged(int selStart, int selEnd);
    void ClipTextsChanged(const QString& fromTo, const QString& length);
    void ItemAdded(int index);
    void ItemRemoved(int index);
    void ItemsCleared();
    // Texts or range bar of a row changed.
    void ItemChanged(int index);
    void ItemSelectionChanged(int index, bool selected);
    void ScrollToItem(int index);
    void SummaryChanged(const QString& text);
    // A thumbnail of the selected clip is wanted after the delay.
    void ThumbnailRequested(int delayMs);

private:
    QString FormatValue(std::int64_t value) const;
    void SetBarSelection(int selStart, int selEnd);
    void LocatePreview(std::int64_t value);

    platform::IMessageBoxes& m_boxes;
    IPreview* m_preview;
    QWidget* m_boxParent = nullptr;
    int m_x0 = DefaultX0;
    int m_x1 = DefaultX1;
    int m_rangeHolderWidth = 0;

    std::int64_t m_sourceLength = 0;
    bool m_byteMode = false;
    bool m_busy = false;

    std::int64_t m_startTag = 0;
    std::int64_t m_endTag = 0;
    int m_startX = DefaultX0;
    int m_endX = DefaultX1;
    int m_startMaxX = DefaultX1;
    int m_endMinX = DefaultX0;
    bool m_timeLineEnabled = false;
    int m_barPosition = 0;
    int m_barSelStart = 0;
    int m_barSelEnd = 0;

    QString m_fromToText = QStringLiteral("00:00:00:000  - -  00:00:00:000");
    QString m_lengthText;
    QString m_summaryText;

    TMyCutItems m_items;
    int m_selectedIndex = -1;
};

} // namespace cut
