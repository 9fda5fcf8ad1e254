/*
 * Keeps the process-wide thread start hook and the Device functions that need no GPU of their own.
 * Loading a library file reads it whole into memory and passes the bytes to the virtual
 * makeLibrary, which parses them.
 */
#include "gpu/Device.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <vector>

#include "gpu/RecordingDevice.h"

namespace snoozle::gpu {

namespace {
std::atomic<void (*)()> threadStartHook{nullptr};
}  // namespace

void setThreadStartHook(void (*hook)()) { threadStartHook.store(hook); }

void runThreadStartHook() {
    // Loaded once, so a concurrent setThreadStartHook cannot change the pointer between test and
    // call.
    if (auto* hook = threadStartHook.load()) hook();
}

std::shared_ptr<RecordingDevice> Device::makeRecording() { return RecordingDevice::make(); }

std::shared_ptr<Library> Device::makeLibrary(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error("Shader library \"" + name + "\" cannot be read");
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error("Shader library \"" + name + "\" cannot be read");
    return makeLibrary(std::as_bytes(std::span<const char>(bytes)), name);
}

}  // namespace snoozle::gpu
