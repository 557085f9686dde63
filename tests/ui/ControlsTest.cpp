/*
 * Tests the skinned controls by sending them real Qt events. For BmpButton it checks the choice
 * among normal, hot and disabled pictures, the transparent colour, the caption layout and clicks.
 * For Picture it checks the single-size and double-size resources. For TrackBar it checks the
 * Changed signal and its suppression, the rule that maps pixels to positions, the order of mouse
 * signals, and how the selection is painted. Each test builds its widgets on a parent on the stack
 * and checks the results with QSignalSpy or with pixels from grab().
 */
#include "core/LanguagePack.h"
#include "ui/BmpButton.h"
#include "ui/Picture.h"
#include "ui/TrackBar.h"
#include "ui/core/WindowLanguage.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

ui::Picture solid(QSize size, QColor colour)
{
    // The second image is twice the size, as Picture expects for its doubled form.
    QImage one(size, QImage::Format_ARGB32);
    one.fill(colour);
    QImage two(size * 2, QImage::Format_ARGB32);
    two.fill(colour);
    return ui::Picture(one, two);
}

TEST(BmpButton, NormalHotAndDisabledPictures)
{
    QWidget parent;
    ui::BmpButton button(&parent, QStringLiteral("BtnPlay"), QRect(0, 0, 20, 20));
    // The two pictures have different colours, so comparing Single() images shows which one is
    // current.
    const ui::Picture normal = solid({ 20, 20 }, Qt::blue), hot = solid({ 20, 20 }, Qt::green);
    button.SetPictures(normal, hot);
    QSignalSpy entered(&button, &ui::BmpButton::MouseEnter), left(&button, &ui::BmpButton::MouseLeave);

    EXPECT_EQ(button.CurrentPicture().Single(), normal.Single());
    // The enter event is delivered directly, so no real pointer movement is needed.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.Hot());
    EXPECT_EQ(button.CurrentPicture().Single(), hot.Single());
    EXPECT_EQ(entered.count(), 1);

    // Disabled: the normal picture, even under the pointer.
    button.setEnabled(false);
    // With no disabled picture set, a disabled button shows the normal one. Once
    // SetDisabledPicture has been called, that picture replaces it while the button is disabled.
    EXPECT_EQ(button.CurrentPicture().Single(), normal.Single());
    const ui::Picture grey = solid({ 20, 20 }, Qt::gray);
    button.SetDisabledPicture(grey);
    EXPECT_EQ(button.CurrentPicture().Single(), grey.Single());
    // The button is enabled again so the leave step checks the move from hot back to normal.
    button.setEnabled(true);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.Hot());
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(button.CurrentPicture().Single(), normal.Single());
}

TEST(BmpButton, TransparentColourShowsWhatIsBehind)
{
    QWidget parent;
    parent.resize(40, 40);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, Qt::red);
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    // The parent owns the button and deletes it.
    auto* button = new ui::BmpButton(&parent, QStringLiteral("BtnSysClose"), QRect(0, 0, 20, 20));
    QImage img(20, 20, QImage::Format_RGB32);
    // The olive fill has one white row at y 10. After the transparent colour is set, only the
    // olive pixels should let the parent's red show through, so (5, 5) turns red and (5, 10) stays
    // white.
    img.fill(QColor(128, 128, 0)); // olive
    for (int x = 0; x < 20; ++x)
        img.setPixel(x, 10, qRgb(255, 255, 255));
    button->SetPictures(ui::Picture(img));

    auto grabbed = [&] { return parent.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    EXPECT_EQ(grabbed().pixel(5, 5), qRgb(128, 128, 0)) << "no transparent colour yet";
    button->SetTransparentColor(QColor(128, 128, 0));
    const QImage shot = grabbed();
    EXPECT_EQ(shot.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(5, 10), qRgb(255, 255, 255));
    // The transparency is written into the picture itself: olive pixels get alpha 0.
    EXPECT_EQ(qAlpha(button->CurrentPicture().Single().pixel(5, 5)), 0);
}

TEST(BmpButton, CaptionUnderThePictureHintAndPackNames)
{
    QWidget parent;
    parent.resize(106, 126);
    auto* button = new ui::BmpButton(&parent, QStringLiteral("BtnCut"), QRect(0, 0, 106, 126));
    button->SetPictures(solid({ 80, 80 }, Qt::blue));
    // The language pack's Caption and Hint reach the caption and the tooltip.
    EXPECT_EQ(core::SetPropertyFromText(button, QStringLiteral("Caption"), QStringLiteral("Cut")),
        core::PropertyResult::Applied);
    EXPECT_EQ(core::SetPropertyFromText(button, QStringLiteral("Hint"), QStringLiteral("Cut a video")),
        core::PropertyResult::Applied);
    EXPECT_EQ(button->text(), "Cut");
    EXPECT_EQ(button->toolTip(), "Cut a video");
    EXPECT_GE(button->sizeHint().height(), 80 + button->fontMetrics().height());

    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, QColor(40, 119, 162));
    button->setPalette(pal);
    const QImage shot = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The picture (80), a 4 px gap and one text line are centred together. With a font height of
    // 16, for example, top is (126 - 100) / 2 = 13, the picture's centre row is 53 and the caption
    // starts at row 97.
    const int top = (126 - (80 + 4 + button->fontMetrics().height())) / 2;
    EXPECT_EQ(shot.pixel(53, top + 40), qRgb(0, 0, 255)) << "picture centred above";
    int ink = 0;
    for (int y = top + 84; y < 126; ++y)
        for (int x = 0; x < 106; ++x)
            ink += qBlue(shot.pixel(x, y)) != 255 && qRed(shot.pixel(x, y)) < 150;
    EXPECT_GT(ink, 10) << "caption drawn under the picture";

    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // The click lands on the centre of the picture.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(53, 40));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(Picture, BothSizesFromTheResources)
{
    const ui::Picture p = ui::Picture::Load(QStringLiteral("Play"));
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.Doubled().size(), p.size() * 2);
    EXPECT_EQ(p.ForRatio(1.0).size(), p.size());
    // At ratio 2 the doubled pixmap comes back with device pixel ratio 2, so it draws at the
    // logical size.
    const QPixmap sharp = p.ForRatio(2.0);
    EXPECT_EQ(sharp.size(), p.size() * 2);
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    // An unknown name gives a null Picture instead of an error.
    EXPECT_TRUE(ui::Picture::Load(QStringLiteral("NoSuchPicture")).isNull());
}

class TrackBarTest : public ::testing::Test {
protected:
    QWidget parent;
    ui::TrackBar* bar = nullptr;
    void SetUp() override
    {
        parent.resize(500, 40);
        // The bar starts at x 8 of the parent, is 472 px wide and covers the range 0 to 453.
        bar = new ui::TrackBar(&parent, QStringLiteral("TrackBarPos"), QRect(8, 0, 472, 24));
        bar->SetRange(0, 453);
    }
};

TEST_F(TrackBarTest, NotificationAndItsSuppression)
{
    QSignalSpy changed(bar, &ui::TrackBar::Changed);
    bar->SetPosition(100);
    // Setting the same value again emits nothing; Changed fires only on a real change.
    bar->SetPosition(100);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 100);
    bar->SetPositionQuietly(120);
    EXPECT_EQ(bar->Position(), 120);
    {
        // A suppressor silences Changed for as long as it lives. When the nested one ends, the
        // outer one is not undone, so the moves to 130 and 140 both stay silent.
        ui::ChangeSuppressor quiet(bar);
        bar->SetPosition(130);
        {
            ui::ChangeSuppressor nested(bar);
        }
        bar->SetPosition(140);
    }
    EXPECT_EQ(changed.count(), 1);
    // Out-of-range values clamp to the maximum, and the clamped move still counts as a change.
    bar->SetPosition(9999);
    EXPECT_EQ(bar->Position(), 453);
    EXPECT_EQ(changed.count(), 2);
    bar->SetRange(0, 128); // clamps, and that is a change too
    EXPECT_EQ(bar->Position(), 128);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(TrackBarTest, PixelRule)
{
    struct Case {
        int width, max, x, position;
    };
    // The cases follow position = (x - 8) * max / (width - 16), rounded and clamped to the range.
    // For example, x 236 on the 472 px bar gives 228 * 453 / 456 = 226.5, which goes to 226.
    const Case cases[] = {
        { 472, 453, 0, 0 }, { 472, 453, 8, 0 }, { 472, 453, 9, 1 }, { 472, 453, 236, 226 },
        { 472, 453, 463, 452 }, { 472, 453, 464, 453 }, { 472, 453, 471, 453 },
        // Halves go to the even neighbour: span 10, max 5.
        { 26, 5, 9, 0 }, { 26, 5, 11, 2 }, { 26, 5, 13, 2 }, { 26, 5, 15, 4 },
    };
    for (const Case& c : cases) {
        // The width and the range are set again for each case, before the mapping is read.
        bar->resize(c.width, 24);
        bar->SetRange(0, c.max);
        EXPECT_EQ(bar->PositionFromX(c.x), c.position) << c.width << " " << c.x;
    }
    bar->resize(472, 24);
    bar->SetRange(0, 453);
    // The inverse mapping puts the two ends at 8 and 464, the same pixels the forward cases map to
    // 0 and 453.
    EXPECT_EQ(bar->XFromPosition(0), 8);
    EXPECT_EQ(bar->XFromPosition(453), 464);
}

TEST_F(TrackBarTest, MouseIsSeenByTheWindowAndMovesThePosition)
{
    std::vector<QString> order;
    QObject::connect(bar, &ui::TrackBar::MousePressed, [&](Qt::MouseButton b, QPoint p) {
        order.push_back(QStringLiteral("press %1 %2").arg(int(b)).arg(p.x()));
    });
    QObject::connect(bar, &ui::TrackBar::Changed, [&](int v) { order.push_back(QStringLiteral("changed %1").arg(v)); });
    QObject::connect(bar, &ui::TrackBar::MouseReleased, [&](Qt::MouseButton b, QPoint p) {
        order.push_back(QStringLiteral("release %1 %2").arg(int(b)).arg(p.x()));
    });
    // The press at 236 emits MousePressed before Changed(226). The drag to 300 gives 292 * 453 /
    // 456, which rounds to 290. The expected list shows that right-button presses send their
    // signals but do not move the position. The numbers 1 and 2 are the integer values of
    // LeftButton and RightButton.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(236, 12));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 12), QPointF(300, 12), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(300, 12));
    QTest::mousePress(bar, Qt::RightButton, {}, QPoint(50, 12));
    QTest::mouseRelease(bar, Qt::RightButton, {}, QPoint(50, 12));
    const std::vector<QString> want = { "press 1 236", "changed 226", "changed 290", "release 1 300", "press 2 50",
        "release 2 50" };
    EXPECT_EQ(order, want);

    // A disabled bar ignores presses, so the position stays at 290 from the drag.
    bar->setEnabled(false);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_EQ(bar->Position(), 290) << "a disabled bar keeps its position";
}

TEST_F(TrackBarTest, SelectionInTheAccentColour)
{
    bar->SetSelStart(100);
    bar->SetSelEnd(300);
    // The thumb is moved to 0 without notification, away from the sampled positions 50, 200 and
    // 400.
    bar->SetPositionQuietly(0);
    const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int y = 12;
    EXPECT_EQ(QColor(shot.pixel(bar->XFromPosition(200), y)), ui::TrackBar::AccentColor());
    EXPECT_NE(QColor(shot.pixel(bar->XFromPosition(50), y)), ui::TrackBar::AccentColor());
    EXPECT_NE(QColor(shot.pixel(bar->XFromPosition(400), y)), ui::TrackBar::AccentColor());
    // When the end equals the start, the selection is empty and no accent is painted.
    bar->SetSelEnd(100);
    const QImage none = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(QColor(none.pixel(bar->XFromPosition(200), y)), ui::TrackBar::AccentColor());
}

} // namespace
