#pragma once

#include <string>
#include <string_view>

namespace snoozle::platform {

// The system log of one category: journald with SUBSYSTEM= and CATEGORY= fields, or standard error
// when no journal runs. Messages are fixed texts whose arguments are public unless written with
// the *Private calls, whose argument never reaches the log.
class Log {
public:
    enum class Level { debug, info, error };

    static const Log& effect();
    static const Log& catalog();

    explicit Log(std::string category);

    void info(std::string_view message) const { write(Level::info, message); }
    void error(std::string_view message) const { write(Level::error, message); }
    void debug(std::string_view message) const { write(Level::debug, message); }

    // `format` holds one "%s", replaced by "<private>" in the written line.
    void errorPrivate(std::string_view format) const;

    void write(Level level, std::string_view message) const;

    static constexpr const char* subsystem = "com.grelm.wask1";

private:
    std::string category_;
};

}  // namespace snoozle::platform
