// The output side of a task: the file created exclusively when the task's
// output is set, and the muxer that writes into it while the task runs.
#pragma once

#include "media/FFmpegPtr.h"

#include <QString>

#include <cstdint>
#include <string>

namespace media {

// A file this process created (O_EXCL) and holds open until the task runs.
class CreatedFile {
public:
    CreatedFile() = default;
    ~CreatedFile();
    CreatedFile(const CreatedFile&) = delete;
    CreatedFile& operator=(const CreatedFile&) = delete;
    CreatedFile(CreatedFile&& other) noexcept;
    CreatedFile& operator=(CreatedFile&& other) noexcept;

    // Creates fileName; never replaces an existing file. Empty text on
    // success, else why not (it exists, the folder is missing or read-only).
    std::string Create(const QString& fileName);
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    const QString& FileName() const { return fileName_; }
    // Closes the descriptor; the file stays.
    void Close();
    // Closes and deletes the file when nothing was written to it.
    void RemoveIfEmpty();

private:
    int fd_ = -1;
    QString fileName_;
};

// The muxer chosen from the file's extension (".wmv" asf, ".mpeg" mpeg, ...).
const AVOutputFormat* OutputFormatFor(const QString& fileName);

// A muxer writing into a CreatedFile's descriptor.
class OutputFile {
public:
    ~OutputFile();
    // Empty text on success.
    std::string Open(CreatedFile& file, const AVOutputFormat* format);
    AVFormatContext* Context() const { return context_.get(); }
    AVStream* AddStream();
    std::string WriteHeader();
    // Takes the packet (stream_index and stamps in that stream's time base).
    std::string WritePacket(AVPacket* packet);
    // Flushes interleaving queues and writes the trailer; safe when no header.
    std::string Finish();
    bool HeaderWritten() const { return headerWritten_; }
    int64_t BytesWritten() const;
    int64_t PacketsWritten() const { return packets_; }

private:
    OutputFormatPtr context_;
    AVIOContext* io_ = nullptr;
    bool headerWritten_ = false;
    bool finished_ = false;
    int64_t packets_ = 0;
    QString fileName_;
};

} // namespace media
