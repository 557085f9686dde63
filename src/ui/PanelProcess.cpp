/*
 * A fixed-size progress panel with a count label, a total bar, output and speed rows, and two
 * buttons, all at fixed pixel positions. It stays hidden until BeginWork centres and shows it. The
 * two buttons are reused: while work runs they carry the pause and cancel captions with Tag 0, and
 * ShowCompletion gives them the open and OK captions with Tag 1, which PauseTag and CancelTag
 * report. The output label moves between a working place beside its title and a finished place at
 * the left margin. BeginWork resets everything ShowCompletion changes, so one panel can serve run
 * after run.
 */
#include "ui/PanelProcess.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace ui {

namespace {

// Working and finished places of the output label.
constexpr int OutPutWorkLeft = 97;
// The working place puts the output label right after its title, which spans 30 to 95, on the same
// row.
constexpr int OutPutWorkTop = 59;
// The finished place lines the text up with the other controls' left margin, a little lower, since
// the titles are hidden.
constexpr int OutPutDoneLeft = 30;
constexpr int OutPutDoneTop = 72;

// Dynamic property on each button whose value tells work (0) from completion (1).
const char* const TagProperty = "Tag";

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(left, top, width, 16);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int left)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Both buttons share one row and one size; only their left edge differs.
    button->setGeometry(left, 88, 80, 24);
    button->setProperty(TagProperty, 0);
    return button;
}

} // namespace

PanelProcess::PanelProcess(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PanelProcess"));
    setFixedSize(PanelWidth, PanelHeight);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    // The accent colour frames the panel; the background is the editors' own.
    setStyleSheet(QStringLiteral("#PanelProcess { background-color: rgb(219,228,237); border: 1px solid rgb(50,152,204); }"));

    m_labelNum = makeLabel(this, "LabelNum", QStringLiteral("1/1"), 30, 12, 340);
    m_progressBarTotal = new QProgressBar(this);
    m_progressBarTotal->setObjectName(QStringLiteral("ProgressBarTotal"));
    m_progressBarTotal->setGeometry(30, 32, 340, 18);
    m_progressBarTotal->setRange(0, 100);
    m_progressBarTotal->setValue(0);
    m_labelOutPutTitle = makeLabel(this, "LabelOutPutTitle", QStringLiteral("Output:"), 30, OutPutWorkTop, 65);
    m_labelOutPut = makeLabel(this, "LabelOutPut", QString(), OutPutWorkLeft, OutPutWorkTop, 273);
    m_labelSpeedTitle = makeLabel(this, "LabelSpeedTitle", QStringLiteral("Speed:"), 30, 75, 65);
    m_labelSpeed = makeLabel(this, "LabelSpeed", QString(), OutPutWorkLeft, 75, 100);
    m_btnTaskPause = makeButton(this, "BtnTaskPause", QStringLiteral("Pause"), 205);
    m_btnTaskCancel = makeButton(this, "BtnTaskCancel", QStringLiteral("Cancel"), 290);

    connect(m_btnTaskPause, &QPushButton::clicked, this, &PanelProcess::TaskPauseClicked);
    connect(m_btnTaskCancel, &QPushButton::clicked, this, &PanelProcess::TaskCancelClicked);
    hide();
}

void PanelProcess::BeginWork(const QString& pauseCaption, const QString& cancelCaption)
{
    m_progressBarTotal->setValue(0);
    // Centred in the parent widget; without a parent it keeps its position.
    if (QWidget* host = parentWidget())
        move((host->width() - width()) / 2, (host->height() - height()) / 2);
    show();
    // Raised so the panel sits above the sibling widgets it covers.
    raise();

    // Both buttons go back to their working state, including buttons ShowCompletion left with Tag
    // 1.
    for (auto [button, caption] : { std::pair { m_btnTaskPause, pauseCaption }, std::pair { m_btnTaskCancel, cancelCaption } }) {
        button->setVisible(true);
        button->setEnabled(true);
        button->setText(caption);
        button->setProperty(TagProperty, 0);
    }

    m_labelOutPut->move(OutPutWorkLeft, OutPutWorkTop);
    // Leaves a 30-pixel right margin to match the controls' 30-pixel left edge.
    m_labelOutPut->resize(width() - OutPutWorkLeft - 30, m_labelOutPut->height());
    m_labelOutPut->clear();
    m_labelOutPut->setVisible(true);
    m_labelOutPutTitle->setVisible(true);
    m_labelSpeedTitle->setVisible(true);
    m_labelSpeed->setVisible(true);
    // The speed text from a previous run is cleared along with the output name.
    m_labelSpeed->clear();
}

void PanelProcess::ShowProgress(int totalPercent, const QString& counter, const QString& outputName,
    const QString& speed)
{
    // The bar's range is 0 to 100; QProgressBar ignores values outside its range.
    m_progressBarTotal->setValue(totalPercent);
    m_labelNum->setText(counter);
    m_labelOutPut->setText(outputName);
    m_labelSpeed->setText(speed);
}

void PanelProcess::SetPauseCaption(const QString& caption)
{
    m_btnTaskPause->setText(caption);
}

void PanelProcess::ShowCompletion(const QString& text, const QString& openCaption, const QString& okCaption)
{
    // The bar is forced full whatever the last reported percentage was.
    m_progressBarTotal->setValue(100);
    m_labelOutPutTitle->setVisible(false);
    m_labelSpeedTitle->setVisible(false);
    m_labelSpeed->setVisible(false);
    m_labelOutPut->setVisible(true);
    m_labelOutPut->move(OutPutDoneLeft, OutPutDoneTop);
    // In the finished place the label spans the panel between two 30-pixel margins.
    m_labelOutPut->resize(width() - 2 * OutPutDoneLeft, m_labelOutPut->height());
    m_labelOutPut->setText(text);

    m_btnTaskPause->setText(openCaption);
    m_btnTaskPause->setEnabled(true);
    // Tag 1 tells the click handlers that the buttons now mean open and OK rather than pause and
    // cancel.
    m_btnTaskPause->setProperty(TagProperty, 1);
    m_btnTaskCancel->setText(okCaption);
    m_btnTaskCancel->setEnabled(true);
    m_btnTaskCancel->setProperty(TagProperty, 1);
}

void PanelProcess::HidePanel()
{
    hide();
}

bool PanelProcess::PanelVisible() const
{
    // Not isVisible(): the panel counts as open even while its window is hidden.
    return !isHidden();
}

int PanelProcess::PauseTag() const
{
    // 0 from construction and after BeginWork, 1 after ShowCompletion.
    return m_btnTaskPause->property(TagProperty).toInt();
}

int PanelProcess::CancelTag() const
{
    return m_btnTaskCancel->property(TagProperty).toInt();
}

} // namespace ui
