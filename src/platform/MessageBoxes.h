// Standard message boxes behind a small interface, so windows and jobs can be
// driven by tests without a modal box: windows take an IMessageBoxes in their
// constructor; the program passes QtMessageBoxes (ui/platform/QtMessageBoxes.h),
// tests a FakeMessageBoxes (tests/doubles/FakeMessageBoxes.h).
//
// Captions follow the run's message texts: information and question boxes
// use MS_Info, error and warning boxes the error caption. Show() takes any
// caption for the rare box that has its own.
#pragma once

#include <QString>

class QWidget;

namespace platform {

enum class MessageKind { Information, Question, Error, Warning };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;

    // Shows one box with the kind's icon (and Yes/No buttons for a question).
    // Returns true when a question is answered Yes; other kinds return true.
    virtual bool Show(QWidget* parent, MessageKind kind, const QString& caption, const QString& text) = 0;

    void Information(QWidget* parent, const QString& text);
    // True for Yes.
    bool Question(QWidget* parent, const QString& text);
    void Error(QWidget* parent, const QString& text);
    void Warning(QWidget* parent, const QString& text);
};

// The caption a kind takes from the message texts in effect. The texts live
// above this layer (core/Messages.h), which installs its reader here when
// they are first used; until then the English captions apply.
QString DefaultCaption(MessageKind kind);
using CaptionSource = QString (*)(MessageKind kind);
void SetCaptionSource(CaptionSource source);

} // namespace platform
