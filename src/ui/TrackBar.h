// The editors' track bar, drawn by us: a range, a position with its thumb, an
// optional selection drawn in the accent colour, and a track that starts and
// ends TrackOffset pixels inside the bar. Changes made by the user (press,
// drag, keys) and by SetPosition notify through Changed unless suppressed;
// the window sees every mouse press and release.
//
// Pixel rule: x <= offset is the minimum, x >= width - offset the maximum,
// between them the nearest position, halves to even.
#pragma once

#include <QColor>
#include <QWidget>

namespace ui {

class TrackBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int PageSize READ PageSize WRITE SetPageSize)
public:
    // RGB(50, 152, 204), the editors' accent colour.
    static QColor AccentColor() { return QColor(50, 152, 204); }

    explicit TrackBar(QWidget* parent = nullptr);
    TrackBar(QWidget* parent, const QString& objectName, const QRect& geometry);

    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetMin(int v) { SetRange(v, std::max(v, max_)); }
    void SetMax(int v) { SetRange(std::min(min_, v), v); }
    // Clamps the position into the new range (notifying if it moved).
    void SetRange(int min, int max);

    int Position() const { return position_; }
    // Sets the position (clamped); notifies through Changed when it moved and
    // notification is not suppressed.
    void SetPosition(int position);
    // Sets the position without notifying.
    void SetPositionQuietly(int position);

    int PageSize() const { return page_; }
    void SetPageSize(int page) { page_ = std::max(0, page); }

    // The selection, drawn in SelectionColor while SelEnd > SelStart.
    int SelStart() const { return selStart_; }
    int SelEnd() const { return selEnd_; }
    void SetSelStart(int v);
    void SetSelEnd(int v);
    QColor SelectionColor() const { return selColour_; }
    void SetSelectionColor(const QColor& c);

    int TrackOffset() const { return offset_; }
    void SetTrackOffset(int px);

    // While suppressed, no position change notifies (see ChangeSuppressor).
    void SetChangeSuppressed(bool suppressed) { suppressed_ = suppressed; }
    bool ChangeSuppressed() const { return suppressed_; }

    // The position the pixel x of the bar stands for, and back.
    int PositionFromX(int x) const;
    int XFromPosition(int position) const;

    QSize sizeHint() const override { return QSize(150, 24); }

signals:
    void Changed(int position);
    void MousePressed(Qt::MouseButton button, QPoint pos);
    void MouseReleased(Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setPositionImpl(int position, bool notify);

    int min_ = 0, max_ = 10, position_ = 0, page_ = 1;
    int selStart_ = 0, selEnd_ = 0;
    int offset_ = 8;
    QColor selColour_ = AccentColor();
    bool suppressed_ = false;
    bool dragging_ = false;
};

// Suppresses a bar's notification for a scope, restoring what it was.
class ChangeSuppressor {
public:
    explicit ChangeSuppressor(TrackBar* bar) : bar_(bar), was_(bar->ChangeSuppressed()) { bar_->SetChangeSuppressed(true); }
    ~ChangeSuppressor() { bar_->SetChangeSuppressed(was_); }
    ChangeSuppressor(const ChangeSuppressor&) = delete;
    ChangeSuppressor& operator=(const ChangeSuppressor&) = delete;

private:
    TrackBar* bar_;
    bool was_;
};

} // namespace ui
