/*
 * Turns bytes into padded base64 text and back, three bytes against four characters at a time.
 * Both directions pack a group into the low 24 bits of one integer and cut it apart again. The
 * decoder's lookup table is computed from the encoder's alphabet, so the two cannot disagree on a
 * digit.
 */
#include "platform/Base64.h"

#include <array>
#include <cstdint>

namespace snoozle::platform {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> values = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return table;
}();

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // The length is a multiple of four here, so text that is not empty has at least four
    // characters and size() - 2 is in range.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the last group may be padded; a '=' elsewhere is looked up, gives -1 and fails the
        // decode. "TQ==" has the digits 19 and 16: the group becomes 0x4D0000 and the single byte
        // 0x4D comes out.
        const std::size_t digits = last ? 4 - padding : 4;
        uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            int value = 0;
            if (j < digits) {
                value = values[static_cast<unsigned char>(text[i + j])];
                if (value < 0) return std::nullopt;
            }
            group = group << 6 | static_cast<uint32_t>(value);
        }
        bytes.push_back(static_cast<char>(group >> 16));
        if (digits > 2) bytes.push_back(static_cast<char>(group >> 8 & 0xFF));
        if (digits > 3) bytes.push_back(static_cast<char>(group & 0xFF));
    }
    return bytes;
}

std::string encodeBase64(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        // n bytes fill n + 1 digits: the lone byte 0x4D gives 19 and 16, "TQ", then "==".
        for (std::size_t j = 0; j < 4; ++j)
            text.push_back(j <= n ? alphabet[group >> (18 - 6 * j) & 0x3F] : '=');
    }
    return text;
}

}  // namespace snoozle::platform
