/*
 * Connects the program to the desktop: clipboard text, opening an address and finding mounted
 * drives. The clipboard goes through SDL while a GL window is current and through a string in the
 * process otherwise. openUrl checks the scheme, repairs and encodes the address, then starts the
 * opener and waits for it. mountedDrives joins its sources by device: labels are collected first,
 * then each kept mount line is matched to a label and to a removable flag. microbitDrives only
 * filters such a list.
 */
#include "engine/ui/os.h"

#include <SDL2/SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/text.h"

extern char** environ;

namespace eng {

namespace {
// Allocated once and not deleted, so the string stays usable while other static objects are being
// destroyed at exit.
std::string& localClipboard() {
    static std::string* s = new std::string();  // the process's own clipboard when no window is open
    return *s;
}
// SDL video alone is not enough: a GL window must be current on the calling thread, otherwise
// callers fall back to the process's string.
bool windowed() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GL_GetCurrentWindow() != nullptr; }
}  // namespace

void Clipboard::setText(std::string_view utf8) {
    // Stored even with a window open, so text() still has an answer when SDL reports no text or
    // the window has closed.
    localClipboard() = std::string(utf8);
    if (windowed()) SDL_SetClipboardText(localClipboard().c_str());
}

std::string Clipboard::text() {
    if (windowed() && SDL_HasClipboardText()) {
        // SDL allocates this string for the caller: it is copied first and then released with
        // SDL_free. A null result reads as empty text.
        char* t = SDL_GetClipboardText();
        std::string out = t ? t : "";
        SDL_free(t);
        return out;
    }
    return localClipboard();
}

// Works byte by byte, so a multi-byte character becomes several escapes. For example "a b%20%"
// gives "a%20b%20%25": the blank is encoded, the existing escape stays and the last percent sign
// is bare. Encoding a result again leaves it unchanged.
std::string encodeUrl(std::string_view a) {
    static const char* hex = "0123456789ABCDEF";
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto c = static_cast<unsigned char>(a[i]);
        bool keep = c > 0x20 && c < 0x7f && std::string_view("\"<>\\^`{|}").find(char(c)) == std::string_view::npos;
        // A percent sign already starting an escape stays; a bare one is encoded.
        if (c == '%' && !(i + 2 < a.size() && isHex(a[i + 1]) && isHex(a[i + 2]))) keep = false;
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool openUrl(std::string_view address) {
    std::string lower = text::toLower(address.substr(0, 8));
    bool ok = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
    if (!ok) {
        Log::warning("open address: refused (only http, https and mailto): " + std::string(address.substr(0, 200)));
        return false;
    }
    // Valid UTF-8 first: bad bytes become U+FFFD before encoding.
    std::string url = encodeUrl(text::toUtf8(text::toUtf16(address)));
    const char* opener = std::getenv("VANTOR_URL_OPENER");
    std::string prog = opener && *opener ? opener : "xdg-open";
    // The array must end in null. It points into prog and url, so both strings have to outlive the
    // spawn call.
    char* argv[] = {prog.data(), url.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) {
        Log::warning("open address: cannot start " + prog);
        return false;
    }
    // The opener hands the address on and returns; reap it so no zombie stays.
    int status = 0;
    waitpid(pid, &status, 0);
    // True means the opener was started and waited for; its exit status is not examined.
    return true;
}

namespace {
// The value of `digits` in base, or -1 when they are not all digits of it.
int digitsValue(std::string_view digits, int base) {
    // "040" in base 8 runs 0, 4, 32, which is a blank. The callers pass two or three characters,
    // so v cannot overflow; an empty string would give 0. The 99 for other characters is above
    // both bases in use.
    int v = 0;
    for (char c : digits) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        if (d >= base) return -1;
        v = v * base + d;
    }
    return v;
}
}  // namespace

std::vector<Drive> mountedDrives(const DriveSources& from) {
    std::vector<Drive> out;
    std::ifstream mounts(from.mounts);
    std::string line;
    // Labels by device from the by-label folder (links to the device nodes).
    std::vector<std::pair<std::string, std::string>> labels;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(from.labels, ec)) {
        // The link is resolved to its device node, because the mount loop compares canonical
        // device paths.
        auto target = std::filesystem::weakly_canonical(e.path(), ec);
        // Names there escape blanks as \x20.
        std::string name = e.path().filename().string(), label;
        for (std::size_t i = 0; i < name.size(); ++i) {
            int v = -1;
            if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') v = digitsValue(name.substr(i + 2, 2), 16);
            if (v >= 0) {
                label += char(v);
                i += 3;
            } else {
                label += name[i];
            }
        }
        labels.emplace_back(target.string(), label);
    }
    while (std::getline(mounts, line)) {
        std::istringstream ls(line);
        std::string dev, dir, type;
        ls >> dev >> dir >> type;
        // Only mounts backed by a device node pass; entries such as proc or tmpfs, and loop
        // devices, are dropped.
        if (dev.rfind("/dev/", 0) != 0 || dev.rfind("/dev/loop", 0) == 0) continue;
        Drive d;
        // Blanks in mount points are written \040.
        for (std::size_t i = 0; i < dir.size(); ++i) {
            int v = dir[i] == '\\' && i + 3 < dir.size() ? digitsValue(dir.substr(i + 1, 3), 8) : -1;
            if (v >= 0) {
                d.path += char(v);
                i += 3;
            } else {
                d.path += dir[i];
            }
        }
        d.fileSystem = (type == "vfat" || type == "msdos") ? "FAT" : type;
        // "/dev/sdb1" loses its first four characters, and "/sdb1" is appended to the configured
        // device folder. Resolving links here too lets a mount through an alias match its label.
        auto canon = std::filesystem::weakly_canonical(from.devices + dev.substr(4), ec).string();
        for (auto& [t, l] : labels)
            if (t == canon) d.label = l;
        // Removable: the block device's flag in sysfs (partitions ask their disk).
        std::string base = std::filesystem::path(canon).filename().string();
        // Characters are cut from the end until a removable file can be read: "sdb1" falls back to
        // "sdb", and "nvme0n1p2" to "nvme0n1". If no name has one, removable stays false.
        for (std::string b = base; !b.empty(); b.pop_back()) {
            std::ifstream rm(from.sysBlock + "/" + b + "/removable");
            int v = 0;
            if (rm >> v) {
                d.removable = v == 1;
                break;
            }
        }
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<Drive> microbitDrives(const std::vector<Drive>& drives) {
    std::vector<Drive> out;
    for (auto& d : drives)
        if (d.label.rfind("MICROBIT", 0) == 0) out.push_back(d);
    if (!out.empty()) return out;
    for (auto& d : drives)
        if (d.removable && d.fileSystem == "FAT") return {d};
    return out;
}

}  // namespace eng
