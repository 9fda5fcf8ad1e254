#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace snoozle::platform {

// Standard base64 (RFC 4648 alphabet "+/"), padding required, no white space or other characters.
std::optional<std::string> decodeBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);

}  // namespace snoozle::platform
