#include "platform/MessageBoxes.h"

#include "core/Messages.h"

#include <QMessageBox>

namespace platform {

QString DefaultCaption(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
    case MessageKind::Question:
        return core::Messages().MS_Info;
    case MessageKind::Error:
    case MessageKind::Warning:
        break;
    }
    return core::ErrorCaption();
}

void IMessageBoxes::Information(QWidget* parent, const QString& text)
{
    Show(parent, MessageKind::Information, DefaultCaption(MessageKind::Information), text);
}

bool IMessageBoxes::Question(QWidget* parent, const QString& text)
{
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

bool QtMessageBoxes::Show(QWidget* parent, MessageKind kind, const QString& caption, const QString& text)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
    case MessageKind::Information:
        break;
    case MessageKind::Question:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MessageKind::Error:
        icon = QMessageBox::Critical;
        break;
    case MessageKind::Warning:
        icon = QMessageBox::Warning;
        break;
    }
    QMessageBox box(icon, caption, text, buttons, parent);
    if (kind == MessageKind::Question)
        box.setDefaultButton(QMessageBox::Yes);
    const int answer = box.exec();
    return kind != MessageKind::Question || answer == QMessageBox::Yes;
}

} // namespace platform
