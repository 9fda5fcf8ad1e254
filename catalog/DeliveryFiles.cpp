/*
 * Wraps Linux file calls so that a failed create, write, flush or rename throws CatalogError with
 * the path and the errno text. AppendFile owns its descriptor from constructor to destructor,
 * while the renames work on paths alone. The request time-out and the stage observer are
 * process-wide; the time-out is atomic, the observer is a plain function object.
 */
#include "catalog/DeliveryFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "catalog/CatalogError.h"

namespace snoozle::delivery {
namespace {

std::atomic<long long> timeoutMs{60000};
std::function<void(const char*)> stageObserver;  // set before any delivery runs

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
    throw CatalogError::fileSystem(what + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

std::chrono::milliseconds requestTimeout() { return std::chrono::milliseconds(timeoutMs.load()); }

void setRequestTimeoutForTesting(std::chrono::milliseconds timeout) { timeoutMs = timeout.count(); }

void reportStage(const char* stage) {
    if (stageObserver) stageObserver(stage);
}

void setStageObserverForTesting(std::function<void(const char*)> observer) { stageObserver = std::move(observer); }

AppendFile::AppendFile(const std::filesystem::path& path) : path_(path) {
    // O_EXCL makes creation fail when the path exists, so old bytes are never appended to; mode
    // 0600 keeps the file to its owner.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) fail("cannot create", path);
}

AppendFile::~AppendFile() {
    if (fd_ >= 0) ::close(fd_);
}

void AppendFile::append(const char* bytes, size_t size) {
    while (size > 0) {
        // A write may take fewer bytes than asked: with 10 to write and 4 taken, the loop goes on
        // with the remaining 6.
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write", path_);
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

void AppendFile::flush() {
    if (::fsync(fd_) != 0) fail("cannot flush", path_);
}

bool moveUnlessPresent(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The kernel checks and renames in one step, so nothing can appear at the target in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST || errno == ENOTEMPTY) return false;
    fail("cannot move to", to);
}

void exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) fail("cannot replace", b);
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace snoozle::delivery
