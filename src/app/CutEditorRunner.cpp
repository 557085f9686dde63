#include "app/CutEditorRunner.h"

#include <QGuiApplication>
#include <QTimer>

namespace app {

void RunCutEditor(const cut::TFrmFastCut::Services& services, const QString& file)
{
    // The editor may be the only window on screen (the launcher hides while
    // it runs): its closing must not end the program on its own.
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    {
        cut::TFrmFastCut editor(services);
        if (!file.isEmpty())
            QTimer::singleShot(0, &editor, [&editor, file] { editor.OpenFile(file); });
        editor.ShowModal();
    }
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
}

} // namespace app
