/*
 * Answers two questions about the desktop: does a compositing manager run, and can one top-level
 * window be stacked below another. When built with xcb and running on X11, it sends requests to
 * the X server over Qt's own connection. Otherwise it answers from the platform name or uses
 * QWidget::stackUnder. On X11, compositing is detected from the owner of the _NET_WM_CM_S<screen>
 * selection, and restacking works on frames found by walking each window's parents up to a child
 * of the root.
 */
#include "ui/DesktopSupport.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>

#ifdef SNIPWELL_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace ui {

#ifdef SNIPWELL_HAVE_XCB
namespace {

xcb_connection_t* x11Connection()
{
    // Null when there is no application object or Qt is not running on X11.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The screen number of DISPLAY (":1.2" -> 2), as the connection was opened.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    // For ":1.2", the colon is at 0 and the dot at 2, giving 2. For "host:0" there is no dot,
    // giving 0. The dot is searched for only after the last colon, so dots in a host name are
    // ignored.
    const int colon = display.lastIndexOf(':');
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return dot < 0 ? 0 : display.mid(dot + 1).toInt();
}

xcb_atom_t internAtom(xcb_connection_t* c, const QByteArray& name)
{
    // The 0 argument creates the atom if it does not exist yet. The reply is freed with free, and
    // a failed request gives XCB_ATOM_NONE.
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The child of the root that holds w: the window manager's frame, or w itself.
xcb_window_t topLevelFrame(xcb_connection_t* c, xcb_window_t w)
{
    // Climbs at most 16 parents; deeper trees, or a failed query, give XCB_WINDOW_NONE.
    for (int depth = 0; depth < 16; ++depth) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent, root = tree->root;
        std::free(tree);
        // Once the parent is the root, w is the top-level frame that gets restacked.
        if (parent == root || parent == XCB_WINDOW_NONE)
            return w;
        w = parent;
    }
    return XCB_WINDOW_NONE;
}

bool isX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

} // namespace
#endif

bool CompositingManagerRunning()
{
    const QString platform = QGuiApplication::platformName();
    // Windows and macOS report true without asking anything.
    if (platform == QLatin1String("windows") || platform == QLatin1String("cocoa"))
        return true;
#ifdef SNIPWELL_HAVE_XCB
    if (isX11()) {
        xcb_connection_t* c = x11Connection();
        if (!c)
            return false;
        const xcb_atom_t atom = internAtom(c, "_NET_WM_CM_S" + QByteArray::number(screenNumber()));
        if (atom == XCB_ATOM_NONE)
            return false;
        auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return owned;
    }
#endif
    return false;
}

bool StackBelow(QWidget* window, QWidget* owner)
{
    if (!window || !owner)
        return false;
#ifdef SNIPWELL_HAVE_XCB
    if (isX11()) {
        xcb_connection_t* c = x11Connection();
        if (!c)
            return false;
        const xcb_window_t sibling = topLevelFrame(c, xcb_window_t(owner->winId()));
        const xcb_window_t self = topLevelFrame(c, xcb_window_t(window->winId()));
        if (sibling == XCB_WINDOW_NONE || self == XCB_WINDOW_NONE)
            return false;
        // Values are listed in the order of their mask bits, sibling first and then stack mode, as
        // ConfigureWindow requires.
        const uint32_t values[] = { sibling, XCB_STACK_MODE_BELOW };
        xcb_configure_window(c, self, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        // Flushes so the request is sent now rather than waiting for the next Qt flush.
        xcb_flush(c);
        return true;
    }
#endif
    // Elsewhere, Qt's stackUnder is used and the function reports true.
    window->stackUnder(owner);
    return true;
}

} // namespace ui
