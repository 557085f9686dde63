/*
 * CreatedFile makes a new file with open(O_EXCL) and keeps its descriptor. OutputFile builds a
 * muxer whose custom AVIO writes and seeks go straight to that descriptor, without owning it. The
 * expected order is Create, Open, AddStream, WriteHeader, WritePacket repeatedly, then Finish. The
 * CreatedFile must stay open for as long as the muxer writes.
 */
#include "media/OutputFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

CreatedFile::~CreatedFile() { Close(); }

// The moved-from object is left at -1, so only one object ever closes the descriptor.
CreatedFile::CreatedFile(CreatedFile&& other) noexcept
    : fd_(other.fd_), fileName_(std::move(other.fileName_))
{
    other.fd_ = -1;
}

CreatedFile& CreatedFile::operator=(CreatedFile&& other) noexcept
{
    // Without this guard, Close would shut the descriptor about to be kept.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        fileName_ = std::move(other.fileName_);
        other.fd_ = -1;
    }
    return *this;
}

std::string CreatedFile::Create(const QString& fileName)
{
    Close();
    const QByteArray path = QFile::encodeName(fileName);
    // O_CREAT with O_EXCL fails with EEXIST instead of truncating an existing file. The 0666 mode
    // is reduced by the umask.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // errno is saved before the string building below can change it.
        const int err = errno;
        if (err == EEXIST)
            return "the file already exists";
        if (err == ENOENT)
            return "the folder \"" + QFileInfo(fileName).absolutePath().toStdString() + "\" does not exist";
        return std::strerror(err);
    }
    fd_ = fd;
    fileName_ = fileName;
    return {};
}

void CreatedFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting fd_ makes a second Close or the destructor a no-op.
    fd_ = -1;
}

void CreatedFile::RemoveIfEmpty()
{
    Close();
    // fileName_ survives Close, so this check still works after the descriptor is gone.
    if (!fileName_.isEmpty() && QFileInfo(fileName_).size() == 0)
        QFile::remove(fileName_);
}

const AVOutputFormat* OutputFormatFor(const QString& fileName)
{
    // Only the last path component is passed, so dots in folder names cannot sway the extension
    // match. The result is null when no muxer matches.
    const QByteArray name = QFile::encodeName(QFileInfo(fileName).fileName());
    return av_guess_format(nullptr, name.constData(), nullptr);
}

namespace {

constexpr int kIoBufferSize = 256 * 1024;

int writeFd(void* opaque, uint8_t* buf, int size)
{
    // The descriptor travels through the opaque pointer as an integer, not an address.
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(opaque));
    int done = 0;
    // write may take fewer bytes than asked, so the loop goes on until all are written. EINTR is
    // retried.
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
    }
    return size;
}

int64_t seekFd(void* opaque, int64_t offset, int whence)
{
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(opaque));
    // AVSEEK_SIZE asks for the file's size, which fstat gives.
    if (whence & AVSEEK_SIZE) {
        struct stat st{};
        return fstat(fd, &st) < 0 ? AVERROR(errno) : st.st_size;
    }
    // AVSEEK_FORCE is a libavformat flag that lseek does not know, so it is stripped.
    const off_t r = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : r;
}

} // namespace

OutputFile::~OutputFile()
{
    if (context_)
        context_->pb = nullptr;  // our own I/O: the context's deleter must not close it
    context_.reset();
    if (io_) {
        // avio_context_free does not free the buffer, and AVIO may have replaced it, so it is
        // freed through io_->buffer.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

std::string OutputFile::Open(CreatedFile& file, const AVOutputFormat* format)
{
    fileName_ = file.FileName();
    AVFormatContext* ctx = nullptr;
    const QByteArray path = file.FileName().toUtf8();
    // The path only names the context. With format null, the muxer is guessed from this name.
    int ret = avformat_alloc_output_context2(&ctx, format, nullptr, path.constData());
    if (ret < 0 || !ctx)
        return "cannot set up the " + std::string(format ? format->name : "?") + " muxer: " + errorText(ret);
    context_.reset(ctx);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return errorText(AVERROR(ENOMEM));
    io_ = avio_alloc_context(buffer, kIoBufferSize, 1,
                             reinterpret_cast<void*>(static_cast<intptr_t>(file.Descriptor())),
                             nullptr, writeFd, seekFd);
    if (!io_) {
        av_free(buffer);
        return errorText(AVERROR(ENOMEM));
    }
    ctx->pb = io_;
    // This flag tells libavformat that the caller owns pb, so libavformat will not close it.
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Left at its default, the muxer flushes our buffer after every packet
    // (a write call per packet); a file wants the buffer written when full.
    ctx->flush_packets = 0;
    return {};
}

AVStream* OutputFile::AddStream() { return avformat_new_stream(context_.get(), nullptr); }

std::string OutputFile::WriteHeader()
{
    const int ret = avformat_write_header(context_.get(), nullptr);
    if (ret < 0)
        return "cannot write the " + std::string(context_->oformat->name) + " header: " + errorText(ret);
    headerWritten_ = true;
    return {};
}

std::string OutputFile::WritePacket(AVPacket* packet)
{
    const int ret = av_interleaved_write_frame(context_.get(), packet);
    if (ret < 0)
        return "writing failed: " + errorText(ret);
    // A write error in writeFd can surface only in io_->error, when a full buffer is flushed, so
    // it is checked after each packet.
    if (io_ && io_->error < 0)
        return "writing failed: " + errorText(io_->error);
    ++packets_;
    return {};
}

std::string OutputFile::Finish()
{
    // Returns empty without a header, and on any call after the first.
    if (!headerWritten_ || finished_)
        return {};
    finished_ = true;
    int ret = av_write_trailer(context_.get());
    // The flush pushes the last buffered bytes to the descriptor before io_->error is read.
    avio_flush(io_);
    if (ret >= 0 && io_->error < 0)
        ret = io_->error;
    if (ret < 0)
        return "cannot finish the file: " + errorText(ret);
    return {};
}

// avio_tell counts bytes handed to AVIO, including some still buffered. It returns 0 before Open.
int64_t OutputFile::BytesWritten() const { return io_ ? avio_tell(io_) : 0; }

} // namespace media
