/*
 * Maps each message kind to a QMessageBox icon and button set and shows the box modally. Only a
 * question can return false.
 */
#include "ui/platform/QtMessageBoxes.h"

#include <QMessageBox>

namespace platform {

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
    // Yes is the default button, so Enter confirms a question.
    if (kind == MessageKind::Question)
        box.setDefaultButton(QMessageBox::Yes);
    const int answer = box.exec();
    // Every kind other than a question returns true once closed; a question returns true only for
    // Yes.
    return kind != MessageKind::Question || answer == QMessageBox::Yes;
}

} // namespace platform
