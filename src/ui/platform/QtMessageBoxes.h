// The desktop's message boxes (platform/MessageBoxes.h).
#pragma once

#include "platform/MessageBoxes.h"

namespace platform {

class QtMessageBoxes : public IMessageBoxes {
public:
    bool Show(QWidget* parent, MessageKind kind, const QString& caption, const QString& text) override;
};

} // namespace platform
