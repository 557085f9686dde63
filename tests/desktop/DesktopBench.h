// Support for the desktop tests: the bench (bench.sh: Xvfb, openbox,
// xcompmgr) started once per test process by DesktopMain.cpp, real input
// through xdotool, screenshots of what the compositor shows, and what the X
// server knows of windows (places, stacking, mapping).
//
// Adding a desktop test: put a *Test.cpp into tests/desktop/ and write
// ordinary GoogleTest cases; a QApplication on the bench's display exists.
// ctest runs each case as its own process with its own bench (label
// "desktop"), so a case may stop the compositor or leave windows behind.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace desktop {

class Bench {
public:
    static Bench& Get();

    // Starts the bench and points DISPLAY at it; false with a reason when it
    // cannot. The bench stops with the process at the latest.
    bool Start(QString* error);
    void Stop();
    const QString& Display() const { return display_; }

    bool StopCompositor();
    bool StartCompositor();

private:
    bool script(const QStringList& args, QString* output = nullptr);
    QString dir_;
    QString display_;
};

// Runs xdotool with the arguments; false when it fails.
bool Xdotool(const QStringList& args);
// Moves the pointer to a global point, in the given number of steps from
// where it is, letting the application see each step.
void MovePointer(QPoint to, int steps = 1);
void ClickAt(QPoint global, int button = 1);

// Processes events until pred holds or timeoutMs passes; returns pred().
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000);
// Processes events for ms milliseconds.
void Settle(int ms);

// The screen as the compositor shows it.
QImage Screenshot();

// What the X server knows of a window.
struct XWindow {
    quint32 id = 0;
    QRect geometry;          // in root coordinates
    bool viewable = false;
    bool overrideRedirect = false;
};
XWindow Info(quint32 window);
// The child of the root holding the widget's window (the manager's frame).
quint32 FrameOf(const QWidget* widget);
// The root's children, bottom to top.
QList<quint32> StackingOrder();
// _NET_ACTIVE_WINDOW, or 0.
quint32 ActiveWindow();

} // namespace desktop
