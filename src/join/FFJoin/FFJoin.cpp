/*
 * Joins several media files by opening one decoder per input and setting each decoder up to
 * deliver frames and samples in a common shape. AddFile opens and names the inputs, and Prepare
 * chooses the target size, pixel format and audio layout, then gives each input its video filter
 * and audio conversion. BuildVideoFilter produces that filter as an FFmpeg scale, pad and format
 * chain. The joiner shares a reader link under LinkMutex, and Reset and the destructor wait for
 * that link to go idle before the inputs go away.
 */
#include "join/FFJoin/FFJoin.h"

#include "join/FFJoin/FFJoinReader.h"
#include "media/TFFDecoder.h"
#include "media/TFFDecoderJoin.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <exception>

namespace join {

namespace {

const char* const kLocked = "FFJoiner is locked.";
const char* const kEmpty = "FFJoiner is empty.";

bool colorValid(const QString& color)
{
    uint8_t rgba[4];
    // With a length of -1 the text is read up to its terminating zero; only the result's sign is
    // used, and the parsed colour is discarded.
    return av_parse_color(rgba, color.toUtf8().constData(), -1, nullptr) >= 0;
}

// Nearest integer (halves to even), then down to an even number.
int even(long double x)
{
    // Example: 853.33 rounds to 853, which becomes 852.
    const long long r = std::llrint(x);
    return int(r / 2 * 2);
}

QString pixName(int format)
{
    const char* name = av_get_pix_fmt_name(AVPixelFormat(format));
    return name ? QString::fromUtf8(name) : QStringLiteral("none");
}

} // namespace

// Example: a 640x480 input with keepAspect and a 1920x1080 target has m < u. The pad width is
// 1.777.. * 480 = 853.33, giving 852, and x = 106.67, giving 106, so the result is
// pad=width=852:height=480:x=106:y=0 followed by scale=1920:1080. The same size and format give an
// empty string.
QString BuildVideoFilter(int wi, int hi, int pi, int W, int H, int po, bool keepAspect, const QString& padColor)
{
    QString f;
    if (wi != W || hi != H) {
        const QString color = colorValid(padColor) ? padColor : QStringLiteral("violet");
        const long double u = (long double)W / H;
        const long double m = (long double)wi / hi;
        const QString pad = QStringLiteral("pad=width=%1:height=%2:x=%3:y=%4:color=%5,");
        const QString scale = QStringLiteral("scale=width=%1:height=%2,");
        if (!keepAspect) {
            f += scale.arg(W).arg(H);
        } else if (W >= wi && H >= hi) {
            if (m < u) {
                const long double pw = u * hi;
                f += pad.arg(even(pw)).arg(hi).arg(even((pw - wi) / 2)).arg(0).arg(color);
            } else if (m > u) {
                const long double ph = (long double)H / W * wi;
                f += pad.arg(wi).arg(even(ph)).arg(0).arg(even((ph - hi) / 2)).arg(color);
            }
            if (W > wi && H > hi)
                f += scale.arg(W).arg(H);
        } else {
            // Otherwise the frame is scaled to fit inside the target, then padded. For 1920x1080
            // into 1280x1024 that is scale=1280:720 and then a pad at y=152.
            if (m < u) {
                const long double sw = (long double)H / hi * wi;
                f += scale.arg(even(sw)).arg(H);
                f += pad.arg(W).arg(H).arg(even((W - sw) / 2)).arg(0).arg(color);
            } else if (m > u) {
                const long double sh = (long double)W / wi * hi;
                f += scale.arg(W).arg(even(sh));
                f += pad.arg(W).arg(H).arg(0).arg(even((H - sh) / 2)).arg(color);
            } else {
                f += scale.arg(W).arg(H);
            }
        }
    }
    if (pi != po)
        f += QStringLiteral("format=pix_fmts=%1,").arg(pixName(po));
    // Each piece ends in a comma, so only the last one is chopped.
    if (f.endsWith(QLatin1Char(',')))
        f.chop(1);
    return f;
}

// Log lines name the joiner as their sender.
struct JoinerLogContext {
    // av_log reads an AVClass pointer from the first member of its context, so this field has to
    // stay first.
    const AVClass* avClass;
    QByteArray name;
};

namespace {

const char* joinerItemName(void* ctx)
{
    return static_cast<JoinerLogContext*>(ctx)->name.constData();
}

AVClass makeClass()
{
    AVClass c{};
    c.class_name = "FFJoiner";
    c.item_name = joinerItemName;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
}

const AVClass kJoinerClass = makeClass();

} // namespace

TCustomJoiner::TCustomJoiner(QObject* owner)
    : QObject(owner), log_(std::make_unique<JoinerLogContext>(JoinerLogContext{&kJoinerClass, "FFJoiner"}))
{
    {
        std::lock_guard lock(LinkMutex());
        // The registration and its identity are made under the same mutex that guards the reader
        // links.
        identity_ = RegisterJoinerLocked(this);
    }
    Reset();
}

TCustomJoiner::~TCustomJoiner()
{
    {
        std::unique_lock lock(LinkMutex());
        UnregisterJoinerLocked(identity_);
        // The link's joiner pointer is cleared and a reset is requested, then the destructor waits
        // until the reader is no longer busy, so the reader cannot reach this object once it is
        // destroyed.
        if (std::shared_ptr<ReaderLink> link = reader_) {
            link->joiner = nullptr;
            link->reset = true;
            LinkIdle().wait(lock, [&] { return !link->busy; });
            reader_.reset();
        }
    }
    Reset();
}

void TCustomJoiner::Reset()
{
    {
        std::unique_lock lock(LinkMutex());
        // The reader must be idle before the inputs below are cleared.
        if (std::shared_ptr<ReaderLink> link = reader_) {
            link->reset = true;
            LinkIdle().wait(lock, [&] { return !link->busy; });
            reader_.reset();
        }
    }
    currentInput_ = -1;
    locked_ = 0;
    inputs_.clear();
    desireVideoWidth_ = 0;
    desireVideoHeight_ = 0;
    desireAudioChannels_ = 0;
    desireAudioSampleRate_ = 0;
    pixelFormat_ = -1;
    sampleFormat_ = AV_SAMPLE_FMT_S16;
}

// Returns the new input's index (its position in inputs_), or -1 with the reason in LastError.
// Each decoder is named after objectName plus "_" and that index.
int TCustomJoiner::AddFile(const QString& fileName, const QString& formatName)
{
    if (Locked()) {
        setLastError(QString::fromLatin1(kLocked));
        return -1;
    }
    try {
        auto decoder = std::make_unique<media::TFFDecoder>();
        media::JoinDecoder& ops = media::JoinOperations(*decoder);
        if (!ops.OpenFile(fileName, formatName)) {
            setLastError(ops.LastMessage());
            return -1;
        }
        const int index = int(inputs_.size());
        ops.SetName(objectName() + QLatin1Char('_') + QString::number(index));
        inputs_.push_back(std::move(decoder));
        return index;
    } catch (const std::exception& e) {
        setLastError(QString::fromUtf8(e.what()));
    } catch (...) {
        setLastError(QStringLiteral("Unknown error while adding %1").arg(fileName));
    }
    return -1;
}

QString TCustomJoiner::LastError() const
{
    // errorMutex_ guards lastError_ for every read and write.
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void TCustomJoiner::setLastError(const QString& text)
{
    std::lock_guard lock(errorMutex_);
    lastError_ = text;
}
QString TCustomJoiner::Identity() const { return QString::number(identity_); }
int TCustomJoiner::InputCount() const { return int(inputs_.size()); }
int TCustomJoiner::CurrentInput() const { return currentInput_; }

const media::JoinDecoder* TCustomJoiner::Input(int index) const
{
    // Out-of-range indexes give null, whereas input() does no check.
    return index >= 0 && index < int(inputs_.size()) ? &input(index) : nullptr;
}

media::JoinDecoder& TCustomJoiner::input(int index) const { return media::JoinOperations(*inputs_[index]); }

void TCustomJoiner::checkUnlocked() const
{
    if (Locked())
        throw EFFJoinerError(kLocked);
}

void TCustomJoiner::SetDesireAudioChannels(int value)
{
    // While locked, every desire setter throws EFFJoinerError, whereas AddFile and Prepare return
    // a failure instead.
    checkUnlocked();
    desireAudioChannels_ = value;
}

void TCustomJoiner::SetDesireAudioSampleRate(int value)
{
    checkUnlocked();
    desireAudioSampleRate_ = value;
}

void TCustomJoiner::SetDesireVideoWidth(int value)
{
    checkUnlocked();
    desireVideoWidth_ = value;
}

void TCustomJoiner::SetDesireVideoHeight(int value)
{
    checkUnlocked();
    desireVideoHeight_ = value;
}

void TCustomJoiner::SetDisableAudio(bool value)
{
    checkUnlocked();
    disableAudio_ = value;
}

void TCustomJoiner::SetDisableVideo(bool value)
{
    checkUnlocked();
    disableVideo_ = value;
}

void TCustomJoiner::SetPadColor(const QString& value)
{
    // An empty value falls back to violet, and an unparseable value throws and keeps the old
    // colour.
    if (value.isEmpty()) {
        padColor_ = QStringLiteral("violet");
        return;
    }
    if (!colorValid(value))
        throw EFFJoinerError(QStringLiteral("Invalid 0xRRGGBB[AA] color string: '%1'").arg(value).toStdString());
    padColor_ = value;
}

void TCustomJoiner::logMessage(int level, const QString& text) const
{
    // The name is refreshed on each call, so a renamed object shows under its new name.
    log_->name = objectName().isEmpty() ? QByteArray("FFJoiner") : objectName().toUtf8();
    av_log(log_.get(), level, "%s\n", text.toUtf8().constData());
}

bool TCustomJoiner::Prepare()
{
    if (Locked()) {
        setLastError(QString::fromLatin1(kLocked));
        return false;
    }
    if (inputs_.empty()) {
        setLastError(QString::fromLatin1(kEmpty));
        return false;
    }
    // First pass: each target value left at 0 or below (or a pixel format below 0) is taken from
    // the first input that has that kind of stream.
    for (int i = 0; i < int(inputs_.size()); ++i) {
        media::JoinDecoder* in = &input(i);
        if (in->VideoStreamCount() > 0) {
            const media::JoinVideoInfo v = in->VideoStreamInfo();
            if (desireVideoWidth_ <= 0)
                desireVideoWidth_ = v.Width;
            if (desireVideoHeight_ <= 0)
                desireVideoHeight_ = v.Height;
            if (pixelFormat_ < 0)
                pixelFormat_ = v.PixelFormat;
        }
        if (in->AudioStreamCount() > 0) {
            const media::JoinAudioInfo a = in->AudioStreamInfo();
            if (desireAudioChannels_ <= 0)
                desireAudioChannels_ = a.Channels;
            if (desireAudioSampleRate_ <= 0)
                desireAudioSampleRate_ = a.SampleRate;
        }
    }
    // Second pass: each input with video, while video is enabled, gets the filter from its own
    // frame to the common target; audio inputs get the common channel count, rate and sample
    // format.
    for (int i = 0; i < int(inputs_.size()); ++i) {
        media::JoinDecoder* in = &input(i);
        in->SetDecodeKinds(!disableVideo_, !disableAudio_);
        if (in->VideoStreamCount() > 0 && !disableVideo_) {
            const media::JoinVideoInfo v = in->VideoStreamInfo();
            const QString filter = BuildVideoFilter(v.Width, v.Height, v.PixelFormat, desireVideoWidth_,
                                                    desireVideoHeight_, pixelFormat_, keepAspect_, padColor_);
            in->SetVideoFilter(filter);
            if (!filter.isEmpty()) {
                const QString file = in->FileStreamInfo().FileName;
                logMessage(AV_LOG_INFO, QStringLiteral("%1 will change frame from %2x%3@%4 to %5x%6@%7")
                                            .arg(file).arg(v.Width).arg(v.Height).arg(pixName(v.PixelFormat))
                                            .arg(desireVideoWidth_).arg(desireVideoHeight_).arg(pixName(pixelFormat_)));
                logMessage(AV_LOG_VERBOSE, QStringLiteral("%1 will apply video filter: %2").arg(file, filter));
            }
        }
        if (in->AudioStreamCount() > 0) {
            in->SetOutputAudioChannels(desireAudioChannels_);
            in->SetOutputAudioSampleRate(desireAudioSampleRate_);
            in->SetOutputAudioSampleFormat(sampleFormat_);
        }
    }
    return true;
}

} // namespace join
