#include "blocks/blockdevice.h"

void blockhost::printminiconsole(const std::string& text) {
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    consolelines.push_back(line);
    while (consolelines.size() > 3) consolelines.erase(consolelines.begin());
    if (onprint) onprint(line);
}

void blockhost::changelastlineminiconsole(const std::string& text) {
    if (consolelines.empty())
        consolelines.push_back(text);
    else
        consolelines.back() = text;
}

namespace blockconsole {
void cout(const std::string& s) {
    if (coutsink) coutsink(s);
}
void changelastline(const std::string& s) {
    if (changelastlinesink) changelastlinesink(s);
}
}  // namespace blockconsole
