// The message boxes the cut model and job show, in one place: information and
// question boxes carry the MS_Info caption, errors and warnings ErrorCaption.
#pragma once

#include "core/Messages.h"
#include "platform/MessageBoxes.h"

namespace cut::boxes {

inline void Info(platform::IMessageBoxes& boxes, const QString& text)
{
    boxes.Information(core::Messages().MS_Info, text);
}

// True only when the user answered Yes.
inline bool AskYesNo(platform::IMessageBoxes& boxes, const QString& text)
{
    return boxes.Question(core::Messages().MS_Info, text);
}

inline void Warning(platform::IMessageBoxes& boxes, const QString& text)
{
    boxes.Warning(core::ErrorCaption(), text);
}

// An error box without a caption of its own: the system's default one.
inline void ErrorDefaultCaption(platform::IMessageBoxes& boxes, const QString& text)
{
    boxes.Error(QString(), text);
}

} // namespace cut::boxes
