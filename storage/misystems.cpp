/*
 * Turns the server's device list into library templates and starts a device's download when one is
 * placed. The list is requested with load; the answer's payload goes to doload, which splits it
 * into records, creates an inactive template for each accepted device where a world exists, and
 * appends to the class-wide parallel lists. Icons pass through readicon, which decodes strictly,
 * and decodeicon, which puts a blank texture in place of a failure; encodeicon writes the same
 * text format. As the lists belong to the class and not to an instance, awake empties them, and
 * spawn later searches them by name.
 */
#include "storage/misystems.h"

#include "core/msubsystem.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/kit/library.h"
#include "engine/render/texture.h"
#include "storage/stringcompressor.h"
#include "storage/xyz.h"

// Both languages sit in one string, and doload compares the whole of it with library names, so any
// change here stops it from matching a library made under the old text.
const char* const misystems::mydevices = "[FR]Mes systèmes[EN]My devices";

namespace {

// Accepts plain digits only, so a sign or a space fails. Ten digits cannot overflow the 64-bit
// sum; 2147483648 gets through the loop and is then refused by the 32-bit limit. On failure v is
// left untouched.
bool decimal(const std::string& s, std::int32_t& v) {
    if (s.empty() || s.size() > 10) return false;
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > 0x7FFFFFFF) return false;
    v = std::int32_t(n);
    return true;
}

int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

void misystems::awake() {
    templates.clear();
    ids.clear();
    userids.clear();
    catnames.clear();
    icons.clear();
}

std::int32_t misystems::load(const std::string& user) {
    if (xyz) xyz->getdeviceslistwithsharingread(user, true);
    return 0;
}

std::shared_ptr<eng::Texture2D> misystems::readicon(const std::string& field, std::string* why) {
    auto no = [&](const char* reason) -> std::shared_ptr<eng::Texture2D> {
        if (why) *why = reason;
        return nullptr;
    };
    constexpr std::size_t digits = std::size_t(iconsize) * iconsize * 6;
    // 60,000 hex digits deflate to far less than this; a longer text is not an icon.
    if (field.empty()) return no("empty icon text");
    if (field.size() > 1 << 20) return no("icon text too long");
    // The first eight Base64 characters hold the declared length (4 bytes, little-endian).
    auto head = StringCompressor::fromBase64(std::string_view(field).substr(0, 8));
    if (!head || head->size() < 4) return no("icon text is not Base64");
    // The bytes 60 EA 00 00 (hex) give 0x0000EA60, which is 60000.
    const std::uint32_t n = std::uint32_t((*head)[0]) | std::uint32_t((*head)[1]) << 8 |
                            std::uint32_t((*head)[2]) << 16 | std::uint32_t((*head)[3]) << 24;
    if (n != digits) return no("icon text does not declare 60000 characters");
    auto hex = StringCompressor::DecompressString(field);
    // The declared length is only a claim, so the inflated size is checked too; the pixel loop
    // indexes the text without further bounds checks.
    if (!hex || hex->size() != digits) return no("icon text does not inflate");
    std::vector<eng::Color32> px(digits / 6);
    for (std::size_t i = 0; i < px.size(); ++i) {
        int d[6];
        for (int k = 0; k < 6; ++k)
            if ((d[k] = hexdigit((*hex)[i * 6 + std::size_t(k)])) < 0) return no("icon text holds a non-hexadecimal digit");
        px[i] = eng::Color32{std::uint8_t(d[0] * 16 + d[1]), std::uint8_t(d[2] * 16 + d[3]),
                             std::uint8_t(d[4] * 16 + d[5]), 255};
    }
    auto tex = std::make_shared<eng::Texture2D>(iconsize, iconsize);
    tex->setPixels32(px);
    return tex;
}

std::shared_ptr<eng::Texture2D> misystems::decodeicon(const std::string& field) {
    if (field.empty()) return std::make_shared<eng::Texture2D>(iconsize, iconsize);
    if (auto tex = readicon(field)) return tex;
    auto blank = std::make_shared<eng::Texture2D>(iconsize, iconsize);
    blank->fill(eng::Color32{0, 0, 0, 0});
    return blank;
}

std::string misystems::encodeicon(const eng::Texture2D& tex) {
    static const char* hexd = "0123456789ABCDEF";
    // Nearest pixel of a texture of another size (the thumbnail is made 100 x 100 when it is chosen).
    const auto& px = tex.getPixels32();
    const int w = tex.width(), h = tex.height();
    std::string hex;
    hex.reserve(std::size_t(iconsize) * iconsize * 6);
    for (int y = 0; y < iconsize; ++y)
        for (int x = 0; x < iconsize; ++x) {
            // Multiplying before dividing keeps the integer result in range: for a width of 200, x
            // = 99 reads column 198, and for a width of 50 it reads column 49.
            const std::size_t i = std::size_t(y * h / iconsize) * std::size_t(w) + std::size_t(x * w / iconsize);
            const eng::Color32 p = i < px.size() ? px[i] : eng::Color32{0, 0, 0, 255};
            for (std::uint8_t b : {p.r, p.g, p.b}) {
                hex += hexd[b >> 4];
                hex += hexd[b & 15];
            }
        }
    return StringCompressor::CompressString(hex);
}

std::int32_t misystems::doload(const std::string& answer) {
    std::int32_t added = 0;
    for (const auto& rec : eng::text::split(answer, ';')) {
        auto f = eng::text::split(rec, '%');
        if (f.size() < 6) continue;
        std::int32_t id = 0;
        // This must stay ahead of the first push_back: a record skipped later would leave the
        // parallel lists with different lengths.
        if (!decimal(f[3], id)) continue;
        ids.push_back(id);
        userids.push_back(f[2]);
        catnames.push_back(f[4]);
        std::string libname = f[4].empty() ? std::string(mydevices) : f[4];
        eng::World* w = eng::World::current();
        eng::Object* templ = w ? w->create(f[0]) : nullptr;
        if (templ) {
            auto* md = templ->add<midevice>();
            md->devicename = f[0];
            md->deviceid = id;
            md->catname = f[4];
            templ->setActive(false);
        }
        // Without a template an empty reference is stored, so that the indexes still agree with
        // the other lists.
        templates.push_back(templ ? templ->ref() : eng::Ref<eng::Object>{});
        icons.push_back(decodeicon(f[5]));
        if (MM && templ) {
            auto& libs = MM->libraries();
            int lib = -1;
            for (int i = 0; i < libs.count(); ++i) {
                // The search activates each library it looks at and stops at the match, so the
                // matching or newly made library is the active one afterwards.
                libs.setActive(i);
                if (libs.at(i)->name == libname) {
                    lib = i;
                    break;
                }
            }
            if (lib < 0) {
                lib = libs.create(libname);
                libs.setActive(lib);
            }
        }
        ++added;
    }
    ++listsread;
    return added;
}

std::int32_t misystems::spawn(eng::Object& o) {
    std::string name = o.name();
    auto p = name.find("(Clone)");
    if (p != std::string::npos) name.erase(p);
    for (auto& t : templates) {
        auto* obj = t.get();
        // Empty references are passed over, and of several templates with the same name the first
        // one wins.
        if (!obj || obj->name() != name) continue;
        if (xyz) xyz->loaddevice(name, -1);
        lastspawned = o.ref();
        return 0;
    }
    return -1;
}
