#pragma once
// Diagnostic log: levels, to stderr and to a ring buffer a debug panel can read.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Debug, Info, Warning, Error };

struct LogEntry {
    LogLevel level;
    std::string text;
};

class Log {
public:
    static void write(LogLevel level, std::string_view text);
    static void debug(std::string_view t) { write(LogLevel::Debug, t); }
    static void info(std::string_view t) { write(LogLevel::Info, t); }
    static void warning(std::string_view t) { write(LogLevel::Warning, t); }
    static void error(std::string_view t) { write(LogLevel::Error, t); }

    // Lines below this level are kept in the ring but not printed (tests silence Info).
    static void setPrintLevel(LogLevel level);
    static void setRingCapacity(std::size_t lines);
    static std::vector<LogEntry> recent();  // oldest first
    static void clear();
    // True when some line of the ring contains `needle` (handy for tests of logged failures).
    static bool contains(std::string_view needle);
};

}  // namespace eng
