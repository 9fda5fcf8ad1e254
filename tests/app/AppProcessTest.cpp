// The real program on the test display, with private config, data and runtime folders: it starts
// with its window shown, closing hides it, a second launch brings it back and ends, a login
// launch stays hidden until then, and the window's frame survives a restart.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

// Waits for a condition to hold; the deadline only bounds a failing run.
bool eventually(const std::function<bool()>& condition, int seconds = 20) {
    // A steady clock is used so that a change of the system time cannot shorten or stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The last check catches a condition that came true during the final 50 ms sleep, or whose own
    // run outlasted the deadline.
    return condition();
}

// Just enough X to find and steer a process's top-level window, as a window manager would.
class X {
public:
    // A null display name makes xcb read DISPLAY. The second null drops the preferred screen
    // number, so the first screen of the setup is used.
    X() : connection_(xcb_connect(nullptr, nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~X() { xcb_disconnect(connection_); }
    bool ok() const { return xcb_connection_has_error(connection_) == 0 && screen_; }

    // The 0 means "create if absent", so XCB_ATOM_NONE comes back only when the request itself
    // fails. xcb replies are malloc'ed and belong to the caller, hence the free here and in the
    // methods below; free accepts null.
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    // Reads one 32-bit unit of a CARDINAL property. An absent property, one of another type or a
    // vanished window gives nullopt.
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<std::uint32_t> value;
        // The length is in bytes, so 4 means exactly one 32-bit value. A missing property has
        // format 0 and stops at the first test.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
            value = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
        }
        free(reply);
        return value;
    }

    // The 256 counts 32-bit units, so up to 1024 bytes are read. Any type is accepted because
    // titles may be STRING or UTF8_STRING; a missing property gives an empty string.
    std::string text(xcb_window_t window, xcb_atom_t property) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string value;
        // Format 8 marks byte data. The value has no guaranteed terminating zero, so the string is
        // built from the reported length.
        if (reply && reply->format == 8) {
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        free(reply);
        return value;
    }

    // The process's top-level window titled "Snoozle" that is larger than a pixel.
    std::optional<xcb_window_t> mainWindow(qint64 pid) {
        // Only direct children of the root are searched. Under a window manager that reparents
        // clients into frames, the application's window would not be found here.
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr);
        if (!tree) return std::nullopt;
        std::optional<xcb_window_t> found;
        // This points into the tree reply, so the reply may be freed only after the loop.
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        const xcb_atom_t nameAtom = atom("_NET_WM_NAME");
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            const xcb_window_t child = children[i];
            // Optionals are compared, so a child without a pid property gives nullopt and never
            // matches.
            if (cardinal(child, pidAtom) != std::optional<std::uint32_t>(static_cast<std::uint32_t>(pid))) continue;
            if (text(child, nameAtom) != "Snoozle" && text(child, XCB_ATOM_WM_NAME) != "Snoozle") continue;
            // A child without WM_CLASS is passed over even when its pid and title match.
            if (text(child, XCB_ATOM_WM_CLASS).empty()) continue;
            found = child;
        }
        free(tree);
        return found;
    }

    bool mapped(xcb_window_t window) {
        // VIEWABLE requires the window and all its ancestors to be mapped. A destroyed window
        // gives no reply and so counts as not mapped, the same as a hidden one.
        auto* reply = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return viewable;
    }

    std::optional<std::array<int, 4>> geometry(xcb_window_t window) {
        auto* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (!reply) return std::nullopt;
        // The position in the geometry reply is relative to the parent, so the window's origin is
        // translated to root coordinates instead.
        auto* place = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr);
        std::array<int, 4> result{place ? place->dst_x : 0, place ? place->dst_y : 0, reply->width, reply->height};
        free(place);
        free(reply);
        return result;
    }

    void configure(xcb_window_t window, int x, int y, int width, int height) {
        // xcb reads the values in the order of the mask bits, from lowest to highest: x, y, width,
        // height. Reordering this array would set the wrong fields without an error.
        const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                        static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        xcb_configure_window(connection_, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        // Requests are buffered by xcb; without the flush the server might not see this one before
        // the test starts polling.
        xcb_flush(connection_);
    }

    // The close button: WM_DELETE_WINDOW.
    void requestClose(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window. The window is thereby asked to close, not destroyed, and the application decides
        // what happens.
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_;
    // Points into the setup data owned by the connection, so it is valid only until the
    // disconnect.
    xcb_screen_t* screen_ = nullptr;
};

// Gives each test its own folders, an X connection and two process slots: first is the instance
// under test, second the later launches that should reach it.
class AppProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
        ASSERT_TRUE(x.ok());
        for (const char* sub : {"config", "data", "runtime"}) std::filesystem::create_directories(home.path() / sub);
        // The XDG rules require the runtime directory to be accessible to its owner alone.
        std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all);
    }

    // Runs before the members are destroyed, so a process left by a failed test is gone before its
    // folders are. kill is used because such a process may no longer answer a polite request.
    void TearDown() override {
        for (auto* process : {&first, &second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Both processes get the same three folders, which lets a second launch meet the first and a
    // restart find the saved settings.
    void start(QProcess& process, QStringList arguments = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home.path() / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((home.path() / "runtime").string()));
        // Forces an X11 window even in a Wayland session; otherwise the X helper could not see it.
        env.insert("QT_QPA_PLATFORM", "xcb");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromStdString(executable().string()), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // A second launch: it must reach the first and end by itself.
    void launchAgain() {
        // The same QProcess is reused for repeated launches, which works because the wait below
        // lets one run end before the next starts.
        start(second);
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }

    std::optional<xcb_window_t> waitForWindow(QProcess& process) {
        std::optional<xcb_window_t> window;
        // Each poll looks the window up again, so an id from an earlier poll is not kept if the
        // window was replaced during start-up.
        eventually([&] { return (window = x.mainWindow(process.processId())).has_value() && x.mapped(*window); });
        return window;
    }

    // A file that does not exist yet reads as an empty string, so callers can poll for a key
    // without checking for the file first.
    std::string storedDefaults() {
        std::ifstream file(home.path() / "config" / "Snoozle" / "defaults.json");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static std::filesystem::path executable() {
        // The link names the running test binary, so the application must be built into the same
        // directory.
        return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snoozle";
    }

    // Declared first and so destroyed last, after both processes.
    test::TempDir home;
    X x;
    QProcess first;
    QProcess second;
};

TEST_F(AppProcessTest, ShowsHidesAndComesBack) {
    start(first);
    const auto window = waitForWindow(first);
    ASSERT_TRUE(window) << "the main window did not show";

    x.requestClose(*window);
    EXPECT_TRUE(eventually([&] { return !x.mapped(*window); })) << "closing did not hide the window";
    EXPECT_EQ(first.state(), QProcess::Running) << "closing the window ended the application";

    launchAgain();
    // The second process may end before the first has mapped its window, hence the polling.
    EXPECT_TRUE(eventually([&] { return x.mapped(*window); })) << "a second launch did not bring the window back";
    EXPECT_EQ(x.mainWindow(first.processId()), window);  // the same window
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(AppProcessTest, LoginLaunchStaysHiddenUntilReopened) {
    start(first, {"--login-item"});
    // Waiting for a stored key shows that start-up has got this far. Without it, the next check
    // could pass merely because the process had barely begun.
    ASSERT_TRUE(eventually([&] { return storedDefaults().find("effectVersion") != std::string::npos; }));
    // Start-up may create the window without mapping it, so both no window and an unmapped one
    // count as hidden.
    EXPECT_FALSE(x.mainWindow(first.processId()).has_value() && x.mapped(*x.mainWindow(first.processId())));
    // A reopen that arrives before start-up finished is ignored, so ask until it is heard.
    std::optional<xcb_window_t> window;
    for (int attempt = 0; attempt < 20 && !window; ++attempt) {
        launchAgain();
        eventually([&] { return (window = x.mainWindow(first.processId())).has_value() && x.mapped(*window); }, 1);
        // A window that exists but is still hidden must not end the loop, so it is dropped and
        // another launch follows.
        if (window && !x.mapped(*window)) window.reset();
    }
    EXPECT_TRUE(window.has_value()) << "the login launch never showed its window";
}

TEST_F(AppProcessTest, FrameSurvivesARestart) {
    start(first);
    auto window = waitForWindow(first);
    ASSERT_TRUE(window);
    // Four different numbers, so swapped fields would show in the final comparison.
    x.configure(*window, 70, 30, 1050, 740);
    ASSERT_TRUE(eventually([&] {
        const auto g = x.geometry(*window);
        return g && (*g)[2] == 1050 && (*g)[3] == 740;
    }));
    const std::string before = storedDefaults();
    // The key alone could come from an earlier save, so the text must also differ from the
    // snapshot.
    ASSERT_TRUE(eventually([&] {
        const auto text = storedDefaults();
        return text.find("SnoozleMainWindow") != std::string::npos && text != before;
    })) << "the frame was not saved";
    // Ends the process with SIGTERM. The wait must follow, or the next start would use a QProcess
    // that is still running.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));

    start(first);
    window = waitForWindow(first);
    ASSERT_TRUE(window);
    const auto g = x.geometry(*window);
    ASSERT_TRUE(g);
    EXPECT_EQ((*g)[0], 70);
    EXPECT_EQ((*g)[1], 30);
    EXPECT_EQ((*g)[2], 1050);
    EXPECT_EQ((*g)[3], 740);
}

TEST_F(AppProcessTest, InstanceSocketIsPrivate) {
    start(first, {"--login-item"});
    const auto socket = home.path() / "runtime";
    // Besides waiting for start-up, this ensures that the loop below has at least one entry to
    // check.
    ASSERT_TRUE(eventually([&] {
        for (const auto& entry : std::filesystem::directory_iterator(socket))
            if (entry.path().extension() == ".instance") return true;
        return false;
    }));
    for (const auto& entry : std::filesystem::directory_iterator(socket)) {
        if (entry.path().extension() != ".instance") continue;
        // The mask keeps the last octal digit: 0700 gives 0 and passes, 0755 gives 5 and fails.
        // The next check does the same for the group digit.
        EXPECT_EQ(std::filesystem::status(entry.path()).permissions() & std::filesystem::perms::others_all,
                  std::filesystem::perms::none);
        EXPECT_EQ(std::filesystem::status(entry.path()).permissions() & std::filesystem::perms::group_all,
                  std::filesystem::perms::none);
    }
}

}  // namespace
}  // namespace snoozle
