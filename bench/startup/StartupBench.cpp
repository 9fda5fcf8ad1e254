// Start-up on a private Xvfb: the time from exec to the main window being mapped, for the
// application's first start (no pipeline cache yet) and a second start (the cache the first one
// left), against a bare Qt Quick window, in interleaved repetitions. Then where the application's
// GPU start-up time goes: the Vulkan device and the preview's effect engine (pipelines), each
// measured in a fresh process without and with the cache file.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "gpu/Gpu.h"
#include "render/EffectEngine.h"
#include "tests/platform/XvfbServer.h"

extern char** environ;

namespace {

using namespace snoozle;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Milliseconds as a fraction, read from the steady clock so that a change of the wall clock can't
// distort a measurement.
double since(Clock::time_point begin) { return std::chrono::duration<double, std::milli>(Clock::now() - begin).count(); }

// A throwaway set of XDG folders, deleted with the object. Its lifetime decides what a run finds:
// the first program in a new Home starts with empty folders, and a later one in the same Home
// finds whatever caches the earlier ones left.
struct Home {
    fs::path root;
    Home() {
        std::string pattern = (fs::temp_directory_path() / "snoozle-startup-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so afterwards pattern holds the path of
        // the created folder.
        if (!mkdtemp(pattern.data())) std::exit(1);
        root = pattern;
        for (const char* sub : {"config", "data", "cache", "runtime"}) fs::create_directories(root / sub);
        // The XDG rules want the runtime folder open to its owner alone.
        fs::permissions(root / "runtime", fs::perms::owner_all);
    }
    ~Home() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    // A copy of this process's environment with the folders swapped. Inherited XDG and platform
    // entries are left out rather than followed by new ones, because a lookup in an environment
    // with duplicate names usually finds the first.
    std::vector<std::string> environment() const {
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
            variables.push_back(entry);
        }
        variables.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
        variables.push_back("XDG_DATA_HOME=" + (root / "data").string());
        variables.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
        variables.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
        variables.push_back("QT_QPA_PLATFORM=xcb");
        return variables;
    }
};

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // The pointers are taken only once args and env are complete: growing either vector later
    // could move its strings and leave the pointers dangling. Both arrays must end in a null
    // pointer.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto env = environment;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's error output is discarded; its standard output stays that of the bench.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Milliseconds from exec to the first top-level window mapped (no window manager runs, so the
// window maps as soon as the program asks); negative when none came within 60 s.
double timeToWindow(xcb_connection_t* c, xcb_window_t root, const std::string& program,
                    const std::vector<std::string>& environment) {
    while (xcb_generic_event_t* stale = xcb_poll_for_event(c)) std::free(stale);
    // The clock starts after the stale events are drained, so they can't end this run, and before
    // the spawn, so that creating the process counts too.
    const auto begin = Clock::now();
    const pid_t pid = spawn(program, {}, environment);
    if (pid < 0) return -1;
    double result = -1;
    while (since(begin) < 60000) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c)) break;
            // Polling with this pause keeps the bench from using a whole core beside the program
            // it times, at the cost of roughly 0.2 ms of resolution.
            usleep(200);
            continue;
        }
        // The mask strips the bit that marks events sent by another client. An event reported on
        // the root concerns a direct child of it, and override-redirect windows such as menus and
        // tooltips don't count.
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                            reinterpret_cast<xcb_map_notify_event_t*>(event)->event == root &&
                            !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
        std::free(event);
        if (mapped) {
            result = since(begin);
            break;
        }
    }
    // Let the program settle (its background work writes its caches) before it ends.
    usleep(1500 * 1000);
    // The result is already fixed here, so settling and shutting down don't add to it. The program
    // gets about 5 s (50 waits of 100 ms) to end by itself before it is killed. Either way it is
    // reaped before returning, so two runs don't overlap.
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return result;
        usleep(100 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return result;
}

using bench::Stats;
using bench::stats;

// In a process of its own: the device and the engine, timed.
int engineSplit() {
    const auto begin = Clock::now();
    auto device = snoozle::gpu::Device::systemDefault();
    const double deviceMs = since(begin);
    if (!device) return 1;
    const auto engineBegin = Clock::now();
    try {
        snoozle::EffectEngine engine(device, std::nullopt, nullptr, std::nullopt);
    } catch (const std::exception&) {
        return 1;
    }
    // runSplit() parses this line, so both numbers must stay in this order. The engine's scope
    // ended with the try block, which puts its destruction inside the second number.
    std::printf("%.1f %.1f\n", deviceMs, since(engineBegin));
    return 0;
}

// Starts this same program with --engine and reads the two times from its standard output through
// a pipe. The outputs are meaningful only when it returns true.
bool runSplit(const std::string& self, const Home& home, double& deviceMs, double& engineMs) {
    int pipe[2];
    if (::pipe(pipe) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    std::string flag = "--engine";
    std::string program = self;
    char* argv[] = {program.data(), flag.data(), nullptr};
    auto env = home.environment();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copy of the write end, or the read below would wait forever for
    // a child that ends without printing.
    close(pipe[1]);
    if (failed) {
        close(pipe[0]);
        return false;
    }
    char buffer[128] = {};
    // Standard output to a pipe is fully buffered, so the short line arrives in one piece when the
    // child exits and a single read is enough. The zeroed spare byte terminates the string for
    // sscanf.
    const ssize_t n = read(pipe[0], buffer, sizeof buffer - 1);
    close(pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return n > 0 && std::sscanf(buffer, "%lf %lf", &deviceMs, &engineMs) == 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The child mode branches off before anything else, so a measuring child starts neither a
    // server nor further children.
    if (argc == 2 && std::strcmp(argv[1], "--engine") == 0) return engineSplit();
    // The final 0 keeps a value the caller has set. It has to happen before Home::environment()
    // copies the variables for the children.
    setenv("LP_NUM_THREADS", "8", 0);
    int repetitions = 5;
    // Text that isn't a number gives 0 from atoi, which becomes 1, so the loops below run at least
    // once.
    if (const char* value = std::getenv("SNOOZLE_BENCH_REPETITIONS")) repetitions = std::max(1, std::atoi(value));

    snoozle::test::XvfbServer server(2560, 1600);
    if (!server.running()) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return 1;
    }
    xcb_connection_t* c = xcb_connect(server.display().c_str(), nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Selecting this mask on the root is what makes the server report the mapping of top-level
    // windows to this connection; timeToWindow() depends on it.
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    // Polling for events doesn't send buffered requests, so without the flush the selection might
    // not reach the server before the first program starts.
    xcb_flush(c);

    std::vector<double> bare, first, second;
    // Each repetition runs all three, so a slow drift of the machine touches them alike. The first
    // start must precede the second in the same Home, since the second is meant to find the first
    // one's cache.
    for (int rep = 0; rep < repetitions; ++rep) {
        Home home;
        bare.push_back(timeToWindow(c, screen->root, SNOOZLE_BENCH_BARE, home.environment()));
        first.push_back(timeToWindow(c, screen->root, SNOOZLE_BENCH_APP, home.environment()));
        second.push_back(timeToWindow(c, screen->root, SNOOZLE_BENCH_APP, home.environment()));
    }
    const Stats b = stats(bare), f = stats(first), s = stats(second);
    std::printf("start-up, exec to main window mapped, %d interleaved runs (ms, min/median/max)\n", repetitions);
    std::printf("bare Qt Quick window  %7.1f %7.1f %7.1f\n", b.min, b.median, b.max);
    // The ratio compares medians: 300 ms against a bare 200 ms prints 1.50.
    std::printf("first start           %7.1f %7.1f %7.1f   ratio %.2f\n", f.min, f.median, f.max, f.median / b.median);
    std::printf("second start          %7.1f %7.1f %7.1f   ratio %.2f (aim: at most 1.50)\n", s.min, s.median, s.max,
                s.median / b.median);

    std::vector<double> deviceCold, engineCold, deviceWarm, engineWarm;
    // Resolving the link gives the path of the running binary, whatever argv[0] or the current
    // folder is.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (int rep = 0; rep < repetitions; ++rep) {
        Home home;
        double d = 0, e = 0;
        // The first call in a new Home is the cold one and the second finds its cache, so the two
        // lines can't be swapped. A failed child adds no sample.
        if (runSplit(self, home, d, e)) deviceCold.push_back(d), engineCold.push_back(e);
        if (runSplit(self, home, d, e)) deviceWarm.push_back(d), engineWarm.push_back(e);
    }
    std::printf("GPU start-up in a fresh process (median ms): Vulkan device %.1f; preview engine without a pipeline "
                "cache %.1f, with the cache of an earlier start %.1f\n",
                stats(deviceCold).median, stats(engineCold).median, stats(engineWarm).median);
    xcb_disconnect(c);
    return 0;
}
