/*
 * Runs the desktop bench through a bash script (start, stop, compositor off and on), gives input
 * with xdotool child processes, grabs the screen, and queries the X server over the xcb connection
 * Qt already holds. Start reads the bench's DISPLAY from the script's output and exports it, so it
 * must run before the QApplication is built. The xcb helpers need that application on the X11
 * platform. Every helper that waits keeps processing Qt events, so the windows under test stay
 * responsive while a child process or a deadline runs.
 */
#include "DesktopBench.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace desktop {

namespace {

// Returns null when the application is not running on Qt's X11 platform; the callers pass the
// result straight to xcb.
xcb_connection_t* connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow()
{
    // Takes the root window of the first screen listed in the connection setup.
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// xcb replies are malloc'd, so Reply frees them with std::free; a null reply gives an empty
// pointer and nothing is freed.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* r) { return Reply<T>(r, &std::free); }

} // namespace

Bench& Bench::Get()
{
    // Function-local static: one bench per process, made on first use.
    static Bench bench;
    return bench;
}

bool Bench::script(const QStringList& args, QString* output)
{
    QProcess p;
    // The script path is fixed at build time; the command and its arguments follow it.
    p.start(QStringLiteral("bash"), QStringList{ QStringLiteral(SNIPWELL_BENCH_SCRIPT) } + args);
    // Allows 60 s; on timeout the script is killed and output is left untouched.
    if (!p.waitForFinished(60000)) {
        p.kill();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool Bench::Start(QString* error)
{
    // Static, so the folder lives until the process ends and a second Start reuses it.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/snipwell-desktop-XXXXXX"));
    dir_ = dir.path() + QStringLiteral("/bench");
    QString out;
    if (!script({ QStringLiteral("start"), dir_, QStringLiteral("--owner"), QString::number(QCoreApplication::applicationPid()) },
            &out)) {
        *error = out.trimmed();
        return false;
    }
    // The last "DISPLAY=" line wins; "DISPLAY=:99" gives ":99", because mid(8) skips the eight
    // characters of the key.
    for (const QString& line : out.split('\n'))
        if (line.startsWith(QLatin1String("DISPLAY=")))
            display_ = line.mid(8).trimmed();
    if (display_.isEmpty()) {
        *error = QStringLiteral("bench.sh printed no display");
        return false;
    }
    // Set before the QApplication and any xdotool or program child starts, so all of them use the
    // bench display.
    qputenv("DISPLAY", display_.toLocal8Bit());
    return true;
}

void Bench::Stop()
{
    // Runs the script only after a successful Start, so a repeated Stop is harmless.
    if (!display_.isEmpty())
        script({ QStringLiteral("stop"), dir_ });
    display_.clear();
}

bool Bench::StopCompositor()
{
    return script({ QStringLiteral("compositor-off"), dir_ });
}

bool Bench::StartCompositor()
{
    return script({ QStringLiteral("compositor-on"), dir_ });
}

bool Xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    // Keep the application's events flowing while xdotool works. A click may
    // start a modal window whose own loop sees xdotool finish; waiting on a
    // process that has already finished would only time out.
    QElapsedTimer t;
    t.start();
    // Waits 10 ms at a time with events processed between, giving up after 20 s in all.
    while (p.state() != QProcess::NotRunning && !p.waitForFinished(10)) {
        QCoreApplication::processEvents();
        if (t.elapsed() > 20000) {
            p.kill();
            return false;
        }
    }
    return p.exitCode() == 0;
}

void MovePointer(QPoint to, int steps)
{
    // With one step there is no location query: the single step lands on the target. A step count
    // of zero moves nothing.
    QPoint from = to;
    if (steps > 1) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), { QStringLiteral("getmouselocation"), QStringLiteral("--shell") });
        p.waitForFinished(5000);
        int x = to.x(), y = to.y();
        // Reads the "X=" and "Y=" lines of xdotool's shell output; a missing line keeps the
        // target's coordinate.
        for (const QString& line : QString::fromLatin1(p.readAllStandardOutput()).split('\n')) {
            if (line.startsWith(QLatin1String("X=")))
                x = line.mid(2).toInt();
            else if (line.startsWith(QLatin1String("Y=")))
                y = line.mid(2).toInt();
        }
        from = QPoint(x, y);
    }
    for (int i = 1; i <= steps; ++i) {
        // Linear steps with rounded division: from (0,0) to (100,40) in 4 steps gives (25,10),
        // (50,20), (75,30), (100,40).
        const QPoint p = from + (to - from) * i / steps;
        Xdotool({ QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()) });
        Settle(30);
    }
}

void ClickAt(QPoint global, int button)
{
    MovePointer(global);
    Settle(50);
    Xdotool({ QStringLiteral("click"), QString::number(button) });
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // Checks once more after the deadline, so a condition that came true during the last sleep
        // still counts.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

void Settle(int ms)
{
    // ms must not be negative: QDeadlineTimer treats a negative value as never expiring.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

QImage Screenshot()
{
    // Flushes queued requests first, so the server has handled them before the root window is
    // grabbed.
    xcb_flush(connection());
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

XWindow Info(quint32 window)
{
    XWindow info;
    info.id = window;
    xcb_connection_t* c = connection();
    auto attrs = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    auto geo = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // If either reply fails, only id is filled and the other fields keep their defaults.
    if (!attrs || !geo)
        return info;
    info.viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    info.overrideRedirect = attrs->override_redirect;
    // get_geometry gives x and y relative to the parent, so the origin is translated to root
    // coordinates; those parent-relative values are used only if the translation fails.
    auto pos = reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, rootWindow(), 0, 0), nullptr));
    info.geometry = QRect(pos ? pos->dst_x : geo->x, pos ? pos->dst_y : geo->y, geo->width, geo->height);
    return info;
}

quint32 FrameOf(const QWidget* widget)
{
    xcb_connection_t* c = connection();
    xcb_window_t w = xcb_window_t(widget->winId());
    // Climbs at most 16 parents until the parent is the root; a window that is already a root
    // child is returned as is, and an error or deeper nesting gives 0.
    for (int i = 0; i < 16; ++i) {
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree)
            return 0;
        if (tree->parent == tree->root)
            return w;
        w = tree->parent;
    }
    return 0;
}

QList<quint32> StackingOrder()
{
    xcb_connection_t* c = connection();
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, rootWindow()), nullptr));
    QList<quint32> order;
    if (!tree)
        return order;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The children array lives inside the reply, so the ids are copied out before the reply is
    // freed.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        order.append(children[i]);
    return order;
}

quint32 ActiveWindow()
{
    xcb_connection_t* c = connection();
    const char name[] = "_NET_ACTIVE_WINDOW";
    // only_if_exists is 0, so the atom is created if absent; the length leaves out the terminating
    // NUL.
    auto atom = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr));
    if (!atom)
        return 0;
    // Asks for one 32-bit unit of WINDOW type, which is a single window id.
    auto prop = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, rootWindow(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // The length is in bytes; under 4 means the property is absent or holds no full id.
    if (!prop || xcb_get_property_value_length(prop.get()) < 4)
        return 0;
    return *static_cast<quint32*>(xcb_get_property_value(prop.get()));
}

} // namespace desktop
