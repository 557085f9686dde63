// The encoding settings dialog, driven offscreen. Most cases drive one window
// directly through its opening and OK steps; the cases about the modal call
// and the shared instance go through EditEncodingSettings with a timer that
// answers the modal dialog.
#include "core/EncodingSettings.h"
#include "core/FormatCatalogue.h"
#include "core/LanguagePack.h"
#include "core/Messages.h"
#include "ui/core/EncodingSettingsEditor.h"
#include "ui/core/TFrmMyEncode.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace core;

namespace {

// Starts from the defaults and lets AdaptToSource fill in the source-dependent fields, so the
// record matches what a source of this width, height and rate would get before the dialog opens.
EncodingSettings SettingsFor(int width, int height, int fps)
{
    EncodingSettings settings = DefaultEncodingSettings();
    AdaptToSource(settings, width, height, fps);
    return settings;
}

// Collects the entries in display order, so a whole list can be compared with one EXPECT_EQ
// against a QStringList.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// What a user's pick does: select the entry and report it as activated.
void Pick(QComboBox* box, const QString& text)
{
    // An ASSERT in a void helper returns only from Pick, so a missing entry fails the test but the
    // caller keeps running with the box unchanged.
    const int index = box->findText(text, Qt::MatchExactly);
    ASSERT_GE(index, 0) << text.toStdString() << " not in " << box->objectName().toStdString();
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt raises only for user interaction;
    // emitting it here lets anything tied to that signal react as if the entry had been chosen by
    // hand.
    emit box->activated(index);
}

// A window as EditEncodingSettings creates it, opened for a record.
struct Dialog {
    // Each Dialog owns a fresh window through unique_ptr, so these cases never share state; only
    // EditWith goes through the shared instance.
    explicit Dialog(const EncodingSettings& settings, int width, int height, int fps)
    {
        window = std::make_unique<TFrmMyEncode>();
        window->SelectInitialFormat(settings.Format);
        window->PrepareOpening(settings, width, height, fps);
    }
    // Takes the record by value, so ApplyTo writes into a copy: the caller's record stays as it
    // was and Ok can be called several times on one window.
    EncodingSettings Ok(EncodingSettings settings) const
    {
        window->ApplyTo(settings);
        return settings;
    }
    std::unique_ptr<TFrmMyEncode> window;
};

// Types into a number box and leaves it, as a user does.
void TypeAndLeave(TFrmMyEncode& window, QLineEdit* box, const QString& text)
{
    // Focus only moves inside a shown, active window; without show and setActiveWindow the box
    // would never lose focus and the leave step below would not happen offscreen.
    window.show();
    QApplication::setActiveWindow(&window);
    box->setFocus();
    // Selecting all first makes the typed text replace the box's content instead of being added to
    // it.
    box->selectAll();
    QTest::keyClicks(box, text);
    window.BtnCancel->setFocus();
}

// Runs EditEncodingSettings; act gets the modal dialog and must close it.
bool EditWith(EncodingSettings& settings, int width, int height, int fps, std::function<void(TFrmMyEncode&)> act)
{
    // EditEncodingSettings blocks in the modal loop, so the work is done from a timer that fires
    // inside that loop every 10 ms until the dialog is the active modal widget.
    bool acted = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [&acted, timer, act] {
        auto* window = qobject_cast<TFrmMyEncode*>(QApplication::activeModalWidget());
        if (!window)
            return;
        // Stopping the timer before act runs keeps act from starting a second time while it
        // processes events itself; deleteLater disposes of the parentless timer once control is
        // back in the loop.
        timer->stop();
        timer->deleteLater();
        // acted and act are captured by reference or copy from this frame, which stays alive
        // because EditEncodingSettings does not return until the dialog closes.
        acted = true;
        act(*window);
        // A dialog left open would keep the modal call from returning and hang the test, so it is
        // rejected here after the failure is recorded.
        if (window->isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            window->reject();
        }
    });
    timer->start();
    const bool result = EditEncodingSettings(settings, width, height, fps);
    // False when the modal call ended before the timer ever saw the dialog, so act never ran.
    EXPECT_TRUE(acted);
    return result;
}

// Destroys the shared dialog after each test so no window state carries into the next, and puts
// back the message texts and language that a test may have changed globally.
class EncodingDialogTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        DestroyEncodingSettingsDialog();
        Messages() = saved_;
        CurrentLanguage() = savedLanguage_;
    }
    // Both are captured when the fixture is constructed, before the test body can change them.
    MessageTexts saved_ = Messages();
    QString savedLanguage_ = CurrentLanguage();
};

} // namespace

TEST_F(EncodingDialogTest, WindowHasNamedControlsAndFixedLists)
{
    TFrmMyEncode window;
    EXPECT_EQ(window.objectName(), "FrmMyEncode");
    EXPECT_EQ(window.windowTitle(), "Encoding settings");
    // Equal minimum and maximum sizes leave the user nothing to resize.
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed size";

    const char* names[] = {"LabelVideo", "LabelAudio", "LabelFormat", "ComboBoxFormat", "LabelEncoder",
                           "ComboBoxEncoder", "LabelVBitR", "ComboBoxVideoBitRate", "LabelKbps1",
                           "LabelFramRate", "ComboBoxFrameRate", "LabelFrameSize", "ComboBoxFrameSize", "EditW",
                           "Labelx", "EditH", "LabelAEncoder", "ComboBoxAudioEncoder", "LabelABitR",
                           "ComboBoxAudioBitRate", "Label1", "LabelAudioSR", "ComboBoxAudioSR", "LabelHz",
                           "LabelAudioChannel", "ComboBoxAudioChannel", "BtnOk", "BtnCancel"};
    // Looked up by object name, so renaming a control fails here even where the typed member still
    // compiles.
    for (const char* name : names)
        EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;
    // No list accepts typed text; every value comes from picking an entry.
    for (QComboBox* box : window.findChildren<QComboBox*>())
        EXPECT_FALSE(box->isEditable()) << box->objectName().toStdString();
    EXPECT_TRUE(window.LabelVideo->font().bold());
    EXPECT_TRUE(window.LabelAudio->font().bold());
    EXPECT_EQ(window.BtnOk->text(), "OK");
    EXPECT_EQ(window.LabelFramRate->text(), "Frame rate");

    EXPECT_EQ(Items(window.ComboBoxFormat), FormatDescriptions());
    EXPECT_EQ(Items(window.ComboBoxFrameSize), FrameSizeList());
    EXPECT_EQ(Items(window.ComboBoxVideoBitRate), VideoBitrateList());
    EXPECT_EQ(Items(window.ComboBoxAudioSR), SampleRateList());
    EXPECT_EQ(Items(window.ComboBoxAudioChannel), QStringList({"Auto", "Mono", "Stereo"}));
    // Both are zero until the window is opened for a record.
    EXPECT_EQ(window.CustomWidth, 0);
    EXPECT_EQ(window.CustomHeight, 0);
}

TEST_F(EncodingDialogTest, TakesTheCurrentLanguageWhenCreated)
{
    // The language and pack are changed before the Dialog is built, since the window takes its
    // texts and font when created.
    CurrentLanguage() = "Chinese";
    LoadMessages(PackPath("Chinese"));
    EncodingSettings settings = SettingsFor(640, 480, 24);
    // 1000x700 is not a list entry, so the size list opens on its first entry, the pack's Custom
    // text, with the boxes enabled.
    settings.FrameSize = "1000x700";
    Dialog dialog(settings, 640, 480, 24);
    TFrmMyEncode& w = *dialog.window;
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("编码设置"));
    EXPECT_EQ(w.BtnOk->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(w.LabelFramRate->text(), QString::fromUtf8("帧率"));
    EXPECT_EQ(w.font().family(), QString::fromUtf8("微软雅黑"));
    EXPECT_EQ(w.LabelVideo->font().family(), QString::fromUtf8("微软雅黑"));
    EXPECT_TRUE(w.LabelVideo->font().bold());
    EXPECT_TRUE(w.LabelAudio->font().bold());

    // The lists carry the pack's Auto and Custom texts, and OK still reads
    // their first entries as Auto and Custom.
    EXPECT_EQ(w.ComboBoxEncoder->itemText(0), QString::fromUtf8("自动"));
    EXPECT_EQ(w.ComboBoxFrameRate->currentText(), QString::fromUtf8("自动"));
    EXPECT_EQ(w.ComboBoxAudioChannel->itemText(0), QString::fromUtf8("自动"));
    EXPECT_EQ(w.ComboBoxFrameSize->currentText(), QString::fromUtf8("自定义"));
    EXPECT_TRUE(w.EditW->isEnabled());
    // With the Chinese first entries, Ok still resolves Auto to the MP4 default H.264 codec and
    // the source's 24 fps, and keeps the custom 1000x700.
    const EncodingSettings after = dialog.Ok(settings);
    EXPECT_EQ(after.VideoCodec, "H.264|libx264");
    EXPECT_EQ(after.FrameRate, "24");
    EXPECT_EQ(after.FrameSize, "1000x700");
}

TEST_F(EncodingDialogTest, OpeningShowsTheRecordAndOkWithoutChangesRecomputesTheBitrate)
{
    EncodingSettings settings = SettingsFor(640, 480, 25);
    settings.FrameSize = "800x600";
    // Opening shows the bitrate list on its first entry because 947 is not listed.
    settings.VideoBitrate = "947"; // automatic for 640x480, not a list entry
    Dialog dialog(settings, 640, 480, 25);
    TFrmMyEncode& w = *dialog.window;

    EXPECT_EQ(w.ComboBoxFormat->currentText(), "MP4 - MP4 Video");
    EXPECT_EQ(w.ComboBoxEncoder->currentText(), "H.264");
    EXPECT_EQ(w.ComboBoxVideoBitRate->currentIndex(), 0) << "947 is not in the list: Auto";
    EXPECT_EQ(w.ComboBoxFrameRate->currentText(), "25");
    EXPECT_EQ(w.ComboBoxFrameSize->currentText(), "800x600");
    EXPECT_FALSE(w.EditW->isEnabled());
    EXPECT_EQ(w.EditW->text(), "800");
    EXPECT_EQ(w.EditH->text(), "600");
    EXPECT_EQ(w.ComboBoxAudioEncoder->currentText(), "MP3");
    EXPECT_EQ(w.ComboBoxAudioBitRate->currentText(), "64");
    EXPECT_EQ(w.ComboBoxAudioSR->currentText(), "44100");
    EXPECT_EQ(w.ComboBoxAudioChannel->currentText(), "Stereo");
    // The custom size comes from the record's 800x600, not from the 640x480 source.
    EXPECT_EQ(w.CustomWidth, 800) << "custom size starts from the record's frame size";
    EXPECT_EQ(w.CustomHeight, 600);

    // Ok replaces the stored automatic 947 with 1479 for the record's 800x600; comparing against a
    // copy with only VideoBitrate changed shows no other field moved.
    const EncodingSettings after = dialog.Ok(settings);
    EXPECT_EQ(after.VideoBitrate, "1479") << "800x600 at the source's 25 fps";
    EncodingSettings expected = settings;
    expected.VideoBitrate = "1479";
    EXPECT_EQ(after, expected);
}

TEST_F(EncodingDialogTest, OkRulesForSourceFrameRateAndChosenValues)
{
    // record adjusts the record before opening, user acts on the opened window, and check inspects
    // what Ok returns.
    struct Case {
        const char* what;
        int fps;
        std::function<void(EncodingSettings&)> record;
        std::function<void(TFrmMyEncode&)> user;
        std::function<void(const EncodingSettings&)> check;
    };
    const Case cases[] = {
        {"24 fps source shows Auto and comes back as 24", 24, [](EncodingSettings&) {},
         [](TFrmMyEncode& w) { EXPECT_EQ(w.ComboBoxFrameRate->currentIndex(), 0); },
         [](const EncodingSettings& s) {
             EXPECT_EQ(s.FrameRate, "24");
             EXPECT_EQ(s.VideoBitrate, "909"); // 640x480x24
         }},
        {"frame rate 10 keeps the bitrate of the source's 25", 25, [](EncodingSettings&) {},
         [](TFrmMyEncode& w) { Pick(w.ComboBoxFrameRate, "10"); },
         [](const EncodingSettings& s) {
             EXPECT_EQ(s.FrameRate, "10");
             // The chosen 10 fps is written but the automatic bitrate stays at the 947 of the 25
             // fps source, so the bitrate follows the source rate, not the chosen one.
             EXPECT_EQ(s.VideoBitrate, "947");
         }},
        {"chosen bitrate, audio values and mono", 25, [](EncodingSettings&) {},
         [](TFrmMyEncode& w) {
             Pick(w.ComboBoxVideoBitRate, "1500");
             Pick(w.ComboBoxAudioBitRate, "128");
             Pick(w.ComboBoxAudioSR, "22050");
             Pick(w.ComboBoxAudioChannel, "Mono");
             Pick(w.ComboBoxFrameSize, "1280x720");
         },
         [](const EncodingSettings& s) {
             EXPECT_EQ(s.VideoBitrate, "1500");
             EXPECT_EQ(s.AudioBitrate, "128");
             EXPECT_EQ(s.SampleRate, "22050");
             // Mono is stored as the channel count 1.
             EXPECT_EQ(s.Channels, "1");
             EXPECT_EQ(s.FrameSize, "1280x720");
             EXPECT_EQ(AudioSummary(s), "MP3 - 128Kbps - 22050Hz - Mono");
         }},
        {"Auto audio values and Auto channels mean 64, 44100, stereo", 25,
         [](EncodingSettings& s) {
             // Values that are not list entries open on Auto, and Auto on OK becomes 64, 44100 and
             // 2 whatever the record held.
             s.AudioBitrate = "7";
             s.SampleRate = "48000";
             s.Channels = "0";
         },
         [](TFrmMyEncode& w) {
             EXPECT_EQ(w.ComboBoxAudioBitRate->currentIndex(), 0);
             EXPECT_EQ(w.ComboBoxAudioSR->currentIndex(), 0);
             EXPECT_EQ(w.ComboBoxAudioChannel->currentIndex(), 0);
         },
         [](const EncodingSettings& s) {
             EXPECT_EQ(s.AudioBitrate, "64");
             EXPECT_EQ(s.SampleRate, "44100");
             EXPECT_EQ(s.Channels, "2");
         }},
        {"a channel value outside the list opens on Auto", 25, [](EncodingSettings& s) { s.Channels = "7"; },
         [](TFrmMyEncode& w) { EXPECT_EQ(w.ComboBoxAudioChannel->currentIndex(), 0); },
         [](const EncodingSettings& s) { EXPECT_EQ(s.Channels, "2"); }},
        {"a source size not in the list opens on Custom and is kept", 25,
         [](EncodingSettings& s) { s.FrameSize = "1920x1080"; },
         [](TFrmMyEncode& w) {
             EXPECT_EQ(w.ComboBoxFrameSize->currentIndex(), 0);
             EXPECT_TRUE(w.EditW->isEnabled());
             EXPECT_EQ(w.EditW->text(), "1920");
             EXPECT_EQ(w.EditH->text(), "1080");
         },
         [](const EncodingSettings& s) {
             EXPECT_EQ(s.FrameSize, "1920x1080");
             EXPECT_EQ(s.VideoBitrate, "3000");
         }},
    };
    // Each case builds its own record and Dialog, so nothing one case picks reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncodingSettings settings = DefaultEncodingSettings();
        AdaptToSource(settings, 640, 480, c.fps);
        c.record(settings);
        Dialog dialog(settings, 640, 480, c.fps);
        c.user(*dialog.window);
        // The record given to Ok is the one the dialog opened with, after record has run.
        c.check(dialog.Ok(settings));
    }
}

TEST_F(EncodingDialogTest, CustomFrameSizeFromTheBoxes)
{
    Dialog dialog(SettingsFor(640, 480, 25), 640, 480, 25);
    TFrmMyEncode& w = *dialog.window;
    Pick(w.ComboBoxFrameSize, "640x360");
    EXPECT_FALSE(w.EditW->isEnabled());
    EXPECT_EQ(w.EditW->text(), "640");
    EXPECT_EQ(w.EditH->text(), "360");
    // Picking a listed size fills the boxes but CustomWidth keeps the 640 taken from the record.
    EXPECT_EQ(w.CustomWidth, 640) << "a listed size does not touch the custom size";

    // Switching to Custom enables both boxes and leaves the listed size in them until something is
    // typed.
    Pick(w.ComboBoxFrameSize, "Custom");
    EXPECT_TRUE(w.EditW->isEnabled());
    EXPECT_TRUE(w.EditH->isEnabled());
    EXPECT_EQ(w.EditW->text(), "640");
    TypeAndLeave(w, w.EditW, "800");
    TypeAndLeave(w, w.EditH, "450");
    EXPECT_EQ(w.CustomWidth, 800);
    EXPECT_EQ(w.CustomHeight, 450);

    // The custom 800x450 gives an automatic bitrate of 1109, and the summary reports the same
    // size, rate and bitrate.
    const EncodingSettings after = dialog.Ok(SettingsFor(640, 480, 25));
    EXPECT_EQ(after.FrameSize, "800x450");
    EXPECT_EQ(after.VideoBitrate, "1109");
    EXPECT_EQ(VideoSummary(after), "H.264 - 800x450 - 25fps - 1109Kbps");
}

TEST_F(EncodingDialogTest, NumberBoxesTakeTheNearerBoundWhenLeft)
{
    Dialog dialog(SettingsFor(640, 480, 25), 640, 480, 25);
    TFrmMyEncode& w = *dialog.window;
    Pick(w.ComboBoxFrameSize, "Custom");
    // The rows run in order on one window, so the last width row and the last height row decide
    // the final 320x500.
    const struct {
        QLineEdit* box;
        const char* typed;
        const char* shown;
        // A pointer to member lets one loop check CustomWidth or CustomHeight depending on the
        // row.
        int TFrmMyEncode::*stored;
    } cases[] = {
        {w.EditW, "2000", "1028", &TFrmMyEncode::CustomWidth},
        {w.EditW, "1024", "1024", &TFrmMyEncode::CustomWidth},
        {w.EditW, "100", "320", &TFrmMyEncode::CustomWidth},
        {w.EditW, "", "320", &TFrmMyEncode::CustomWidth},
        {w.EditH, "900", "720", &TFrmMyEncode::CustomHeight},
        {w.EditH, "7", "240", &TFrmMyEncode::CustomHeight},
        {w.EditH, "-5", "240", &TFrmMyEncode::CustomHeight}, // the minus cannot be typed
        {w.EditH, "1x2", "240", &TFrmMyEncode::CustomHeight},
        {w.EditH, "500", "500", &TFrmMyEncode::CustomHeight},
    };
    for (const auto& c : cases) {
        TypeAndLeave(w, c.box, c.typed);
        // Width rows show a lower bound of 320 for too-small or empty input; height rows show 240
        // for too-small or unparsable input and 720 for too-large input.
        EXPECT_EQ(c.box->text(), c.shown) << c.typed;
        // The stored value is the corrected text, not what was typed.
        EXPECT_EQ(w.*c.stored, QString(c.shown).toInt()) << c.typed;
    }
    EXPECT_EQ(dialog.Ok(SettingsFor(640, 480, 25)).FrameSize, "320x500");
}

TEST_F(EncodingDialogTest, MpegFormatOffersItsCodecsAndDefaultsToMpeg1AndAc3)
{
    EncodingSettings settings = SettingsFor(640, 480, 25);
    Dialog dialog(settings, 640, 480, 25);
    TFrmMyEncode& w = *dialog.window;
    Pick(w.ComboBoxFormat, "MPG - MPEG Movie");
    EXPECT_EQ(Items(w.ComboBoxEncoder), QStringList({"Auto", "MPEG-1 video", "MPEG-2 video"}));
    EXPECT_EQ(Items(w.ComboBoxAudioEncoder), QStringList({"Auto", "AC3"}));
    // MPG does not offer the record's H.264, so both encoder lists fall back to Auto; Ok then
    // resolves Auto to MPEG-1 video and AC3.
    EXPECT_EQ(w.ComboBoxEncoder->currentIndex(), 0) << "H.264 is not offered for MPG";
    EXPECT_EQ(w.ComboBoxAudioEncoder->currentIndex(), 0);
    // The frame rate and audio bitrate survive the rebuild of the codec lists.
    EXPECT_EQ(w.ComboBoxFrameRate->currentText(), "25") << "kept across the rebuild";
    EXPECT_EQ(w.ComboBoxAudioBitRate->currentText(), "64");

    const EncodingSettings after = dialog.Ok(settings);
    EXPECT_EQ(after.Format, "MPG - MPEG Movie");
    EXPECT_EQ(after.Extension, ".mpeg");
    EXPECT_EQ(after.VideoCodec, "MPEG-1 video|mpeg1video");
    EXPECT_EQ(after.AudioCodec, "AC3|ac3");
    // 1463 differs from the MP4 bitrate for the same 640x480 at 25 fps, so the automatic bitrate
    // depends on the codec too.
    EXPECT_EQ(after.VideoBitrate, "1463");
}

TEST_F(EncodingDialogTest, FormatChangeKeepsACodecTheNewFormatOffers)
{
    EncodingSettings settings = SettingsFor(640, 480, 25);
    settings.Format = "AVI - AVI Movie";
    settings.VideoCodec = "XviD|libxvid";
    settings.AudioCodec = "AC3|ac3";
    Dialog dialog(settings, 640, 480, 25);
    TFrmMyEncode& w = *dialog.window;
    EXPECT_EQ(w.ComboBoxEncoder->currentText(), "XviD");
    EXPECT_EQ(w.ComboBoxAudioEncoder->currentText(), "AC3");

    Pick(w.ComboBoxFormat, "MKV - MKV Video");
    EXPECT_EQ(w.ComboBoxEncoder->currentText(), "XviD");
    // MKV still offers XviD, so it stays chosen, while AC3 is dropped to Auto.
    EXPECT_EQ(w.ComboBoxAudioEncoder->currentIndex(), 0) << "MKV offers no AC3";
    // Ok can be called again on the same window because it writes into a copy.
    EXPECT_EQ(dialog.Ok(settings).VideoCodec, "XviD|libxvid");

    Pick(w.ComboBoxFormat, "FLV - Flash Video");
    // FLV offers no XviD, so the encoder falls back to Auto, which Ok resolves to H.264 and MP3
    // for FLV.
    EXPECT_EQ(w.ComboBoxEncoder->currentIndex(), 0);
    EXPECT_EQ(Items(w.ComboBoxEncoder), QStringList({"Auto", "H.264", "Sorenson H.263"}));
    const EncodingSettings after = dialog.Ok(settings);
    EXPECT_EQ(after.VideoCodec, "H.264|libx264");
    EXPECT_EQ(after.AudioCodec, "MP3|libmp3lame");
    EXPECT_EQ(after.Extension, ".flv");
}

TEST_F(EncodingDialogTest, OpeningBuildsTheListsOfTheRecordsFormat)
{
    Dialog dialog(SettingsFor(640, 480, 25), 640, 480, 25);
    TFrmMyEncode& w = *dialog.window;
    EncodingSettings mpeg = SettingsFor(640, 480, 25);
    mpeg.Format = "MPG - MPEG Movie";
    mpeg.VideoCodec = "MPEG-2 video|mpeg2video";
    // Calling PrepareOpening again on an already open window must rebuild the codec lists for the
    // new record's format, not keep the MP4 lists.
    w.PrepareOpening(mpeg, 640, 480, 25);
    EXPECT_EQ(w.ComboBoxFormat->currentText(), "MPG - MPEG Movie");
    EXPECT_EQ(Items(w.ComboBoxEncoder), QStringList({"Auto", "MPEG-1 video", "MPEG-2 video"}));
    EXPECT_EQ(Items(w.ComboBoxAudioEncoder), QStringList({"Auto", "AC3"}));
    EXPECT_EQ(w.ComboBoxEncoder->currentText(), "MPEG-2 video");
    EXPECT_EQ(dialog.Ok(mpeg).VideoCodec, "MPEG-2 video|mpeg2video");
}

// A format picked and then cancelled must not leave its codecs behind: every
// codec the reopened dialog offers is one the record's format can hold.
TEST_F(EncodingDialogTest, AfterCancelEveryOfferedCodecSuitsTheRecordsFormat)
{
    EncodingSettings settings = SettingsFor(640, 480, 25);
    settings.Format = "FLV - Flash Video";
    settings.VideoCodec = "H.264|libx264";
    settings.AudioCodec = "MP3|libmp3lame";
    // The first edit switches to MP4, picks MPEG4 and cancels, leaving those choices in the shared
    // window.
    EditWith(settings, 640, 480, 25, [](TFrmMyEncode& w) {
        Pick(w.ComboBoxFormat, "MP4 - MP4 Video");
        Pick(w.ComboBoxEncoder, "MPEG4");
        QTest::mouseClick(w.BtnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(settings.Format, "FLV - Flash Video");

    EncodingSettings stored = settings;
    EditWith(stored, 640, 480, 25, [&](TFrmMyEncode& w) {
        EXPECT_EQ(w.ComboBoxFormat->currentText(), "FLV - Flash Video");
        EXPECT_EQ(Items(w.ComboBoxEncoder), QStringList({"Auto", "H.264", "Sorenson H.263"}));
        EXPECT_EQ(w.ComboBoxEncoder->currentText(), "H.264");
        // Every entry, Auto included, is selected and applied to a copy; the codec name before the
        // '|' must be one the catalogue lists for FLV.
        const QStringList offered = VideoCodecList(FindFormat(settings.Format)->Name);
        for (int i = 0; i < w.ComboBoxEncoder->count(); ++i) {
            w.ComboBoxEncoder->setCurrentIndex(i);
            EncodingSettings picked = settings;
            w.ApplyTo(picked);
            EXPECT_TRUE(offered.contains(picked.VideoCodec.section('|', 0, 0)))
                << picked.VideoCodec.toStdString();
        }
        // Sorenson H.263 is chosen and confirmed; the stored library part after the '|' is then
        // flv.
        w.ComboBoxEncoder->setCurrentIndex(w.ComboBoxEncoder->findText("Sorenson H.263"));
        QTest::mouseClick(w.BtnOk, Qt::LeftButton);
    });
    EXPECT_EQ(stored.Format, "FLV - Flash Video");
    EXPECT_EQ(stored.VideoCodec.section('|', 1), "flv");
}

TEST_F(EncodingDialogTest, OkThroughTheModalCallUpdatesTheRecord)
{
    EncodingSettings settings = SettingsFor(640, 480, 25);
    const bool ok = EditWith(settings, 640, 480, 25, [](TFrmMyEncode& w) {
        Pick(w.ComboBoxFormat, "AVI - AVI Movie");
        Pick(w.ComboBoxEncoder, "MPEG4");
        QTest::mouseClick(w.BtnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(settings.Format, "AVI - AVI Movie");
    EXPECT_EQ(settings.Extension, ".avi");
    // MPEG4 at 640x480 and 25 fps gets an automatic 1710 Kbps.
    EXPECT_EQ(VideoSummary(settings), "MPEG4 - 640x480 - 25fps - 1710Kbps");
}

TEST_F(EncodingDialogTest, CancelLeavesTheRecordButTheWindowKeepsItsState)
{
    EncodingSettings settings = SettingsFor(640, 480, 25);
    const EncodingSettings before = settings;
    const QString videoBefore = VideoSummary(settings);
    const QString audioBefore = AudioSummary(settings);

    // The QPointer turns null when the window is destroyed, which lets the later check see the
    // destruction.
    QPointer<TFrmMyEncode> first;
    const bool ok = EditWith(settings, 640, 480, 25, [&](TFrmMyEncode& w) {
        first = &w;
        Pick(w.ComboBoxFormat, "WMV - Windows Media Video");
        Pick(w.ComboBoxFrameRate, "30");
        Pick(w.ComboBoxAudioChannel, "Mono");
        Pick(w.ComboBoxFrameSize, "Custom");
        TypeAndLeave(w, w.EditW, "720");
        QTest::mouseClick(w.BtnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(settings, before);
    EXPECT_EQ(VideoSummary(settings), videoBefore);
    EXPECT_EQ(AudioSummary(settings), audioBefore);
    ASSERT_TRUE(first);
    // The window answered in the modal call is the shared instance the seam returns.
    EXPECT_EQ(EncodingSettingsDialog(), first.data());

    // The next opening uses the same window: the record's MP4 is shown with
    // its own lists, and the typed custom width survived.
    EditWith(settings, 640, 480, 25, [&](TFrmMyEncode& w) {
        EXPECT_EQ(&w, first.data());
        EXPECT_EQ(w.ComboBoxFormat->currentText(), "MP4 - MP4 Video");
        EXPECT_EQ(Items(w.ComboBoxEncoder), QStringList({"Auto", "H.264", "MPEG4", "XviD"}));
        // The typed 720 survived the cancel; the height is still 480 because only the width was
        // typed.
        EXPECT_EQ(w.CustomWidth, 720);
        EXPECT_EQ(w.CustomHeight, 480);
        w.reject();
    });
    EXPECT_EQ(settings, before);

    // Destroying the shared instance makes the next EditWith build a new window.
    DestroyEncodingSettingsDialog();
    EXPECT_TRUE(first.isNull()) << "the seam destroys the window";
    EXPECT_EQ(EncodingSettingsDialog(), nullptr);

    // A fresh window starts over from the record.
    EditWith(settings, 640, 480, 25, [&](TFrmMyEncode& w) {
        // The new window takes its custom width from the record's 640 again.
        EXPECT_EQ(w.CustomWidth, 640);
        EXPECT_EQ(Items(w.ComboBoxEncoder), QStringList({"Auto", "H.264", "MPEG4", "XviD"}));
        w.reject();
    });
    // EditWith created a new shared instance, which TearDown destroys.
    EXPECT_NE(EncodingSettingsDialog(), nullptr);
}
