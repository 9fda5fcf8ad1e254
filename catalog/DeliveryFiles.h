#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace snoozle {

// Small file helpers of the catalog and pack downloads. Errors are the file-system CatalogError.
namespace delivery {

// The time-out of every catalog and pack request (60 s; tests shorten it).
std::chrono::milliseconds requestTimeout();
void setRequestTimeoutForTesting(std::chrono::milliseconds timeout);

// Where a download or install has got to ("envelope", "chunks", "fsync", "extraction", "trial load",
// "release.json", "exchange"; for a catalog "pieces" and "move"); reported to a test's observer.
void reportStage(const char* stage);
void setStageObserverForTesting(std::function<void(const char*)> observer);

// A file created empty (it must not exist) and written at its end.
class AppendFile {
public:
    explicit AppendFile(const std::filesystem::path& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    void append(const char* bytes, size_t size);
    void flush();  // to storage

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// Renames `from` to `to` when nothing is at `to`; false (and nothing changed) when something is.
bool moveUnlessPresent(const std::filesystem::path& from, const std::filesystem::path& to);
// Swaps `a` and `b`, both of which exist.
void exchange(const std::filesystem::path& a, const std::filesystem::path& b);
// Flushes a folder's entries to storage; errors are ignored.
void syncFolder(const std::filesystem::path& folder);

}  // namespace delivery
}  // namespace snoozle
