// The message boxes the cut model and job show, in one place: information and
// question boxes carry the MS_Info caption, errors and warnings ErrorCaption.
#pragma once

#include "platform/MessageBoxes.h"

namespace cut::boxes {

inline void Info(platform::IMessageBoxes& boxes, QWidget* parent, const QString& text)
{
    boxes.Information(parent, text);
}

// True only when the user answered Yes.
inline bool AskYesNo(platform::IMessageBoxes& boxes, QWidget* parent, const QString& text)
{
    return boxes.Question(parent, text);
}

inline void Warning(platform::IMessageBoxes& boxes, QWidget* parent, const QString& text)
{
    boxes.Warning(parent, text);
}

// An error box without a caption of its own: the system's default one.
inline void ErrorDefaultCaption(platform::IMessageBoxes& boxes, QWidget* parent, const QString& text)
{
    boxes.Show(parent, platform::MessageKind::Error, QString(), text);
}

} // namespace cut::boxes
