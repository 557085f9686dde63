// A button drawn from pictures: normal, hot-tracked (while the pointer is over
// it) and disabled (the normal picture unless one is given, so disabled
// buttons look like enabled ones), with an optional caption under or beside
// the picture and its hint as tooltip. A transparent colour, when set, is
// cleared from every picture. No platform style takes part, so it looks the
// same on every desktop.
#pragma once

#include "ui/Picture.h"

#include <QAbstractButton>
#include <QColor>

namespace ui {

class BmpButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class CaptionPlace { Below, Right };

    explicit BmpButton(QWidget* parent = nullptr);
    // Object name, place and size in one go, as the windows lay them out.
    BmpButton(QWidget* parent, const QString& objectName, const QRect& geometry);

    void SetPictures(const Picture& normal, const Picture& hot = {});
    // Resource names (see Picture::Load); an empty hot name means none.
    void SetPictures(const QString& normalName, const QString& hotName = {});
    void SetDisabledPicture(const Picture& disabled);
    void SetTransparentColor(const QColor& colour);
    void SetCaptionPlace(CaptionPlace place);

    const Picture& NormalPicture() const { return normal_; }
    const Picture& HotPicture() const { return hot_; }
    const Picture& DisabledPicture() const { return disabled_.isNull() ? normal_ : disabled_; }
    // The picture the button shows now, transparent colour cleared.
    const Picture& CurrentPicture() const;
    bool Hot() const { return hot_state_; }

    QSize sizeHint() const override;

signals:
    void MouseEnter();
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Picture shown(const Picture& p) const { return p.WithTransparentColor(transparent_); }
    void refreshCache();

    Picture normal_, hot_, disabled_;
    Picture normalShown_, hotShown_, disabledShown_;
    QColor transparent_;
    CaptionPlace place_ = CaptionPlace::Below;
    bool hot_state_ = false;
};

} // namespace ui
