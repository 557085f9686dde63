/*
 * Maps each message kind to its caption and sends the four shortcut calls through the one virtual
 * Show, so a subclass only has to implement Show. Once SetCaptionSource installs a caption source,
 * it replaces the built-in English captions. The source is kept in an atomic so that storing it
 * and reading it are each one indivisible operation.
 */
#include "platform/MessageBoxes.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<CaptionSource> captionSource{nullptr};

} // namespace

void SetCaptionSource(CaptionSource source)
{
    captionSource = source;
}

QString DefaultCaption(MessageKind kind)
{
    // The pointer is loaded once into a local, so the null check and the call use the same value
    // even if another store happens in between.
    if (const CaptionSource source = captionSource)
        return source(kind);
    // Information and Question get "Information"; Error and Warning leave the switch and get
    // "Error" below.
    switch (kind) {
    case MessageKind::Information:
    case MessageKind::Question:
        return QStringLiteral("Information");
    case MessageKind::Error:
    case MessageKind::Warning:
        break;
    }
    return QStringLiteral("Error");
}

void IMessageBoxes::Information(QWidget* parent, const QString& text)
{
    Show(parent, MessageKind::Information, DefaultCaption(MessageKind::Information), text);
}

bool IMessageBoxes::Question(QWidget* parent, const QString& text)
{
    // Passes Show's answer through: true only when a question is answered Yes.
    return Show(parent, MessageKind::Question, DefaultCaption(MessageKind::Question), text);
}

void IMessageBoxes::Error(QWidget* parent, const QString& text)
{
    Show(parent, MessageKind::Error, DefaultCaption(MessageKind::Error), text);
}

void IMessageBoxes::Warning(QWidget* parent, const QString& text)
{
    Show(parent, MessageKind::Warning, DefaultCaption(MessageKind::Warning), text);
}

} // namespace platform
