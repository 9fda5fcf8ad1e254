// Starts the crash handler and then crashes the way the first argument says.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/CrashReportWriter.h"
#include "platform/ThreadSignalStack.h"

namespace {

// Read at run time, so the compiler cannot see the null pointer.
volatile int* volatile target = nullptr;

volatile int depthLimit = 1 << 30;

// Recurses until the stack runs out, so the handler must run on its own stack.
[[gnu::noinline]] int deeper(int depth) {
    if (depth >= depthLimit) return 0;
    volatile char frame[512];
    frame[depth % 512] = static_cast<char>(depth);
    return deeper(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    if (!snoozle::CrashReportWriter::install(argv[1], "com.grelm.snoozle@1.0.0+7", "sandbox")) return 3;
    const char* how = argv[2];
    if (std::strcmp(how, "segv") == 0) *target = 1;
    if (std::strcmp(how, "abort") == 0) std::abort();
    if (std::strcmp(how, "throw") == 0) throw std::runtime_error("uncaught");
    if (std::strcmp(how, "fpe") == 0) std::raise(SIGFPE);
    if (std::strcmp(how, "overflow") == 0) return deeper(0);
    if (std::strcmp(how, "thread-overflow") == 0) {
        int result = 0;
        std::thread worker([&result] {
            snoozle::platform::ensureThreadSignalStack();
            result = deeper(0);
        });
        worker.join();
        return result;
    }
    if (std::strcmp(how, "exit") == 0) return 0;
    return 4;
}
