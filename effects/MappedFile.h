#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace snoozle {

// The read-only bytes of a file: mapped when it is a regular file, else read into memory.
class MappedFile {
public:
    // None when the file cannot be opened or read.
    static std::shared_ptr<const MappedFile> open(const std::filesystem::path& file);
    static std::shared_ptr<const MappedFile> fromBytes(std::vector<uint8_t> bytes);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const uint8_t> bytes() const { return {data_, size_}; }

private:
    MappedFile() = default;
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;
    std::vector<uint8_t> owned_;
};

}  // namespace snoozle
