/*
 * Keeps settings as one JSON object in memory and writes the whole object out after a change.
 * Loading goes through readFile(), scan() and parse(), and its outcome is kept in state_, which
 * tells the next save whether it may write at once, must first move a damaged file away, or must
 * read the file again. Getters copy a value under the mutex and convert the copy. Methods ending
 * in Locked expect the caller to hold that mutex, which is not recursive, so they must not call
 * the getters.
 */
#include "platform/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace snoozle::platform {
namespace {

const Log& log() { return Log::effect(); }

// The whole text must be one number: "2.5" gives 2.5, while "1-2" fails because strtod() stops at
// the second sign. Leading spaces are refused by the character check. ERANGE rejects results too
// large and, where the library reports it, too small for a double.
std::optional<double> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // Decimal notation only: no "nan", "inf" or hexadecimal forms.
    if (text.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Follows a chain of symbolic links, so a linked settings file is written through to its target.
std::filesystem::path resolved(const std::filesystem::path& file) {
    // Without this, the rename in writeFileAtomically() would replace the link itself by a plain
    // file. The hop limit ends circular links.
    auto current = file;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return current;
        auto target = std::filesystem::read_symlink(current, ec);
        if (ec) return current;
        // A relative target counts from the folder of the link, not from the working directory.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

enum class ReadResult { missing, unreadable, tooLarge, read };

// Only ENOENT counts as missing, because a missing file may be created freely, while any other
// failure may hide settings that must not be overwritten.
ReadResult readFile(const std::filesystem::path& file, std::string& text) {
    // O_NONBLOCK keeps the open from hanging when the path is a named pipe; the regular-file check
    // below then refuses it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? ReadResult::missing : ReadResult::unreadable;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadResult::unreadable;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > UserDefaults::maxFileSize) {
        ::close(fd);
        return ReadResult::tooLarge;
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::unreadable;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Checked again while reading, since the file may have grown after fstat().
        if (text.size() > UserDefaults::maxFileSize) {
            ::close(fd);
            return ReadResult::tooLarge;
        }
    }
    ::close(fd);
    return ReadResult::read;
}

// What a scan of the text before parsing finds: nesting too deep, and numbers out of the double
// range, which the parser would refuse for the whole file. Those numbers are replaced by null and
// the top-level keys holding them are reported, so only those keys are dropped.
struct Scan {
    bool tooDeep = false;
    std::string text;
    std::vector<std::string> droppedKeys;  // raw JSON string tokens
};

// Walks the raw text once, tracking open brackets and the latest top-level key. For
// {"a":[1e999],"b":2} it yields {"a":[null],"b":2} and reports "a" with its quotes. It does not
// validate the JSON; the parser does that on the resulting text.
Scan scan(const std::string& text) {
    Scan result;
    std::vector<char> open;
    bool expectingKey = false;
    std::string topKey;
    size_t copied = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            const size_t start = i++;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            ++i;
            if (open.size() == 1 && open[0] == '{' && expectingKey) {
                // An escape at the very end can carry i past the text, hence the clamp.
                topKey = text.substr(start, std::min(i, text.size()) - start);
                expectingKey = false;
            }
        } else if (c == '{' || c == '[') {
            open.push_back(c);
            if (open.size() > static_cast<size_t>(UserDefaults::maxDepth)) {
                result.tooDeep = true;
                return result;
            }
            // Strings are keys only at depth one, after the opening brace or a comma. The flag is
            // cleared once a key is taken, so a string value is not mistaken for the next key.
            expectingKey = c == '{' && open.size() == 1;
            ++i;
        } else if (c == '}' || c == ']') {
            if (!open.empty()) open.pop_back();
            ++i;
        } else if (c == ',') {
            expectingKey = open.size() == 1 && open[0] == '{';
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const size_t start = i;
            while (i < text.size() && std::string_view("0123456789+-.eE").find(text[i]) != std::string_view::npos) ++i;
            const std::string token = text.substr(start, i - start);
            // Only overflow gives infinity. A number too small, such as 1e-999, becomes zero or
            // nearly so and stays in the text.
            if (std::isinf(std::strtod(token.c_str(), nullptr))) {
                result.text.append(text, copied, start - copied);
                result.text += "null";
                copied = i;
                if (!open.empty() && open[0] == '{' && !topKey.empty()) result.droppedKeys.push_back(topKey);
            }
        } else {
            ++i;
        }
    }
    result.text.append(text, copied, std::string::npos);
    return result;
}

enum class Parsed { fine, corrupt };

// Changes values only when it returns fine, so callers keep what they had when the text is
// corrupt.
Parsed parse(const std::string& text, nlohmann::json& values) {
    auto scanned = scan(text);
    if (scanned.tooDeep) return Parsed::corrupt;
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so fails
    // the next check too.
    auto parsed = nlohmann::json::parse(scanned.text, nullptr, false);
    if (!parsed.is_object()) return Parsed::corrupt;
    for (const auto& raw : scanned.droppedKeys) {
        const auto key = nlohmann::json::parse(raw, nullptr, false);
        if (!key.is_string()) continue;
        // A key with several bad numbers is reported several times, but only the first erase
        // succeeds and logs.
        if (parsed.erase(key.get<std::string>()) > 0) {
            log().error("Dropped the setting \"" + key.get<std::string>() + "\": its value is out of range.");
        }
    }
    values = std::move(parsed);
    return Parsed::fine;
}

// The result has 16 characters, which the sorting in setAsideLocked() relies on, and its text
// order is its time order.
std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Makes a finished rename survive a power cut, as the folder entry is separate from the file's
// data. This is best effort: errors are ignored because the new file is already in place.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) { load(); }

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(configFolder() / "defaults.json");
    return defaults;
}

// Runs only from the constructor, before other threads can see the object, so it takes no lock. It
// never writes: a damaged file stays in place until the first change is saved.
void UserDefaults::load() {
    std::string text;
    switch (readFile(file_, text)) {
    case ReadResult::missing:
        return;
    case ReadResult::unreadable:
        state_ = FileState::unreadable;
        log().error("The settings file cannot be read; changes are kept in memory until it can.");
        return;
    case ReadResult::tooLarge:
        state_ = FileState::setAside;
        log().error("The settings file is too large; it will be set aside.");
        return;
    case ReadResult::read:
        if (parse(text, values_) == Parsed::corrupt) {
            state_ = FileState::setAside;
            log().error("The settings file is damaged; it will be set aside.");
        }
        return;
    }
}

// Returns a copy, so the caller can use it after the lock is gone. A stored null reads as absent.
std::optional<nlohmann::json> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end() || it->is_null()) return std::nullopt;
    return *it;
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    if (value->is_string()) return parseNumber(value->get<std::string>());
    return std::nullopt;
}

// Integers that fit are returned exactly. Everything else goes through a double and is cut towards
// zero: 2.9 gives 2, "-2.9" gives -2 and true gives 1.
std::optional<long long> UserDefaults::integerValue(const std::string& key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (value->is_number_integer() &&
        !(value->is_number_unsigned() && value->get<unsigned long long>() > std::numeric_limits<long long>::max())) {
        return value->get<long long>();
    }
    // The bound lies just below 2^63, about 9.223e18, because casting a double beyond the range of
    // long long is undefined.
    if (const auto d = doubleValue(key); d && std::isfinite(*d) && std::abs(*d) < 9.2e18) {
        return static_cast<long long>(*d);
    }
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number_integer()) return value->dump();
    if (value->is_number()) return value->dump();
    return std::nullopt;
}

// One element that is not a string makes the whole array read as absent; an empty array gives an
// empty vector.
std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    const auto value = object(key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& element : *value) {
        if (!element.is_string()) return std::nullopt;
        result.push_back(element.get<std::string>());
    }
    return result;
}

// A string always gives an answer: "yes" and "2" are true, while "0", "True" and other text are
// false.
std::optional<bool> UserDefaults::optionalBool(const std::string& key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    if (value->is_string()) {
        const auto s = value->get<std::string>();
        if (s == "YES" || s == "yes" || s == "true" || s == "TRUE") return true;
        if (const auto n = parseNumber(s)) return *n != 0;
        return false;
    }
    return std::nullopt;
}

bool UserDefaults::boolValue(const std::string& key) const { return optionalBool(key).value_or(false); }

// The new value holds in memory even when saving fails, and the next change tries to save
// everything again.
void UserDefaults::set(const std::string& key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    persistLocked();
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values_.erase(key) == 0) return;
    persistLocked();
}

// Logs the first failure of a run only, or each further change would repeat it. A successful save
// arms it again.
void UserDefaults::reportSaveFailureLocked(const std::string& message) {
    if (saveFailureLogged_) return;
    saveFailureLogged_ = true;
    log().error(message);
}

// Returns true once nothing is left at target, and false when the damaged file is still there and
// must not be overwritten.
bool UserDefaults::setAsideLocked(const std::filesystem::path& target) {
    const auto prefix = target.filename().string() + ".corrupt-";
    const auto base = prefix + utcStamp();
    const auto folder = target.parent_path();
    // Copies made within the same second are numbered after the highest one still there, so a
    // name freed by pruning is never reused for a newer copy.
    int first = 1;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const auto name = entry.path().filename().string();
        if (name == base) first = std::max(first, 2);
        // With "-3" and "-9" present for this second, the next copy gets "-10".
        if (name.starts_with(base + "-")) first = std::max(first, std::atoi(name.c_str() + base.size() + 1) + 1);
    }
    bool moved = false;
    for (int n = first; n < first + 1000 && !moved; ++n) {
        const auto aside = folder / (n == 1 ? base : base + "-" + std::to_string(n));
        // RENAME_NOREPLACE makes the kernel refuse a name that is taken, so an existing copy is
        // not overwritten even if it appears after the listing; the loop then tries the next
        // number.
        if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            moved = true;
        } else if (errno == ENOENT) {
            moved = true;  // gone meanwhile: nothing to keep
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (!moved) return false;

    // Keep the newest copies only.
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(prefix)) copies.push_back(name);
    }
    std::sort(copies.begin(), copies.end(), [&](const std::string& a, const std::string& b) {
        // Same stamp: "-2" after none, "-10" after "-9".
        const auto stamp = [&](const std::string& s) { return s.substr(prefix.size(), 16); };
        if (stamp(a) != stamp(b)) return stamp(a) < stamp(b);
        // A shorter name has the smaller number, as plain text order would put "-10" before "-9".
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
    // The oldest come first: with 7 copies and 5 kept, indexes 0 and 1 are removed.
    for (size_t i = 0; i + keptCopies < copies.size(); ++i) std::filesystem::remove(folder / copies[i], ec);
    return true;
}

// Settles the state of the file on disk first and writes only once that is fine. Each early return
// leaves the values in memory, so a later change retries.
void UserDefaults::persistLocked() {
    const auto target = resolved(file_);
    // The file could not be read at load time, so its content is still unknown. It is read again
    // now and merged, because writing straight away would lose the settings in it.
    if (state_ == FileState::unreadable) {
        std::string text;
        nlohmann::json onDisk = nlohmann::json::object();
        switch (readFile(target, text)) {
        case ReadResult::unreadable:
            reportSaveFailureLocked("Settings were not saved: the settings file cannot be read.");
            return;
        case ReadResult::missing:
            state_ = FileState::fine;
            break;
        case ReadResult::tooLarge:
            state_ = FileState::setAside;
            break;
        case ReadResult::read:
            if (parse(text, onDisk) == Parsed::fine) {
                // Merges by top-level key: {"a":1,"b":2} on disk and {"b":3} in memory give
                // {"a":1,"b":3}.
                onDisk.update(values_);  // this session's changes win
                values_ = std::move(onDisk);
                state_ = FileState::fine;
            } else {
                state_ = FileState::setAside;
            }
            break;
        }
    }
    if (state_ == FileState::setAside) {
        if (!setAsideLocked(target)) {
            reportSaveFailureLocked("Settings were not saved: the damaged settings file could not be set aside.");
            return;
        }
        // Set before the write, so that a failed write does not set anything aside a second time.
        state_ = FileState::fine;
    }
    // The replace handler turns invalid UTF-8 into the replacement character; by default dump()
    // would throw.
    if (!writeFileAtomically(target, values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n")) {
        reportSaveFailureLocked("Settings were not saved: the settings file could not be written.");
        return;
    }
    syncFolder(target.parent_path());
    saveFailureLogged_ = false;
}

}  // namespace snoozle::platform
