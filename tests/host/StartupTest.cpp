/*
 * Tests the editor's start in two ways: missingDisplay() as a plain function over three
 * environment values, and the built executable as a child process. The process tests judge it from
 * outside, by exit status and standard error or by X requests over a second connection to the same
 * server. The window test depends on order: the private server must report its display before the
 * client connects and the editor starts. Destruction runs the other way, so the editor ends first
 * and the server last.
 */
#include "host/Startup.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ridgemere {
namespace {

// An empty string plays the part of an unset variable, as the expected texts show.
struct DisplayCase {
    const char* platform;
    const char* display;
    const char* waylandDisplay;
    const char* expectedCause;  // null: Qt may still find a display
};

TEST(StartupTest, KnowsBeforeQtStartsWhenThereIsNoDisplay) {
    // A cause is expected when every platform in the list is xcb, ignoring spaces and options such
    // as ":nograb", and DISPLAY is empty, or when no platform is named and both displays are
    // empty. "xcb;offscreen" expects none, because the second entry needs no display.
    const std::array<DisplayCase, 10> cases{{
        {"xcb", "", "", "no display to open the window on (DISPLAY is not set)"},
        {"xcb:nograb", "", "", "no display to open the window on (DISPLAY is not set)"},
        {" xcb ; xcb", "", "", "no display to open the window on (DISPLAY is not set)"},
        {"", "", "",
         "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"xcb", ":0", "", nullptr},
        {"", ":0", "", nullptr},
        {"", "", "wayland-0", nullptr},
        {"xcb;offscreen", "", "", nullptr},
        {"offscreen", "", "", nullptr},
        {"wayland", "", "", nullptr},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("QT_QPA_PLATFORM='") + c.platform + "' DISPLAY='" + c.display +
                     "' WAYLAND_DISPLAY='" + c.waylandDisplay + "'");
        const auto cause = missingDisplay({c.platform, c.display, c.waylandDisplay});
        if (c.expectedCause) {
            EXPECT_EQ(cause, std::optional<std::string>(c.expectedCause));
        } else {
            // The streamed *cause is evaluated only when the expectation fails, which is exactly
            // when cause holds a value.
            EXPECT_FALSE(cause.has_value()) << *cause;
        }
    }
}

// Runs the editor with a private home, so no test touches the user's settings.
class EditorProcess {
  public:
    // Starts the editor at once, without waiting for it; callers wait with waitForStarted() or
    // waitForFinished(). Names in `unset` are removed before `set` is applied, so a name in both
    // ends up set.
    explicit EditorProcess(const std::vector<std::pair<QString, QString>>& set,
                           const QStringList& unset = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME alone is not enough: an XDG variable inherited from the user's environment would
        // take precedence over it.
        env.insert("HOME", home_.path());
        env.insert("XDG_DATA_HOME", home_.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        env.insert("XDG_CACHE_HOME", home_.filePath("cache"));
        for (const QString& name : unset) {
            env.remove(name);
        }
        for (const auto& [name, value] : set) {
            env.insert(name, value);
        }
        process_.setProcessEnvironment(env);
        process_.start(RIDGEMERE_EXECUTABLE, {});
    }
    ~EditorProcess() {
        // A failed ASSERT leaves the test with the editor still running. It has to be gone before
        // its home directory is removed.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    QProcess& process() { return process_; }

  private:
    // Declared before process_, so it is destroyed after it and the directory outlives the process
    // that uses it.
    QTemporaryDir home_;
    QProcess process_;
};

TEST(StartupTest, WithoutADisplayItReportsWhyAndExitsWithAnError) {
    struct Case {
        std::vector<std::pair<QString, QString>> set;
        QStringList unset;
        QString expectedLine;
    };
    const std::array<Case, 2> cases{{
        {{{"QT_QPA_PLATFORM", "xcb"}},
         {"DISPLAY", "WAYLAND_DISPLAY"},
         "Running the application failed: no display to open the window on (DISPLAY is not set)"},
        // A display that is named but cannot be reached: Qt itself finds out and would abort.
        {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":48213"}},
         {},
         "Running the application failed: could not connect to display :48213"},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedLine.toStdString());
        EditorProcess editor(c.set, c.unset);
        ASSERT_TRUE(editor.process().waitForFinished(60000));
        const QString err = QString::fromUtf8(editor.process().readAllStandardError());
        // An abort inside Qt would show here as CrashExit, while an error that the editor reports
        // itself is a normal exit with a non-zero code.
        EXPECT_EQ(editor.process().exitStatus(), QProcess::NormalExit)
            << "crashed: " << err.toStdString();
        EXPECT_NE(editor.process().exitCode(), 0);
        EXPECT_TRUE(err.contains(c.expectedLine)) << err.toStdString();
        // Exactly one report: the same failure must not be printed again by an outer handler.
        EXPECT_EQ(err.count("Running the application failed: "), 1) << err.toStdString();
    }
}

// A small X client that looks at the editor's window as the window manager would.
class XClient {
  public:
    // xcb_connect() returns an object even when the connection fails, so the destructor can
    // disconnect unconditionally and ok() tells the two cases apart.
    explicit XClient(const QString& display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~XClient() { xcb_disconnect(connection_); }
    bool ok() const { return xcb_connection_has_error(connection_) == 0; }

    // Needs ok() to be true first, since a failed connection has no setup data. Gives the root of
    // the first screen.
    xcb_window_t root() const {
        return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }

    xcb_atom_t atom(const char* name) {
        // The 0 asks the server to create the atom if the name is new, so XCB_ATOM_NONE comes back
        // only when the request fails. As with the other replies here, the caller owns the memory
        // and releases it with free(), which accepts null.
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    // The property's 32-bit items, or its bytes for 8-bit properties.
    std::vector<uint32_t> cardinals(xcb_window_t window, const char* name) {
        auto* reply = property(window, name);
        std::vector<uint32_t> values;
        // A property that is not set gives a reply of format 0, and a failed request gives null;
        // both end as an empty vector. The length counts bytes, so 12 bytes become 3 items.
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }
    std::string text(xcb_window_t window, const char* name) {
        auto* reply = property(window, name);
        std::string value;
        // The value carries no terminating zero, so the string is built from its length.
        if (reply && reply->format == 8) {
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         size_t(xcb_get_property_value_length(reply)));
        }
        free(reply);
        return value;
    }

    // Every viewable window of process `pid`.
    std::vector<xcb_window_t> viewableWindowsOf(qint64 pid) {
        std::vector<xcb_window_t> found;
        collect(root(), pid, found, 0);
        return found;
    }

    QSize size(xcb_window_t window) {
        auto* reply =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        // The default QSize is invalid and therefore equals no real window size.
        const QSize result = reply ? QSize(reply->width, reply->height) : QSize();
        free(reply);
        return result;
    }

    xcb_window_t focus() {
        auto* reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t result = reply ? reply->focus : xcb_window_t(XCB_NONE);
        free(reply);
        return result;
    }

    // What the close button of a window manager sends.
    void requestClose(xcb_window_t window) {
        // With an empty event mask the server delivers the event to the client that created the
        // window, here the editor. The editor can then close in its normal way, unlike when its
        // process is killed.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        // No reply is awaited, so without the flush the event could stay in this client's buffer.
        xcb_flush(connection_);
    }

  private:
    // Returns a reply that the caller must free, or null on failure. The first 0 leaves the
    // property in place; 4096 counts 32-bit units, so at most 16384 bytes are read.
    xcb_get_property_reply_t* property(xcb_window_t window, const char* name) {
        return xcb_get_property_reply(connection_,
                                      xcb_get_property(connection_, 0, window, atom(name),
                                                       XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                                      nullptr);
    }

    // Searches three levels below the root, depths 0 to 2, because a window manager may put a
    // window inside a frame of its own. The search does not descend into a window that belongs to
    // `pid`, so the children of a main window are not counted as further windows.
    void collect(xcb_window_t parent, qint64 pid, std::vector<xcb_window_t>& found, int depth) {
        auto* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
        if (!tree) {
            return;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t child = children[i];
            const auto owner = cardinals(child, "_NET_WM_PID");
            if (!owner.empty() && owner[0] == uint32_t(pid)) {
                auto* attributes = xcb_get_window_attributes_reply(
                    connection_, xcb_get_window_attributes(connection_, child), nullptr);
                // Viewable means that the window and all its ancestors are mapped, which leaves
                // out hidden helper windows.
                if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                    found.push_back(child);
                }
                free(attributes);
            } else if (depth < 2) {
                collect(child, pid, found, depth + 1);
            }
        }
        free(tree);
    }

    xcb_connection_t* connection_;
};

// An X server of the test's own: other tests that open windows on a shared display would take
// the keyboard focus away at random.
class PrivateXServer {
  public:
    // Blocks until the server has reported its display, has exited, or 20 seconds have passed. In
    // the last two cases, and without Xvfb, display_ stays empty.
    PrivateXServer() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) {
            return;
        }
        // -displayfd 1: the server picks a free display and writes its number to stdout.
        server_.start(xvfb, {"-displayfd", "1", "-screen", "0", "2560x1600x24", "-nolisten", "tcp",
                             "-noreset"});
        QByteArray number;
        QDeadlineTimer deadline(20000);
        // The number may arrive in pieces, so only a newline completes it: after "5" of "57\n" the
        // display would wrongly be ":5".
        while (!number.contains('\n') && !deadline.hasExpired() &&
               server_.state() != QProcess::NotRunning) {
            server_.waitForReadyRead(100);
            number += server_.readAllStandardOutput();
        }
        if (number.contains('\n')) {
            display_ = ":" + QString::fromLatin1(number.trimmed());
        }
    }
    ~PrivateXServer() {
        if (server_.state() != QProcess::NotRunning) {
            // Asking first lets the server remove its socket and lock file; killing it is the
            // fallback after five seconds.
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished();
            }
        }
    }
    // Separates a missing Xvfb, which skips the test, from one that failed to start, which fails
    // it.
    bool found() const { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }
    // Empty when the server did not start.
    const QString& display() const { return display_; }
    QString errors() { return QString::fromLocal8Bit(server_.readAllStandardError()); }

  private:
    QProcess server_;
    QString display_;
};

TEST(StartupTest, OpensOneMainWindowAndExitsCleanlyWhenItIsClosed) {
    PrivateXServer server;
    if (!server.found()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    }
    ASSERT_FALSE(server.display().isEmpty()) << server.errors().toStdString();
    XClient x(server.display());
    ASSERT_TRUE(x.ok()) << "cannot connect to " << server.display().toStdString();

    EditorProcess editor(std::vector<std::pair<QString, QString>>{{"QT_QPA_PLATFORM", "xcb"},
                                                                  {"DISPLAY", server.display()}});
    ASSERT_TRUE(editor.process().waitForStarted());
    const qint64 pid = editor.process().processId();

    std::vector<xcb_window_t> windows;
    QDeadlineTimer deadline(60000);
    // Polls, since the window appears some time after the process starts. An editor that exits
    // early ends the wait at once and its error output is shown below.
    while (windows.empty() && !deadline.hasExpired() &&
           editor.process().state() == QProcess::Running) {
        QThread::msleep(100);
        windows = x.viewableWindowsOf(pid);
    }
    ASSERT_EQ(windows.size(), 1u) << editor.process().readAllStandardError().toStdString();
    const xcb_window_t window = windows.front();

    EXPECT_EQ(x.text(window, "_NET_WM_NAME"), "Ridgemere");
    // The screen of 2560x1600 is larger than this, so the screen does not limit the window.
    EXPECT_EQ(x.size(window), QSize(1920, 1080));
    EXPECT_EQ(x.cardinals(window, "_NET_WM_WINDOW_TYPE"),
              std::vector<uint32_t>{x.atom("_NET_WM_WINDOW_TYPE_NORMAL")});
    // Nothing that keeps it off the task bar, above other windows, maximised or fullscreen.
    for (const char* state :
         {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN",
          "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_HIDDEN"}) {
        const auto states = x.cardinals(window, "_NET_WM_STATE");
        // A window without the property gives an empty list, which passes.
        EXPECT_EQ(std::count(states.begin(), states.end(), x.atom(state)), 0) << state;
    }
    // Motif hints: flags, functions, decorations. Resize, minimise, maximise and close, with
    // border, title and both buttons.
    const auto motif = x.cardinals(window, "_MOTIF_WM_HINTS");
    // The hints are optional, and each field counts only if its flag bit is set. 0x3a is 2 + 8 +
    // 16 + 32, the four functions named above; 0x6a is 2 + 8 + 32 + 64, the border, title and two
    // buttons.
    if (motif.size() >= 3) {
        if (motif[0] & 1) {
            EXPECT_EQ(motif[1] & 0x3a, 0x3au) << "functions " << motif[1];
        }
        if (motif[0] & 2) {
            EXPECT_EQ(motif[2] & 0x6a, 0x6au) << "decorations " << motif[2];
        }
    }
    // Size hints: placed by the system (no position given), no minimum or maximum size.
    const auto hints = x.cardinals(window, "WM_NORMAL_HINTS");
    ASSERT_FALSE(hints.empty());
    // Bits 1 and 4 mark a position given by the user or by the program.
    EXPECT_EQ(hints[0] & (1u | 4u), 0u) << "a position was requested";
    EXPECT_EQ(hints[0] & 32u, 0u) << "a maximum size was set";
    // Bit 16 marks a minimum size, stored in items 5 and 6 after the flags, position and size.
    // Zero for both is no limit, so it is accepted.
    if ((hints[0] & 16u) && hints.size() > 6) {
        EXPECT_EQ(hints[5], 0u) << "minimum width";
        EXPECT_EQ(hints[6], 0u) << "minimum height";
    }
    // With no window manager to arbitrate, the window must take the focus itself.
    QDeadlineTimer focusDeadline(10000);
    // Focus arrives asynchronously after the window becomes viewable, so one immediate look could
    // be too early.
    while (x.focus() != window && !focusDeadline.hasExpired()) {
        QThread::msleep(20);
    }
    EXPECT_EQ(x.focus(), window);

    x.requestClose(window);
    ASSERT_TRUE(editor.process().waitForFinished(30000));
    // The exit code is meaningful only after a normal exit, so both are checked.
    EXPECT_EQ(editor.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.process().exitCode(), 0)
        << editor.process().readAllStandardError().toStdString();
}

}  // namespace
}  // namespace ridgemere
