#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace snoozle {

// The one error of the renderers: no usable GPU.
class RendererError : public std::runtime_error {
public:
    enum class Code { unavailable };

    static RendererError unavailable() { return RendererError(Code::unavailable); }

    Code code() const { return code_; }
    // The user-visible description.
    std::string localizedDescription() const { return what(); }

    friend bool operator==(const RendererError& a, const RendererError& b) { return a.code_ == b.code_; }

private:
    explicit RendererError(Code code) : std::runtime_error("Vulkan is unavailable on this computer."), code_(code) {}
    Code code_;
};

// A resource file (or a shader function a library should hold) that is missing or cannot be read.
class CorruptFileError : public std::runtime_error {
public:
    explicit CorruptFileError(std::optional<std::filesystem::path> file = std::nullopt)
        : std::runtime_error(file ? "The file \"" + file->filename().string() + "\" couldn't be opened because it isn't in the correct format."
                                  : std::string("The file couldn't be opened because it isn't in the correct format.")),
          file_(std::move(file)) {}

    // The file it concerns, when there is one.
    const std::optional<std::filesystem::path>& file() const { return file_; }

private:
    std::optional<std::filesystem::path> file_;
};

// A resource file that is not there.
class NoSuchFileError : public std::runtime_error {
public:
    explicit NoSuchFileError(std::filesystem::path file)
        : std::runtime_error("The file \"" + file.filename().string() +
                             "\" couldn't be opened because there is no such file."),
          file_(std::move(file)) {}

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace snoozle

template <>
struct std::hash<snoozle::RendererError> {
    std::size_t operator()(const snoozle::RendererError& error) const noexcept {
        return std::hash<int>()(static_cast<int>(error.code()));
    }
};
