// Multi-language names of data texts (device, part, item and scene names, 3D texts, authored messages):
// parts tagged "[FR]", "[EN]" or "[SP]", either separated by "|" or run on one after the other.
#include <optional>
#include <string_view>
#include <vector>

#include "core/vantormain.h"
#include "engine/core/text.h"
#include "localisation/language.h"

namespace {

bool startswithtag(std::string_view s) {
    return s.starts_with("[FR]") || s.starts_with("[EN]") || s.starts_with("[SP]");
}

// First part that begins with the tag, without the tag; nullopt when no part does.
std::optional<std::string> taggedpart(const std::vector<std::string>& parts, std::string_view tag) {
    for (const std::string& p : parts) {
        if (p.size() >= 4 && std::string_view(p).starts_with(tag)) return p.substr(4);
    }
    return std::nullopt;
}

}  // namespace

std::string vantormain::tolanguagespecific(const std::string& s) {
    if (s.find('|') == std::string::npos) return s;
    // Empty parts are kept (a run-on rebuild of a separated text makes some); they carry no tag.
    const std::vector<std::string> parts = eng::text::split(s, '|');
    const std::string& lang = language::newlang;
    if (lang == "fr") {
        if (auto p = taggedpart(parts, "[FR]")) return *p;
    } else if (lang == "sp") {
        if (auto p = taggedpart(parts, "[SP]")) return *p;
    }
    // English serves every other language, and French or Spanish when their part is absent. Parts are
    // returned untrimmed: spaces after a tag are part of the text.
    if (auto p = taggedpart(parts, "[EN]")) return *p;
    return s;
}

std::string vantormain::tolanguagespecific2(const std::string& s) {
    // Only a run-on name is rebuilt: its first "[" opens a tag and nothing but blanks stands before it.
    // Rebuilding any text with a "[" would drop what stands before the first bracket ("Robot [v2]" would
    // show "[v2]"), so ordinary bracketed names are left as they are.
    const std::size_t first = s.find('[');
    if (first == std::string::npos || !eng::text::trim(std::string_view(s).substr(0, first)).empty() ||
        !startswithtag(std::string_view(s).substr(first)))
        return tolanguagespecific(s);
    const std::vector<std::string> pieces = eng::text::split(s, '[');
    std::string rebuilt = "[" + pieces[1];
    for (std::size_t i = 2; i < pieces.size(); ++i) rebuilt += "|[" + pieces[i];
    return tolanguagespecific(rebuilt);
}
