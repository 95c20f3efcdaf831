#include "ui/picker/ScreenPressWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_connection_t* X11Connection() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Whether `window` or a window inside it up to two levels down is a program's
// top-level window, which carries WM_STATE (ICCCM 4.1.3.1): a window manager's frame
// holds the program's window, a desktop background, a panel drawn by the window
// manager or the frame's own decorations have none.
bool HoldsProgramWindow(xcb_connection_t* connection, xcb_atom_t wmState, xcb_window_t window, int depth) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, wmState, XCB_ATOM_ANY, 0, 0);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const bool found = reply->type != XCB_NONE;
        free(reply);
        if (found)
            return true;
    }
    if (depth == 0)
        return false;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return false;
    bool found = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = HoldsProgramWindow(connection, wmState, children[i], depth - 1);
    free(tree);
    return found;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    free(reply);
    return atom;
}

// Buttons 4 to 7 are the wheel's steps, not clicks.
bool IsClick(xcb_button_t button) {
    return button >= 1 && button <= 3;
}

} // namespace

CScreenPressWatch::CScreenPressWatch(QObject* parent) : QObject(parent) {}

CScreenPressWatch::~CScreenPressWatch() {
    Stop();
}

bool CScreenPressWatch::Start() {
    if (m_watching)
        return true;
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return false;
    m_root = screen->root;
    m_wmState = Atom(connection, "WM_STATE");
    // Synchronous pointer: each press waits for this program's replay, so none can
    // slip past the close it asks for. Presses are reported to the root window
    // (owner_events off) even over this program's windows: one path for all.
    const xcb_void_cookie_t cookie = xcb_grab_button_checked(
        connection, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
        XCB_NONE, XCB_BUTTON_INDEX_ANY, XCB_MOD_MASK_ANY);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        // BadAccess: a window manager grabs buttons on the root window itself.
        free(error);
        return false;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_watching = true;
    return true;
}

void CScreenPressWatch::Stop() {
    if (!m_watching)
        return;
    m_watching = false;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    if (xcb_connection_t* connection = X11Connection()) {
        xcb_ungrab_button(connection, XCB_BUTTON_INDEX_ANY, m_root, XCB_MOD_MASK_ANY);
        xcb_flush(connection);
    }
}

bool CScreenPressWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_watching || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_BUTTON_PRESS)
        return false;
    const auto* press = static_cast<const xcb_button_press_event_t*>(message);
    if (press->event != m_root)
        return false;
    // Let the press go on to where it was headed before anything else: the pointer
    // is frozen until then, for every program on the screen.
    xcb_connection_t* connection = X11Connection();
    xcb_allow_events(connection, XCB_ALLOW_REPLAY_POINTER, press->time);
    xcb_flush(connection);
    if (IsClick(press->detail)) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
        const bool onProgram = press->child != XCB_NONE && m_wmState != XCB_NONE &&
                               HoldsProgramWindow(connection, m_wmState, press->child, 2);
        emit pressed(QPoint(qRound(press->root_x / ratio), qRound(press->root_y / ratio)), onProgram);
    }
    return true;
}
