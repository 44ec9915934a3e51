/*
 * Resolves the data folders and reads or writes whole files. A folder is worked out on first
 * request and then kept, so later changes to the environment have no effect, while the setters can
 * replace the persistent and shipped folders at any time. Reading is layered, readLines() on
 * readText() on readBytes(), and an empty optional from the bottom passes straight up. Text is
 * written through writeBytes(), which reports failure as false.
 */
#include "engine/io/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/text.h"

namespace fs = std::filesystem;

namespace eng::files {
namespace {
std::string& persistent() {
    static std::string p;
    return p;
}
std::string& shipped() {
    static std::string p;
    return p;
}
}  // namespace

const std::string& persistentDataPath() {
    auto& p = persistent();
    // An empty string means "not resolved yet", so a path set beforehand wins over the
    // environment. Callers get a reference to the stored string and see later changes by the
    // setter.
    if (p.empty()) {
        if (const char* env = std::getenv("VANTOR_DATA_DIR"); env && *env) p = env;
        else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) p = std::string(xdg) + "/vantor";
        else if (const char* home = std::getenv("HOME"); home && *home) p = std::string(home) + "/.local/share/vantor";
        else p = (fs::temp_directory_path() / "vantor-data").string();
        std::error_code ec;
        fs::create_directories(p, ec);
    }
    return p;
}

void setPersistentDataPath(std::string path) {
    persistent() = std::move(path);
    std::error_code ec;
    fs::create_directories(persistent(), ec);
}

const std::string& temporaryPath() {
    static std::string p = [] {
        std::error_code ec;
        auto t = fs::temp_directory_path(ec) / "vantor";
        fs::create_directories(t, ec);
        return t.string();
    }();
    return p;
}

const std::string& shippedDataPath() {
    auto& p = shipped();
    if (p.empty()) {
        if (const char* env = std::getenv("VANTOR_SHIPPED_DIR"); env && *env) {
            p = env;
        } else {
            std::error_code ec;
            auto exe = fs::read_symlink("/proc/self/exe", ec).parent_path();
            // build/bin/<exe> in a checkout, or <prefix>/bin with data in <prefix>/share/vantor.
            for (auto cand : {exe / "../../data", exe / "../share/vantor", exe / "data", fs::current_path(ec) / "data"})
                if (fs::is_directory(cand, ec)) {
                    // Resolves the ".." parts, so the stored path does not carry them along.
                    p = fs::weakly_canonical(cand, ec).string();
                    break;
                }
            if (p.empty()) p = "data";
        }
    }
    return p;
}

void setShippedDataPath(std::string path) { shipped() = std::move(path); }

std::optional<Bytes> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    // istream::read turns a failing read (a folder, an I/O error) into badbit; stream iterators throw.
    Bytes data;
    char buf[1 << 16];
    // A short last chunk makes read() fail yet still has bytes to keep, hence the gcount() test. A
    // file of 70000 bytes arrives as 65536 and then 4464, after which the loop breaks.
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        data.insert(data.end(), buf, buf + f.gcount());
        if (!f) break;
    }
    // Reaching the end sets only eofbit and failbit, so an empty file gives empty data and not a
    // failure.
    if (f.bad()) return std::nullopt;
    return data;
}

std::optional<std::string> readText(const std::string& path) {
    auto b = readBytes(path);
    if (!b) return std::nullopt;
    // The byte order mark decides the order of each pair: after FF FE, the bytes 41 00 form
    // 0x0041, "A".
    if (b->size() >= 2 && (((*b)[0] == 0xFF && (*b)[1] == 0xFE) || ((*b)[0] == 0xFE && (*b)[1] == 0xFF))) {
        bool le = (*b)[0] == 0xFF;
        std::u16string u;
        // The i + 1 bound drops an odd byte at the end.
        for (std::size_t i = 2; i + 1 < b->size(); i += 2)
            u += le ? char16_t((*b)[i] | ((*b)[i + 1] << 8)) : char16_t(((*b)[i] << 8) | (*b)[i + 1]);
        return text::toUtf8(u);
    }
    std::string s(b->begin(), b->end());
    if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
    return s;
}

std::vector<std::string> splitLines(std::string_view t) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(cur));
            cur.clear();
            // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
            // "a\r\nb\n\nc" gives "a", "b", "" and "c".
            if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(std::move(cur));
    return lines;
}

std::optional<std::vector<std::string>> readLines(const std::string& path) {
    auto t = readText(path);
    if (!t) return std::nullopt;
    return splitLines(*t);
}

bool writeBytes(const std::string& path, const Bytes& data) {
    std::error_code ec;
    fs::path p(path);
    // The result is not tested here, since a missing folder shows up when the file is opened.
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    // Lies in the same folder as the target, because a rename cannot move a file to another file
    // system.
    std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        // The last buffer is written on close: a full disk shows only there.
        f.close();
        // A failed write() leaves the stream in a failed state, so this one test covers both write
        // and close.
        if (!f) {
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

bool writeText(const std::string& path, std::string_view t) { return writeBytes(path, Bytes(t.begin(), t.end())); }

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool remove(const std::string& path) {
    std::error_code ec;
    // True only if something was deleted; a path that does not exist gives false.
    return fs::remove(path, ec);
}

bool makeDirs(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // create_directories() returns false for a folder that already exists, so the answer comes
    // from looking at the result.
    return fs::is_directory(path, ec);
}

}  // namespace eng::files
