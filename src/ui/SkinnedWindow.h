// Base of the skinned windows (the launcher and both editors): frameless,
// fixed client size, the "Face" frame painted into ImageBk with the rounded
// outline, the title band LabelFormTop that drags the window, the white bold
// LabelTitle, the minimise button (minimises every window of the
// application) and the close button, and the drop shadow that follows the
// window. The window's own title (task bar, switcher, screen reader) is the
// LabelTitle text.
//
// A window derives from it, gives its object name and size, places the two
// system buttons where its layout wants them, adds its controls, and applies
// its language pack with ApplyLanguage (components are addressed by
// objectName, so the five shared controls carry their pack names).
#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

namespace ui {

class BmpButton;
class TFormShadow;
class TitleBand;

class SkinnedWindow : public QWidget {
    Q_OBJECT
public:
    static QColor BodyColor() { return QColor(219, 228, 237); }
    static QColor TextColor() { return QColor(40, 119, 162); }
    // Olive: the system buttons' transparent colour.
    static QColor SysButtonTransparentColor() { return QColor(128, 128, 0); }

    SkinnedWindow(const QString& objectName, QSize clientSize, QWidget* parent = nullptr);
    ~SkinnedWindow() override;

    QLabel* ImageBk() const { return imageBk_; }
    TitleBand* LabelFormTop() const { return labelFormTop_; }
    QLabel* LabelTitle() const { return labelTitle_; }
    BmpButton* BtnSysMinSize() const { return btnSysMinSize_; }
    BmpButton* BtnSysClose() const { return btnSysClose_; }
    // The window's shadow while it is open; null after it closed.
    TFormShadow* Shadow() const { return shadow_; }

    // The buttons' places (their sizes are 33 x 20 and 47 x 20). By default
    // the close button ends 20 pixels left of the right edge, the minimise
    // button right before it, both at top 1.
    void PlaceSystemButtons(QPoint minimize, QPoint close);

    // Title label text and window title together.
    void SetTitle(const QString& title);
    QString Title() const;
    // Copies the title label's text, when there is one, into the window
    // title, after something (a language pack, a language switch) set the
    // label directly. Showing the window does it too, and so does any change
    // of the label's text while the window is visible.
    void SyncTitle();

    // Applies the language pack of languageName to this window by component
    // name, sets the language's window font (the title keeps its size and
    // boldness, taking the family) and syncs the window title. Errors in the
    // pack are ignored, as at every window's creation.
    void ApplyLanguage(const QString& languageName);

    void CenterOnScreen();
    // Shows the window application-modal and returns when it is hidden or closed.
    void ShowModal();

    // BtnSysMinSize: every visible window of the application is minimised.
    static void MinimizeApplication();

signals:
    void Hidden();

protected:
    // The title band was pressed (the drag is under way after it returns).
    virtual void LabelFormTopMouseDown(Qt::MouseButton button, QPoint pos);
    virtual void BtnSysMinSizeClick();
    virtual void BtnSysCloseClick();

    // The shadow protocol: hidden before the window hides, shown with it.
    void setVisible(bool visible) override;
    bool event(QEvent* event) override;

    // Repaints the frame for the current size and device pixel ratio.
    void PaintFrame();
    // A closing window frees its shadow (showing it again makes a new one).
    void FreeShadow();

private:
    void ensureShadow();

    QLabel* imageBk_;
    TitleBand* labelFormTop_;
    QLabel* labelTitle_;
    BmpButton* btnSysMinSize_;
    BmpButton* btnSysClose_;
    TFormShadow* shadow_ = nullptr;
    qreal paintedRatio_ = 0;
};

} // namespace ui
