/*
 * Registers a heap block as the calling thread's signal stack and hands it to a thread-local owner
 * that unregisters it when the thread ends.
 */
#include "platform/ThreadSignalStack.h"

#include <signal.h>

#include <cstdlib>
#include <memory>

namespace snoozle::platform {
namespace {

constexpr std::size_t stackSize = 64 * 1024;

struct ThreadStack {
    std::unique_ptr<char[]> memory;
    // Runs before memory is freed, so the kernel forgets the block first. A different stack
    // registered since then is left alone.
    ~ThreadStack() {
        if (!memory) return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory.get() && !(current.ss_flags & SS_ONSTACK)) {
            stack_t disable{};
            disable.ss_flags = SS_DISABLE;
            ::sigaltstack(&disable, nullptr);
        }
    }
};

thread_local ThreadStack threadStack;

}  // namespace

void ensureThreadSignalStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0) return;
    if (!(current.ss_flags & SS_DISABLE)) return;  // this thread has one
    auto memory = std::make_unique<char[]>(stackSize);
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = stackSize;
    // Without a successful registration the local pointer frees the block.
    if (::sigaltstack(&stack, nullptr) == 0) threadStack.memory = std::move(memory);
}

}  // namespace snoozle::platform
