/*
 * Keeps the plain device's short console and sends editor output and shared texts to the Python
 * side, or without it to observers and a local map.
 */
#include "blocks/blockdevice.h"

#include "blocks/iseditor.h"
#ifdef VANTOR_HAS_PYTHON
#include "python/adb.h"
#endif

void blockhost::printminiconsole(const std::string& text) {
    std::string line = text;
    // Strips a single line end: "a\n\n" is kept as "a\n", still one entry.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    consolelines.push_back(line);
    while (consolelines.size() > 3) consolelines.erase(consolelines.begin());
    if (onprint) onprint(line);
}

// Unlike a print, this neither calls onprint nor strips a trailing line end.
void blockhost::changelastlineminiconsole(const std::string& text) {
    if (consolelines.empty())
        consolelines.push_back(text);
    else
        consolelines.back() = text;
}

namespace blockconsole {
#ifdef VANTOR_HAS_PYTHON
void cout(const std::string& s) { iseditor::cout(s); }
void changelastline(const std::string& s) { iseditor::changelastline(s); }
#else
// Without the editor console the output goes to its observers only.
void cout(const std::string& s) {
    if (iseditor::onCout) iseditor::onCout(s);
}
void changelastline(const std::string& s) {
    if (iseditor::onChangeLastLine) iseditor::onChangeLastLine(s);
}
#endif
}  // namespace blockconsole

std::map<std::string, std::string>& blockgvarp() {
#ifdef VANTOR_HAS_PYTHON
    return Quenlet::AdbFunction::gvarp;
#else
    // Created on the first call and then reused, so callers share one map.
    static std::map<std::string, std::string> d;
    return d;
#endif
}
