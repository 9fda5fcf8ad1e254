/*
 * Checks what the diagnostic prints, first in process and then through the built program. The
 * in-process tests hand Diagnostics::run a LidSensor on fake HID devices and manual timers, with
 * the capture permission and the Vulkan device name as plain arguments, and compare the whole
 * output. The process tests start the snoozle executable that lies beside the test binary, change
 * its environment, and read the exit code and both output streams. They also hold the start-up
 * rule that a plain run without a usable X display prints one line and exits with 1.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <sstream>

#include "app/Diagnostics.h"
#include "lid/LidSensor.h"
#include "tests/support/FakeHid.h"
#include "tests/support/ManualTimers.h"

#include <map>

namespace snoozle {
namespace {

// One decimal is printed even for whole degrees: 90 gives "90.0".
TEST(Diagnostics, FormatAngle) {
    struct Case {
        double degrees;
        const char* text;
    };
    const Case cases[] = {{90, "90.0"}, {0, "0.0"}, {135, "135.0"}, {360, "360.0"}, {12.5, "12.5"}, {0.1, "0.1"}};
    for (const auto& c : cases) EXPECT_EQ(Diagnostics::formatAngle(c.degrees), c.text);
}

// Only an exact, case-sensitive argument counts, in whatever place after the program name. The
// vectors have no closing null pointer, unlike a real argv, so requested() must stay within the
// count it is given.
TEST(Diagnostics, ArgumentRule) {
    struct Case {
        std::vector<const char*> argv;
        bool diagnose;
    };
    const Case cases[] = {
        {{"snoozle", "--diagnose"}, true},
        {{"snoozle", "--live", "--diagnose"}, true},
        {{"snoozle", "--diagnose", "--live"}, true},
        {{"snoozle", "--diagnose=1"}, false},
        {{"snoozle", "-diagnose"}, false},
        {{"snoozle", "--Diagnose"}, false},
        {{"snoozle"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Diagnostics::requested(static_cast<int>(c.argv.size()), c.argv.data()), c.diagnose) << c.argv.back();
}

// A sensor setup and the report lines it must lead to. An empty optional in `replies` is a read
// that fails.
struct SensorCase {
    const char* name;
    std::vector<std::optional<std::vector<uint8_t>>> replies;  // empty: no device at all
    std::string expectedHead;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by name instead
// of as raw bytes.
void PrintTo(const SensorCase& c, std::ostream* os) { *os << c.name; }

class DiagnosticsReport : public ::testing::TestWithParam<SensorCase> {};

TEST_P(DiagnosticsReport, Lines) {
    const auto& c = GetParam();
    std::vector<std::shared_ptr<platform::HidDevice>> devices;
    std::shared_ptr<test::FakeHidDevice> device;
    // The test keeps its own pointer to the device to look at isOpen after the run.
    if (!c.replies.empty()) {
        device = std::make_shared<test::FakeHidDevice>();
        device->replies = c.replies;
        devices.push_back(device);
    }
    test::ManualTimers timers;
    LidSensor sensor([devices] { return std::make_unique<test::FakeHidManager>(devices); }, timers.factory());
    std::ostringstream out;
    Diagnostics::run(sensor, true, std::string("llvmpipe"), out);
    // The last two lines are the same for each case because run() gets a fixed permission and
    // device name; only the sensor part varies.
    EXPECT_EQ(out.str(), c.expectedHead + "Screen capture permission: granted\nVulkan: llvmpipe\n");
    EXPECT_TRUE(timers.entries.empty()) << "the diagnostic never starts polling";
    if (device) {
        EXPECT_FALSE(device->isOpen);
    }
}

// ReadFails answers once and then fails: the sensor still counts as available, but the angle line
// is left out.
INSTANTIATE_TEST_SUITE_P(
    Sensor, DiagnosticsReport,
    ::testing::Values(SensorCase{"NoSensor", {}, "Lid sensor: unavailable\n"},
                      SensorCase{"Angle", {test::angleReport(90)}, "Lid sensor: available\nLid angle: 90.0\u00B0\n"},
                      SensorCase{"ReadFails",
                                 {test::angleReport(90), std::nullopt},
                                 "Lid sensor: available\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fake manager gets no device list at all here, where NoSensor gives it an empty one; both
// must read as unavailable.
TEST(Diagnostics, MissingFacilitiesReadAsUnavailable) {
    test::ManualTimers timers;
    LidSensor sensor([] { return std::make_unique<test::FakeHidManager>(std::nullopt); }, timers.factory());
    std::ostringstream out;
    Diagnostics::run(sensor, false, std::nullopt, out);
    EXPECT_EQ(out.str(), "Lid sensor: unavailable\nScreen capture permission: not granted\nVulkan: unavailable\n");
}

// The real executable, as a user runs it.
class SnoozleProcess : public ::testing::Test {
protected:
    struct Result {
        int exitCode;
        QString out;
        QString err;
    };

    // Finds the program through the test binary's own path, so the working directory does not
    // matter, but both must be built into the same folder.
    Result run(const QStringList& arguments, bool withDisplay) {
        const auto exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snoozle";
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        if (!withDisplay) env.remove("DISPLAY");
        env.remove("VK_INSTANCE_LAYERS");  // the validation layer may print its own notices
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(exe.string()), arguments);
        // False after 60 seconds or if the program could not start. It is an EXPECT because ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

TEST_F(SnoozleProcess, DiagnoseUnderX) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    const auto r = run({"--live", "--diagnose"}, true);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const auto lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();  // three lines and the final line feed
    // Needs a machine without a lid angle sensor; a readable one would also add an angle line and
    // change the count above.
    EXPECT_EQ(lines[0], "Lid sensor: unavailable");
    EXPECT_EQ(lines[1], "Screen capture permission: granted");
    EXPECT_TRUE(lines[2].startsWith("Vulkan: ")) << lines[2].toStdString();
    EXPECT_NE(lines[2], "Vulkan: unavailable");
    EXPECT_EQ(lines[3], "");
}

// A missing permission is a finding, not an error, so the exit code stays 0.
TEST_F(SnoozleProcess, DiagnoseWithoutDisplayIsNotGranted) {
    const auto r = run({"--diagnose"}, false);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("Screen capture permission: not granted\n")) << r.out.toStdString();
}

// Without a usable X display the program says what it needs and ends, instead of Qt's abort.
TEST_F(SnoozleProcess, WithoutAnXDisplayItSaysSoAndEnds) {
    struct Case {
        const char* name;
        std::map<QString, QString> set;
        const char* message;
    };
    const Case cases[] = {
        {"no DISPLAY", {}, "Snoozle needs an X11 session: no display could be opened.\n"},
        {"unreachable display", {{"DISPLAY", ":9999"}}, "Snoozle needs an X11 session: no display could be opened.\n"},
        {"Wayland only", {{"WAYLAND_DISPLAY", "wayland-9"}},
         "Snoozle needs an X11 session: this Wayland session has no X11 display.\n"},
    };
    const auto exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snoozle";
    for (const auto& c : cases) {
        QProcess process;
        // The inherited display and platform settings go first, so that each case sees just the
        // variables in its `set`.
        auto env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        for (const auto& [name, value] : c.set) env.insert(name, value);
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(exe.string()), {});
        ASSERT_TRUE(process.waitForFinished(60000)) << c.name;
        // An abort would end the process by a signal and show as CrashExit, so this tells a
        // deliberate exit from a crash.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(process.exitCode(), 1) << c.name;
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()).toStdString(), c.message) << c.name;
    }
}

// Started without a display, so the normal start that follows ends by itself and run() need not
// wait for an open application.
TEST_F(SnoozleProcess, LookalikeArgumentDoesNotSelectTheDiagnostic) {
    const auto r = run({"--diagnose=1"}, false);
    EXPECT_FALSE(r.out.contains("Lid sensor:")) << r.out.toStdString();
}

}  // namespace
}  // namespace snoozle
