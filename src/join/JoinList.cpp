/*
 * Implements the join list model. AddVideo probes a file through IVideoProbe and builds an entry
 * with a rounded frame rate and a fitted, black-backed thumbnail, which AppendItem then stores.
 * After each change to the entries, the view is told what changed, then given the new list height
 * (entries times RowHeight) and a fresh summary text. Selection is a flag on each entry: ClickItem
 * turns clicks with Ctrl or Shift into SelectItem and UnselectAll calls, and the move commands
 * build a permutation that ApplyOrder applies and passes on to the view. Every view call is
 * skipped while no view is set.
 */
#include "join/JoinList.h"

#include "core/Messages.h"
#include "core/TimeText.h"
#include "platform/MessageBoxes.h"

#include <QFileInfo>
#include <QPainter>
#include <cmath>

namespace join {

// 30000/1001 (29.97) gives 30, and 25/2 gives 12 rather than 13, because nearbyint in the default
// rounding mode rounds ties to even. A zero denominator returns 0 before dividing, and a negative
// or oversized result also gives 0, so the int cast stays in range.
int RoundFrameRate(int num, int den)
{
    if (den == 0)
        return 0;
    const double rate = std::nearbyint(static_cast<double>(num) / den); // ties to even
    if (!std::isfinite(rate) || rate < 0 || rate > 1e9)
        return 0;
    return static_cast<int>(rate);
}

QSize FitInside(int w, int h, int boxWidth, int boxHeight)
{
    if (w <= boxWidth && h <= boxHeight)
        return QSize(w, h);
    // The smaller factor keeps both sides inside the box. For 1920x1080 in 68x68 the factors are
    // 0.0354 and 0.063, so 0.0354 wins and the size becomes 68 x 38.25, rounded to 68x38.
    const double factor = std::min(double(boxWidth) / w, double(boxHeight) / h);
    return QSize(static_cast<int>(std::nearbyint(w * factor)),
                 static_cast<int>(std::nearbyint(h * factor)));
}

QImage DrawThumbnail(const QImage& picture, int size)
{
    QImage thumb(size, size, QImage::Format_RGB32);
    thumb.fill(Qt::black);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return thumb;
    const QSize fit = FitInside(picture.width(), picture.height(), size, size);
    // A very thin picture can shrink to a side that rounds to 0, which leaves the thumbnail black.
    if (fit.width() <= 0 || fit.height() <= 0)
        return thumb;
    const QImage scaled = fit == picture.size()
        ? picture
        : picture.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&thumb);
    // Centred on the black square: a 68x38 picture inside 68x68 is drawn at (0, 15).
    painter.drawImage((size - fit.width()) / 2, (size - fit.height()) / 2, scaled);
    return thumb;
}

TMyJoinItems::TMyJoinItems(IVideoProbe& probe, platform::IMessageBoxes& boxes)
    : probe_(probe), boxes_(boxes)
{
}

int TMyJoinItems::AddVideo(const QString& fileName)
{
    // Returns -1 before anything is added.
    if (!probe_.OpenFile(fileName))
        return -1;
    TMyJoinItem item;
    item.FileName = fileName;
    const IVideoProbe::VideoInfo video = probe_.FirstVideo();
    item.Width = video.width;
    item.Height = video.height;
    item.FrameRate = RoundFrameRate(video.rateNum, video.rateDen);
    item.Duration = probe_.Duration();
    // The first frame becomes the thumbnail; a file that does not decode
    // keeps a black one and is still listed.
    QImage picture;
    // A throwing decoder is treated like one that returns no picture.
    try {
        if (!probe_.FirstPicture(picture))
            picture = QImage();
    } catch (...) {
        picture = QImage();
    }
    item.Thumbnail = DrawThumbnail(picture);
    const int index = AppendItem(std::move(item));
    probe_.CloseFile();
    return index;
}

int TMyJoinItems::AppendItem(TMyJoinItem item)
{
    // Cleared so an entry copied from another list never arrives selected or playing.
    item.Selected = false;
    item.Playing = false;
    if (item.Thumbnail.isNull())
        item.Thumbnail = DrawThumbnail(QImage());
    items_.append(std::move(item));
    const int index = Count() - 1;
    if (view_)
        view_->ItemAdded(index);
    // The height grows by RowHeight per entry, so three entries give 258 pixels.
    ListHeight(Count() * RowHeight);
    ShowListInfo();
    return index;
}

void TMyJoinItems::RemoveItem(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Read before the removal, because the entry is gone afterwards.
    const bool wasPlaying = items_[index].Playing;
    items_.remove(index);
    if (view_) {
        view_->ItemRemoved(index);
        if (wasPlaying)
            view_->PlayingItemRemoved();
    }
    ListHeight(Count() * RowHeight);
    ShowListInfo();
}

void TMyJoinItems::RemoveSelected()
{
    const core::MessageTexts& ms = core::Messages();
    if (SelectedCount() == 0) {
        boxes_.Information(boxParent_, ms.MS_NeedSel);
        return;
    }
    if (!boxes_.Question(boxParent_, ms.MS_DelQuery))
        return;
    // Downward, so the indexes still to visit stay valid.
    for (int i = Count() - 1; i >= 0; --i) {
        // Only entries at or above the current index have been removed so far, so the lower
        // indexes still name the same entries.
        if (i < Count() && items_[i].Selected)
            RemoveItem(i);
    }
}

void TMyJoinItems::ClearItems()
{
    bool wasPlaying = false;
    for (const TMyJoinItem& item : items_)
        wasPlaying = wasPlaying || item.Playing;
    items_.clear();
    if (view_) {
        view_->ItemsCleared();
        if (wasPlaying)
            view_->PlayingItemRemoved();
    }
    // An empty list keeps the height of one row (86 pixels), not 0.
    ListHeight(RowHeight);
    ShowListInfo();
}

// With RowHeight 86 and index 5, the row starts at y = 430. At p = 500 the row's top is hidden, so
// the result is 430. At p = 0 with v = 300 its bottom (516) is below the view, so the result is
// 430 - 300 + 86 = 216, which puts the row's bottom at the view's bottom. Otherwise p comes back
// unchanged.
int TMyJoinItems::ScrollPositionFor(int index, int p, int v)
{
    const int y = index * RowHeight;
    if (y < p)
        return y;
    if (v + p < y + RowHeight)
        return y - v + RowHeight;
    return p;
}

void TMyJoinItems::SelectItem(int index, bool scroll)
{
    if (index < 0 || index >= Count())
        return;
    // This only adds to the selection; other entries keep their flags.
    items_[index].Selected = true;
    if (!view_)
        return;
    view_->SelectionChanged(index, true);
    if (scroll) {
        const int p = view_->ScrollPosition();
        const int np = ScrollPositionFor(index, p, view_->VisibleHeight());
        if (np != p)
            view_->SetScrollPosition(np);
    }
}

void TMyJoinItems::UnselectAll()
{
    for (int i = 0; i < Count(); ++i) {
        items_[i].Selected = false;
        if (view_)
            view_->SelectionChanged(i, false);
    }
}

int TMyJoinItems::SelectedCount() const
{
    int n = 0;
    for (const TMyJoinItem& item : items_)
        n += item.Selected ? 1 : 0;
    return n;
}

void TMyJoinItems::ClickItem(int index, Qt::MouseButton button, bool shift, bool ctrl)
{
    // While a join runs, or for an index outside the list, clicks are ignored.
    if (Busy() || index < 0 || index >= Count())
        return;
    if (button == Qt::LeftButton) {
        if (ctrl) {
            // Ctrl adds the entry to the selection; a second Ctrl click does not unselect it.
            SelectItem(index, true);
        } else if (shift) {
            // Anchor: nearest selected entry before, else after, else itself.
            int anchor = -1;
            // With entries 1 and 6 selected, a Shift click on 4 finds anchor 1 first, so 1 to 4
            // end up selected and 6 is unselected.
            for (int i = index - 1; i >= 0 && anchor < 0; --i)
                if (items_[i].Selected)
                    anchor = i;
            for (int i = index + 1; i < Count() && anchor < 0; ++i)
                if (items_[i].Selected)
                    anchor = i;
            if (anchor < 0)
                anchor = index;
            UnselectAll();
            for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i)
                SelectItem(i, false);
        } else {
            UnselectAll();
            SelectItem(index, true);
        }
    } else if (button == Qt::RightButton) {
        // A right click on an entry that is already selected keeps a multiple selection intact for
        // the popup.
        if (!items_[index].Selected) {
            UnselectAll();
            SelectItem(index, true);
        }
        if (view_)
            view_->PopupRequested(index);
    }
}

void TMyJoinItems::ApplyOrder(const QVector<int>& newOrder)
{
    // The copy is needed because writing in place would overwrite entries that later positions
    // still read. newOrder must name every old index exactly once and have Count() elements.
    const QVector<TMyJoinItem> copy = items_;
    for (int i = 0; i < newOrder.size(); ++i)
        items_[i] = copy[newOrder[i]];
    // The view renumbers every row, moved or not.
    if (view_)
        view_->ItemsMoved(newOrder);
}

void TMyJoinItems::MoveSelectedUp()
{
    if (SelectedCount() == 0) {
        boxes_.Information(boxParent_, core::Messages().MS_NeedSel);
        return;
    }
    int first = 0;
    // This ends because SelectedCount() was checked to be non-zero.
    while (!items_[first].Selected)
        ++first;
    // The selected entries are gathered at the place just above the first selected one. For A B C
    // D E with C and E selected, first = 2 and start = 1, and the order 0 2 4 1 3 gives A C E B D.
    const int start = first > 0 ? first - 1 : 0;
    QVector<int> order(Count());
    for (int i = 0; i < start; ++i)
        order[i] = i;
    int pos = start;
    for (int j = start; j < Count(); ++j)
        if (items_[j].Selected)
            order[pos++] = j;
    for (int j = start; j < Count(); ++j)
        if (!items_[j].Selected)
            order[pos++] = j;
    ApplyOrder(order);
}

void TMyJoinItems::MoveSelectedDown()
{
    if (SelectedCount() == 0) {
        boxes_.Information(boxParent_, core::Messages().MS_NeedSel);
        return;
    }
    int last = Count() - 1;
    while (!items_[last].Selected)
        --last;
    // The mirror of MoveSelectedUp, filled from the bottom. For A B C D E with A and C selected,
    // last = 2 and end = 3, and the order 1 3 0 2 4 gives B D A C E.
    const int end = last < Count() - 1 ? last + 1 : Count() - 1;
    QVector<int> order(Count());
    for (int i = end + 1; i < Count(); ++i)
        order[i] = i;
    int pos = end;
    for (int j = end; j >= 0; --j)
        if (items_[j].Selected)
            order[pos--] = j;
    for (int j = end; j >= 0; --j)
        if (!items_[j].Selected)
            order[pos--] = j;
    ApplyOrder(order);
}

void TMyJoinItems::SetPlayingItem(int index)
{
    // An index of -1, or one outside the list, clears every flag. The view is not notified.
    for (int i = 0; i < Count(); ++i)
        items_[i].Playing = i == index;
}

int TMyJoinItems::PlayingIndex() const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[i].Playing)
            return i;
    return -1;
}

std::int64_t TMyJoinItems::TotalDuration() const
{
    // Each entry without a duration lowers the sum by one microsecond.
    std::int64_t total = 0;
    for (const TMyJoinItem& item : items_)
        total += item.Duration;
    return total;
}

QString TMyJoinItems::ListInfoText() const
{
    const core::MessageTexts& ms = core::Messages();
    const int n = Count();
    // Only exactly one entry uses the singular text, so an empty list uses the plural. "1%" is
    // replaced by the count and "2%" by the total time.
    QString text = n == 1 ? ms.MS_Items3 : ms.MS_Items4;
    text = core::ReplaceText(text, QStringLiteral("1%"), QString::number(n));
    return core::ReplaceText(text, QStringLiteral("2%"), core::FormatMediaTime(TotalDuration()));
}

void TMyJoinItems::ShowListInfo()
{
    if (view_)
        view_->ListInfoChanged(ListInfoText());
}

QString TMyJoinItems::FileText(int index) const
{
    // at() expects a valid index.
    return core::Messages().MS_File + QStringLiteral(": ") + QFileInfo(items_.at(index).FileName).fileName();
}

QString TMyJoinItems::InfoText(int index) const
{
    const core::MessageTexts& ms = core::Messages();
    const TMyJoinItem& item = items_.at(index);
    // The two lines are joined by CR LF. An entry without video shows its size as -1x-1.
    return ms.MS_Len + QStringLiteral(": ") + core::FormatMediaTime(item.Duration) + QStringLiteral("\r\n")
        + ms.MS_Size + QStringLiteral(": ") + QString::number(item.Width) + QLatin1Char('x')
        + QString::number(item.Height);
}

void TMyJoinItems::ListHeight(int height)
{
    if (view_)
        view_->ListHeightChanged(height);
}

} // namespace join
