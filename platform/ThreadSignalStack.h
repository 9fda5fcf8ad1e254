#pragma once

namespace snoozle::platform {

// Gives the calling thread an alternate signal stack of its own when it has none, so that a crash
// handler installed with SA_ONSTACK can still run after a stack overflow in that thread. New
// threads do not inherit the stack of the thread that made them. The stack is freed when the thread
// ends. Call at the start of every thread the program starts; calling again does nothing.
void ensureThreadSignalStack();

}  // namespace snoozle::platform
