/*
 * Exposes a file's bytes through one pointer and size, backed either by a private read-only
 * mapping or by an owned vector. The storage lasts as long as the object, so spans from `bytes()`
 * must not outlive it.
 */
#include "effects/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace snoozle {

std::shared_ptr<const MappedFile> MappedFile::open(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The constructor is private, so `std::make_shared` could not call it.
    std::shared_ptr<MappedFile> result(new MappedFile);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        void* mapping = mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping != MAP_FAILED) {
            // The mapping stays valid after the descriptor is closed.
            result->mapping_ = mapping;
            result->data_ = static_cast<const uint8_t*>(mapping);
            result->size_ = std::size_t(info.st_size);
            ::close(fd);
            return result;
        }
    }
    // Not mappable (empty, a pipe, a special file): read it.
    uint8_t chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            ::close(fd);
            return nullptr;
        }
        if (n == 0) break;
        result->owned_.insert(result->owned_.end(), chunk, chunk + n);
    }
    ::close(fd);
    // Taken only after the last insert, because growing the vector can move its storage.
    result->data_ = result->owned_.data();
    result->size_ = result->owned_.size();
    return result;
}

std::shared_ptr<const MappedFile> MappedFile::fromBytes(std::vector<uint8_t> bytes) {
    std::shared_ptr<MappedFile> result(new MappedFile);
    result->owned_ = std::move(bytes);
    result->data_ = result->owned_.data();
    result->size_ = result->owned_.size();
    return result;
}

MappedFile::~MappedFile() {
    // Null when the bytes are in `owned_`, which frees itself.
    if (mapping_) munmap(mapping_, size_);
}

}  // namespace snoozle
