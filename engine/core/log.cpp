/*
 * Keeps one process-wide log behind a single mutex: a written line goes to stderr if its level is
 * high enough, and in either case to the end of a bounded ring. The other methods set those two
 * limits, or copy, empty and search the ring, under the same lock as the writers.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>

namespace eng {
namespace {
struct LogState {
    std::mutex mutex;  // libraries may log from their own threads (audio callback)
    std::deque<LogEntry> ring;
    std::size_t capacity = 1000;
    LogLevel printLevel = LogLevel::Info;
};
LogState& state() {
    static LogState s;
    return s;
}
const char* prefix(LogLevel l) {
    switch (l) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "";
}
}  // namespace

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A string_view need not end in a null character, so its length is passed as the precision.
    if (level >= s.printLevel) std::fprintf(stderr, "[%s] %.*s\n", prefix(level), int(text.size()), text.data());
    s.ring.push_back({level, std::string(text)});
    while (s.ring.size() > s.capacity) s.ring.pop_front();
}

void Log::setPrintLevel(LogLevel level) {
    std::lock_guard lock(state().mutex);
    state().printLevel = level;
}

void Log::setRingCapacity(std::size_t lines) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Zero becomes one, so the newest line is still kept.
    s.capacity = lines ? lines : 1;
    while (s.ring.size() > s.capacity) s.ring.pop_front();
}

std::vector<LogEntry> Log::recent() {
    std::lock_guard lock(state().mutex);
    // The copy is built while the lock is held, so later writes don't change what the caller
    // reads.
    return {state().ring.begin(), state().ring.end()};
}

void Log::clear() {
    std::lock_guard lock(state().mutex);
    state().ring.clear();
}

bool Log::contains(std::string_view needle) {
    std::lock_guard lock(state().mutex);
    for (auto& e : state().ring)
        if (e.text.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace eng
