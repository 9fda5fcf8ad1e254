/*
 * Catches fatal signals and writes a text report from facts prepared in advance. install() fills
 * the shared state, sets up a pipe and an alternate stack, and only then hooks the signals;
 * uninstall() unhooks them before it closes the pipe. In the handler, backtrace lines go through
 * the pipe so their folders can be cut off before they reach the file. The report is written under
 * a partial name and renamed at the end, so a reader looking for the final extension does not meet
 * one still being written.
 */
#include "app/CrashReportWriter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace snoozle {
namespace {

// The position in this array also indexes HandlerState::previous, so install and uninstall must
// walk it in the same order.
constexpr std::array<int, 5> caughtSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int maxFrames = 64;
constexpr std::size_t pathCapacity = 4096;
constexpr std::size_t headerCapacity = 2048;

// Everything the handler reads is prepared here before the handler is installed.
struct HandlerState {
    char partialPath[pathCapacity] = {};
    char finalPath[pathCapacity] = {};
    char header[headerCapacity] = {};
    std::size_t headerLength = 0;
    int pipeRead = -1;
    int pipeWrite = -1;
    struct sigaction previous[caughtSignals.size()] = {};
    stack_t previousStack = {};
    bool installed = false;
};

HandlerState state;
// The first thread to exchange this from 0 to 1 writes the report.
std::atomic<int> handling{0};
// After a stack overflow the normal stack has no room for a handler, so it runs on this one.
alignas(16) char alternateStack[64 * 1024];

void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        // write() may take only part of the data, so the loop goes on from where it stopped.
        // Errors other than an interruption drop the rest, as a handler has nobody to report to.
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

void writeNumber(int fd, long value) {
    char digits[24];
    std::size_t i = sizeof digits;
    const bool negative = value < 0;
    // Negating as unsigned keeps the smallest long defined, where a signed negation would
    // overflow.
    unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && i > 1);
    // The digits are filled from the back and the loop leaves index 0 free for this sign. For -11
    // the digits land at 23 and 22 and the sign at 21, so 3 characters are written.
    if (negative) digits[--i] = '-';
    writeAll(fd, digits + i, sizeof digits - i);
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// backtrace_symbols_fd names each frame's file with its full path; only the file name is kept.
void writeFrameLine(int fd, const char* line, std::size_t length) {
    std::size_t end = length;
    for (std::size_t i = 0; i < length; ++i) {
        // The file name ends at '(' or at " [", and the search for the last slash stops there.
        // "/usr/lib/libx.so(f+0x1) [0x2]" becomes "libx.so(f+0x1) [0x2]".
        if (line[i] == '(' || (line[i] == ' ' && i + 1 < length && line[i + 1] == '[')) {
            end = i;
            break;
        }
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (line[i] == '/') start = i + 1;
    writeAll(fd, line + start, length - start);
    writeAll(fd, "\n", 1);
}

void copyFrames(int from, int to) {
    char line[1024];
    std::size_t used = 0;
    char chunk[1024];
    for (;;) {
        const ssize_t n = ::read(from, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // The pipe's write end is still open, so no end of file comes. The read end is
        // non-blocking, and an empty pipe returns an error that ends the loop instead of hanging
        // the crashing process.
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (c == '\n') {
                writeFrameLine(to, line, used);
                used = 0;
            } else if (used < sizeof line) {
                line[used++] = c;  // longer lines are cut
            }
        }
    }
    // The last line may lack its newline, and its text would otherwise be lost.
    if (used > 0) writeFrameLine(to, line, used);
}

void onCrash(int sig, siginfo_t*, void*) {
    if (handling.exchange(1) == 0) {
        const int fd = ::open(state.partialPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeText(fd, "Snoozle crash report 1\nsignal: ");
            writeNumber(fd, sig);
            writeText(fd, " ");
            writeText(fd, signalName(sig));
            writeText(fd, "\n");
            writeAll(fd, state.header, state.headerLength);
            writeText(fd, "backtrace:\n");
            void* frames[maxFrames];
            const int count = backtrace(frames, maxFrames);
            if (state.pipeWrite >= 0 && state.pipeRead >= 0) {
                backtrace_symbols_fd(frames, count, state.pipeWrite);
                copyFrames(state.pipeRead, fd);
            }
            ::fsync(fd);
            ::close(fd);
            ::rename(state.partialPath, state.finalPath);
        }
    } else {
        // Another thread is writing the report; it ends the process.
        for (;;) ::pause();
    }
    // The handler was reset on entry: the re-raised signal (blocked until we return) ends the process.
    ::raise(sig);
}

bool copyInto(char* target, std::size_t capacity, const std::string& text) {
    // The terminating null needs a byte too: with a capacity of 4096, 4095 characters fit and 4096
    // are refused.
    if (text.size() + 1 > capacity) return false;
    std::memcpy(target, text.c_str(), text.size() + 1);
    return true;
}

// One line of printable text.
std::string oneLine(const std::string& text) {
    std::string out;
    // A line break in a value would start a new line in the report, which is read back line by
    // line. The cast keeps UTF-8 bytes above 0x7f from looking like negative control characters.
    for (const char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '_' : c;
    return out.substr(0, 200);
}

}  // namespace

bool CrashReportWriter::install(const std::filesystem::path& folder, const std::string& release,
                                const std::string& environment) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return false;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 error);

    // The report's name is fixed now: the handler cannot format time or ask for the process id.
    const std::string stem = std::to_string(static_cast<long long>(std::time(nullptr))) + "-" + std::to_string(::getpid());
    const std::string header = "release: " + oneLine(release) + "\nenvironment: " + oneLine(environment) + "\n";
    // The new facts are built aside, so a path that is too long returns false with the installed
    // handler still intact.
    HandlerState next;
    if (!copyInto(next.finalPath, pathCapacity, (folder / (stem + extension)).string()) ||
        !copyInto(next.partialPath, pathCapacity, (folder / (stem + ".partial")).string()) ||
        !copyInto(next.header, headerCapacity, header))
        return false;
    next.headerLength = header.size();

    // Without this, our own handler would be saved as the previous one and the original could not
    // be restored.
    if (state.installed) uninstall();

    int fds[2];
    // If no pipe can be made, both ends stay -1 and the handler writes the report without frames.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        next.pipeRead = fds[0];
        next.pipeWrite = fds[1];
    }

    // glibc loads its unwinder on the first backtrace(): do that here, outside any handler.
    void* frames[4];
    backtrace(frames, 4);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    stack.ss_flags = 0;
    ::sigaltstack(&stack, &next.previousStack);

    std::memcpy(state.partialPath, next.partialPath, pathCapacity);
    std::memcpy(state.finalPath, next.finalPath, pathCapacity);
    std::memcpy(state.header, next.header, headerCapacity);
    state.headerLength = next.headerLength;
    state.pipeRead = next.pipeRead;
    state.pipeWrite = next.pipeWrite;
    state.previousStack = next.previousStack;

    struct sigaction action{};
    action.sa_sigaction = onCrash;
    // SA_ONSTACK selects the alternate stack, and SA_RESETHAND restores the default action on
    // entry so that raising the signal again is final.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < caughtSignals.size(); ++i) ::sigaction(caughtSignals[i], &action, &state.previous[i]);
    state.installed = true;
    return true;
}

void CrashReportWriter::uninstall() {
    if (!state.installed) return;
    for (std::size_t i = 0; i < caughtSignals.size(); ++i) ::sigaction(caughtSignals[i], &state.previous[i], nullptr);
    // Only put the old stack back while ours is not in use.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_ONSTACK)) {
        if (state.previousStack.ss_sp != nullptr && !(state.previousStack.ss_flags & SS_DISABLE)) {
            ::sigaltstack(&state.previousStack, nullptr);
        } else {
            stack_t disable{};
            disable.ss_flags = SS_DISABLE;
            ::sigaltstack(&disable, nullptr);
        }
    }
    // The handlers are unhooked by now, so a later signal cannot reach these closed descriptors
    // through ours.
    if (state.pipeRead >= 0) ::close(state.pipeRead);
    if (state.pipeWrite >= 0) ::close(state.pipeWrite);
    state.pipeRead = state.pipeWrite = -1;
    state.installed = false;
}

bool CrashReportWriter::installed() { return state.installed; }

}  // namespace snoozle
