#include "media/TFFEncoder.h"

// Placeholder so the public API links while the engine is being written.
namespace media {

class EncoderEngine {};

TFFEncoder::TFFEncoder(QObject* parent) : QObject(parent) {}
TFFEncoder::~TFFEncoder() = default;
bool TFFEncoder::LibrariesLoaded() const { return true; }
bool TFFEncoder::LoadLibraries(const QString&) { return true; }
int TFFEncoder::AddTask(const QString&, const TInputOptions&) { return -1; }
int TFFEncoder::SetOutput(int, const QString&, const TOutputOptions&) { return -1; }
void TFFEncoder::RemoveTask(int) {}
void TFFEncoder::ClearTasks() {}
int TFFEncoder::TaskCount() const { return 0; }
TInputOptions TFFEncoder::GetInputOptions(int) const { return {}; }
TOutputOptions TFFEncoder::GetOutputOptions(int, int) const { return {}; }
void TFFEncoder::StartTask(int) { throw EncoderError("not available yet"); }
void TFFEncoder::Pause() {}
void TFFEncoder::Resume() {}
bool TFFEncoder::Paused() const { return false; }
bool TFFEncoder::Running() const { return false; }
void TFFEncoder::Stop(bool) {}
QString TFFEncoder::LastErrorMessage() const { return QStringLiteral("not available yet"); }
QThread::Priority TFFEncoder::ThreadPriority() const { return QThread::NormalPriority; }
void TFFEncoder::SetThreadPriority(QThread::Priority) {}
int TFFEncoder::ProgressInterval() const { return 500; }
void TFFEncoder::SetProgressInterval(int) {}
TFFDecoder& TFFEncoder::Decoder() { return *decoder_; }

} // namespace media
