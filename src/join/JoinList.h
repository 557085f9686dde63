// The join list: the ordered source videos the join editor shows on its left
// and the join job writes, in list order, into one file. A plain model: it
// probes files, keeps selection and order, and tells its view (the editor's
// scrolling list of row panels) what changed through IJoinListView. It owns
// no widget; a view keeps one row per entry and follows the notifications.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>
#include <Qt>
#include <cstdint>
#include <functional>

namespace platform {
class IMessageBoxes;
}
class QWidget;

namespace join {

// One entry of the list. The row's display controls belong to the view,
// which keeps them in the same order as the entries.
struct TMyJoinItem {
    bool Selected = false;
    bool Playing = false;
    QString FileName;
    int Width = -1;      // first video stream; -1 without video
    int Height = -1;
    int FrameRate = 0;   // rounded, ties to even; 0 without video
    std::int64_t Duration = -1; // microseconds as the container states it; -1 when none
    QImage Thumbnail;    // 68 x 68, black where no picture was drawn
};

// What AddVideo needs of the probe decoder.
class IVideoProbe {
public:
    struct VideoInfo {
        int width = -1;
        int height = -1;
        int rateNum = 0;
        int rateDen = 1;
    };
    virtual ~IVideoProbe() = default;
    virtual bool OpenFile(const QString& fileName) = 0;
    // First video stream's size and frame rate; -1, -1, 0/1 without video.
    virtual VideoInfo FirstVideo() = 0;
    // Container duration in microseconds; -1 when it states none.
    virtual std::int64_t Duration() = 0;
    // Decodes the next (here: the first) video frame and copies its picture.
    virtual bool FirstPicture(QImage& picture) = 0;
    virtual void CloseFile() = 0;
};

// The view of the list: the editor's row panels, the scroll box and the
// summary label. Every call has an empty default so a view takes only what
// it shows.
class IJoinListView {
public:
    virtual ~IJoinListView() = default;
    // A row was appended at index (its texts: FileText, InfoText, NumberText).
    virtual void ItemAdded(int /*index*/) {}
    // The row at index is gone; later rows moved up one place.
    virtual void ItemRemoved(int /*index*/) {}
    // Every row is gone.
    virtual void ItemsCleared() {}
    // Rows were reordered: newOrder[i] is the old index of the row now at i.
    // Every row is renumbered afterwards.
    virtual void ItemsMoved(const QVector<int>& /*newOrder*/) {}
    // The row's colour: selected or normal.
    virtual void SelectionChanged(int /*index*/, bool /*selected*/) {}
    // The entry loaded in the preview was removed: close the preview without
    // waiting and show the empty preview with its hint panel.
    virtual void PlayingItemRemoved() {}
    // Height of the list view in pixels.
    virtual void ListHeightChanged(int /*height*/) {}
    // The summary under the list (LabelItems).
    virtual void ListInfoChanged(const QString& /*text*/) {}
    // Scroll box geometry, for scrolling an entry into view.
    virtual int ScrollPosition() const { return 0; }
    virtual int VisibleHeight() const { return 0; }
    virtual void SetScrollPosition(int /*position*/) {}
    // Right click: remember the index for the popup's Play entry and open the
    // popup menu at the mouse.
    virtual void PopupRequested(int /*index*/) {}
};

class TMyJoinItems {
public:
    static constexpr int RowHeight = 86;
    static constexpr int ThumbnailSize = 68;

    TMyJoinItems(IVideoProbe& probe, platform::IMessageBoxes& boxes);

    void SetView(IJoinListView* view) { view_ = view; }
    // The window message boxes belong to.
    void SetBoxParent(QWidget* parent) { boxParent_ = parent; }
    // While a join is on screen, clicks on entries do nothing.
    void SetBusyQuery(std::function<bool()> busy) { busy_ = std::move(busy); }

    int Count() const { return static_cast<int>(items_.size()); }
    const TMyJoinItem& Item(int index) const { return items_.at(index); }
    const QVector<TMyJoinItem>& Items() const { return items_; }

    // Probes the file and appends an entry; the new index, or -1 (nothing
    // added, no message) when the probe cannot open it.
    int AddVideo(const QString& fileName);
    // Appends an already probed entry (the selection and playing flags are
    // cleared); returns its index.
    int AppendItem(TMyJoinItem item);
    void RemoveItem(int index);
    // The Remove command: confirm, then remove every selected entry.
    void RemoveSelected();
    void ClearItems();
    void SelectItem(int index, bool scroll);
    void UnselectAll();
    int SelectedCount() const;
    void ClickItem(int index, Qt::MouseButton button, bool shift, bool ctrl);
    void MoveSelectedUp();
    void MoveSelectedDown();
    void SetPlayingItem(int index);
    // -1 when no entry is in the preview.
    int PlayingIndex() const;
    void ShowListInfo();

    // The summary text ShowListInfo writes.
    QString ListInfoText() const;
    // Sum of the durations, a missing one counting as its stored -1.
    std::int64_t TotalDuration() const;
    // Texts of an entry's row labels.
    QString FileText(int index) const;
    QString InfoText(int index) const;
    QString NumberText(int index) const { return QString::number(index + 1); }

    // Where an entry would be scrolled to: the new scroll position for a
    // view at position p showing v pixels.
    static int ScrollPositionFor(int index, int p, int v);

private:
    bool Busy() const { return busy_ && busy_(); }
    void ApplyOrder(const QVector<int>& newOrder);
    void ListHeight(int height);

    IVideoProbe& probe_;
    platform::IMessageBoxes& boxes_;
    IJoinListView* view_ = nullptr;
    QWidget* boxParent_ = nullptr;
    std::function<bool()> busy_;
    QVector<TMyJoinItem> items_;
};

// Frame rate of a fraction rounded to the nearest integer, ties to even; 0
// for a missing or non-finite rate.
int RoundFrameRate(int num, int den);

// The size a w x h picture takes inside a box: unchanged when it fits,
// otherwise shrunk with its aspect kept (sides rounded, ties to even).
QSize FitInside(int w, int h, int boxWidth, int boxHeight);
// Draws a picture into a black thumbnail of size x size, fitted and centred.
QImage DrawThumbnail(const QImage& picture, int size = TMyJoinItems::ThumbnailSize);

} // namespace join
