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

const char* const misystems::mydevices = "[FR]Mes systèmes[EN]My devices";

namespace {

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
}

std::int32_t misystems::load(const std::string& user) {
    if (xyz) xyz->getdeviceslistwithsharingread(user, true);
    return 0;
}

std::shared_ptr<eng::Texture2D> misystems::decodeicon(const std::string& field) {
    auto tex = std::make_shared<eng::Texture2D>(iconsize, iconsize);
    if (field.empty()) return tex;
    tex->fill(eng::Color32{0, 0, 0, 0});
    auto hex = StringCompressor::DecompressString(field);
    if (!hex) return tex;
    std::size_t count = hex->size() / 6;  // trailing digits short of a pixel are ignored
    if (count != std::size_t(iconsize * iconsize)) return tex;
    std::vector<eng::Color32> px(count);
    for (std::size_t i = 0; i < count; ++i) {
        int d[6];
        for (int k = 0; k < 6; ++k) {
            d[k] = hexdigit((*hex)[i * 6 + std::size_t(k)]);
            if (d[k] < 0) {
                tex->fill(eng::Color32{0, 0, 0, 0});
                return tex;
            }
        }
        px[i] = eng::Color32{std::uint8_t(d[0] * 16 + d[1]), std::uint8_t(d[2] * 16 + d[3]),
                             std::uint8_t(d[4] * 16 + d[5]), 255};
    }
    tex->setPixels32(px);
    return tex;
}

std::int32_t misystems::doload(const std::string& answer) {
    std::int32_t added = 0;
    for (const auto& rec : eng::text::split(answer, ';')) {
        auto f = eng::text::split(rec, '%');
        if (f.size() < 6) continue;
        std::int32_t id = 0;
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
        templates.push_back(templ ? templ->ref() : eng::Ref<eng::Object>{});
        if (MM && templ) {
            auto& libs = MM->libraries();
            int lib = -1;
            for (int i = 0; i < libs.count(); ++i) {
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
            libs.addTemplate(lib, *templ, decodeicon(f[5]));
        }
        ++added;
    }
    return added;
}

std::int32_t misystems::spawn(eng::Object& o) {
    std::string name = o.name();
    auto p = name.find("(Clone)");
    if (p != std::string::npos) name.erase(p);
    for (auto& t : templates) {
        auto* obj = t.get();
        if (!obj || obj->name() != name) continue;
        if (xyz) xyz->loaddevice(name, -1);
        lastspawned = o.ref();
        return 0;
    }
    return -1;
}
