/*
 * Manages the desktop entry that starts the program at login and tells whether that entry is in
 * force. Asking for the state, enabling and disabling all go through file(), which gives no path
 * when the identifier is unfit for a file name; state() answers that with a value, the other two
 * throw. Writing quotes the command line first and then escapes it as a key-file string. Reading
 * goes the other way: desktopEntry undoes the string escapes, after which execArguments can split
 * a command.
 */
#include "platform/Autostart.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/Paths.h"

namespace snoozle::platform {

namespace {

// Walks the text one code point at a time: the lead byte fixes how many continuation bytes must
// follow. C0 and C1 are refused as leads because they could only begin overlong forms.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (c < 0x80) extra = 0;
        else if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        // A sequence cut off by the end of the text is refused here, which also keeps the reads
        // below in bounds.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        // Overlong three- and four-byte forms, surrogates and values past U+10FFFF.
        if (extra == 2) {
            const auto d = static_cast<unsigned char>(text[i + 1]);
            // For example, ED A0 80 would decode to the surrogate U+D800, and E0 80 80 is an
            // overlong zero.
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0)) return false;
        } else if (extra == 3) {
            const auto d = static_cast<unsigned char>(text[i + 1]);
            if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90)) return false;
        }
        i += extra + 1;
    }
    return true;
}

// The key file's escapes of string values.
std::string escapeString(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string unescapeString(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
            // An unknown escape keeps both of its characters, so no text is lost.
            out += '\\';
            out += next;
        }
    }
    return out;
}

// The carriage return is stripped only at the end, which lets files with CRLF line ends parse.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// No path separator passes and a leading dot is refused, so the identifier stays a single, visible
// file name inside the folder.
bool validIdentifier(const std::string& id) {
    if (id.empty() || id.front() == '.') return false;
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Autostart::Autostart(std::string bundleIdentifier, std::filesystem::path executable,
                     std::optional<std::filesystem::path> folder)
    : bundleIdentifier_(std::move(bundleIdentifier)), executable_(std::move(executable)),
      folder_(folder ? std::move(*folder) : defaultFolder()) {}

std::filesystem::path Autostart::defaultFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value is ignored and the folder under HOME is used instead.
    if (config && config[0] == '/') return std::filesystem::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".config" / "autostart";
}

std::optional<std::filesystem::path> Autostart::file() const {
    if (!validIdentifier(bundleIdentifier_)) return std::nullopt;
    return folder_ / (bundleIdentifier_ + ".desktop");
}

Autostart::State Autostart::state() const {
    const auto path = file();
    if (!path) return State::unavailable;
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link is not absent; it fails the
    // regular-file test below and reads as unreadable.
    const auto status = std::filesystem::symlink_status(*path, ec);
    // Tested before the error code, because a missing path may set that as well.
    if (status.type() == std::filesystem::file_type::not_found) return State::absent;
    if (ec || !std::filesystem::is_regular_file(*path, ec)) return State::unreadable;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return State::unreadable;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return State::unreadable;
    // An empty file ends up unreadable too, since it holds no [Desktop Entry] group.
    const auto entry = desktopEntry(text.str());
    if (!entry) return State::unreadable;
    const auto hidden = entry->find("Hidden");
    // The comparison is exact: only lowercase "true" here, or "false" for the GNOME key below,
    // disables the entry. Missing keys leave it enabled.
    if (hidden != entry->end() && hidden->second == "true") return State::disabled;
    const auto gnome = entry->find("X-GNOME-Autostart-enabled");
    if (gnome != entry->end() && gnome->second == "false") return State::disabled;
    return State::enabled;
}

std::string Autostart::entryText() const {
    const std::string program = executable_.string();
    if (!executable_.is_absolute()) throw std::runtime_error("The program's location is not an absolute path.");
    if (!validUtf8(program)) throw std::runtime_error("The program's location is not valid UTF-8.");
    for (const char c : program) {
        const auto u = static_cast<unsigned char>(c);
        // Newline and tab may pass because escapeString has a written form for them.
        if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) {
            throw std::runtime_error("The program's location holds control characters.");
        }
    }
    // "%" is written "%%", which launchers turn back into "%" before they run the command; but
    // GLib also looks the program up without doing so and refuses the entry when that name does
    // not exist. A program whose path holds "%" is therefore started through env.
    std::vector<std::string> command{program, "--login-item"};
    if (program.find('%') != std::string::npos) command.insert(command.begin(), "/usr/bin/env");
    // Two layers of escaping meet here. A dollar sign in the path gets one backslash from
    // execValue, and escapeString doubles that backslash, so the file holds two backslashes before
    // the dollar sign.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Snoozle\n"
           "Exec=" + escapeString(execValue(command)) + "\n";
}

void Autostart::enable() const {
    const auto path = file();
    if (!path) throw std::runtime_error("The bundle identifier cannot name an autostart entry.");
    // The text is built before anything is written, so a path that entryText refuses leaves an
    // existing entry untouched.
    if (!writeFileAtomically(*path, entryText())) {
        throw std::runtime_error("The autostart entry " + path->string() + " could not be written.");
    }
}

void Autostart::disable() const {
    const auto path = file();
    if (!path) throw std::runtime_error("The bundle identifier cannot name an autostart entry.");
    std::error_code ec;
    // Removing a file that does not exist sets no error, so disabling twice succeeds.
    std::filesystem::remove(*path, ec);
    if (ec) throw std::runtime_error("The autostart entry " + path->string() + " could not be removed: " + ec.message());
}

// Every argument is quoted, needed or not, so blanks survive and an empty argument remains visible
// as a pair of quotes. A path /opt/50%/app is written as "/opt/50%%/app".
std::string Autostart::execValue(const std::vector<std::string>& arguments) {
    std::string exec;
    for (const auto& argument : arguments) {
        if (!exec.empty()) exec += ' ';
        exec += '"';
        for (const char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
            if (c == '%') exec += '%';
            exec += c;
        }
        exec += '"';
    }
    return exec;
}

// Splits a command line into arguments and undoes the quoting of execValue. Anything malformed
// gives no result at all rather than a partial list; an empty or blank line gives an empty list.
std::optional<std::vector<std::string>> Autostart::execArguments(std::string_view exec) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (i < exec.size()) {
        if (blank(exec[i])) {
            ++i;
            continue;
        }
        std::string argument;
        bool fieldCode = false;
        if (exec[i] == '"') {
            ++i;
            bool closed = false;
            while (i < exec.size()) {
                const char c = exec[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i == exec.size()) return std::nullopt;
                    const char next = exec[i++];
                    // Inside quotes a backslash may stand only before the four characters that
                    // execValue escapes.
                    if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
                    argument += next;
                } else if (c == '%') {
                    if (i == exec.size() || exec[i] != '%') return std::nullopt;  // no field codes in quotes
                    ++i;
                    argument += '%';
                } else {
                    argument += c;
                }
            }
            // A closing quote must end the argument: "a"b is refused, not joined into ab.
            if (!closed || (i < exec.size() && !blank(exec[i]))) return std::nullopt;
        } else {
            while (i < exec.size() && !blank(exec[i])) {
                const char c = exec[i++];
                // Quotes and backslashes have no meaning in an unquoted argument, so a"b" is
                // refused as well.
                if (c == '"' || c == '\\') return std::nullopt;
                if (c == '%') {
                    if (i == exec.size()) return std::nullopt;
                    const char code = exec[i++];
                    if (code == '%') {
                        argument += '%';
                    } else if (std::string_view("fFuUdDnNickvm").find(code) != std::string_view::npos) {
                        fieldCode = true;
                    } else {
                        return std::nullopt;
                    }
                } else {
                    argument += c;
                }
            }
            // A field code stands for arguments the launcher fills in; there are none here.
            if (fieldCode && argument.empty()) continue;
            // A code joined to other text, as in --open=%u, has no value to put in, so the whole
            // line is refused.
            if (fieldCode) return std::nullopt;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// Collects the keys of the [Desktop Entry] group with their values unescaped. The result is absent
// when that group is missing or a line is malformed.
std::optional<std::map<std::string, std::string>> Autostart::desktopEntry(std::string_view text) {
    std::map<std::string, std::string> keys;
    bool found = false;
    bool inEntry = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return std::nullopt;
            // Keys of other groups are skipped, so a Hidden key in an action group does not count.
            inEntry = line == "[Desktop Entry]";
            found = found || inEntry;
            continue;
        }
        const auto equals = line.find('=');
        // Tested before the group is considered, so a line without a key or an equals sign spoils
        // the file in any group.
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        if (!inEntry) continue;
        const std::string key(trimmed(line.substr(0, equals)));
        // The first of several equal keys wins. Trimming comes before unescaping, so a leading
        // blank written as \s stays in the value.
        if (!keys.contains(key)) keys.emplace(key, unescapeString(trimmed(line.substr(equals + 1))));
    }
    if (!found) return std::nullopt;
    return keys;
}

}  // namespace snoozle::platform
