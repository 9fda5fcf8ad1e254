// The real catalog service's low-priority engine builds.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "app/LiveCatalogService.h"

namespace snoozle {
namespace {

// Linux keeps niceness per thread, so the thread ID is asked for and not the process.
int niceness() { return getpriority(PRIO_PROCESS, id_t(gettid())); }

TEST(LiveCatalogServiceTest, LowPriorityWorkRunsNicedOnAThreadOfItsOwn) {
    const int caller = niceness();
    // Outside the nice range of -20 to 19, so work that did not run is noticed.
    int inside = -100;
    std::thread::id thread;
    runAtLowPriority([&] {
        inside = niceness();
        thread = std::this_thread::get_id();
    });
    // A caller already nicer than the constant keeps its value.
    EXPECT_EQ(inside, std::max(caller, kLowPriorityNice));
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(niceness(), caller);  // the caller keeps its own

    EXPECT_THROW(runAtLowPriority([] { throw std::runtime_error("engine"); }), std::runtime_error);
}

}  // namespace
}  // namespace snoozle
