#include "app/JoinEditorRunner.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

namespace app {

void RunJoinEditor(const join::TFrmFastJoin::Services& services, const QStringList& files,
    const std::function<void(const QStringList&)>& notAdded)
{
    // The editor may be the only window on screen (the launcher hides while
    // it runs): its closing must not end the program on its own.
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    {
        join::TFrmFastJoin editor(services);
        QStringList paths;
        for (const QString& file : files)
            paths << QFileInfo(file).absoluteFilePath();
        if (!paths.isEmpty()) {
            QTimer::singleShot(0, &editor, [&editor, paths, notAdded] {
                const QStringList failed = editor.OpenVideoFiles(paths);
                if (!failed.isEmpty() && notAdded)
                    notAdded(failed);
            });
        }
        editor.ShowModal();
    }
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
}

} // namespace app
