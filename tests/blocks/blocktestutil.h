#pragma once
// Small builders for block programs in tests: blocks come from the built palette with their label's
// defaults, and links are made the way the editor makes them.
#include <memory>
#include <string>
#include <vector>

#include "blocks/blockcatalogue.h"
#include "blocks/blockdevice.h"
#include "blocks/iseditor.h"
#include "blocks/blocklang.h"
#include "blocks/interpretor.h"
#include "blocks/zeravura.h"
#include "core/keystats.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/world.h"

namespace blocktest {

// The built-in palette in French, without a scene (the system list holds the free-edit entry only).
inline void frenchpalette() {
    zeravura::init(blockcatalogue::builtincats,
                   eng::text::replaceAll(blockcatalogue::builtinblocks, "$syslist$", "(édition...)"), 0);
}

// A block of the current palette with one value per label part (the parts' defaults).
inline _iSi block(std::uint32_t id) {
    _iSi b;
    std::int32_t j = zeravura::findpaletteblock(id);
    if (j >= 0) b = zeravura::iSis[std::size_t(j)];
    b.id = id;
    // Blocks no built-in palette line offers.
    if (j < 0 && id == blockid::print) b.name = "Afficher {V}";
    if (j < 0 && blockid::isvariable(id)) b.type = zeravura::bt::value;
    for (const _iSu& p : zeravura::parseblockname(b.name)) {
        b.values.push_back(p.initvalue);
        b.valuesblock.push_back(-1);
    }
    return b;
}

struct prog {
    _iS& s;
    std::int32_t add(std::uint32_t id, std::vector<std::pair<int, std::string>> vals = {}) {
        _iSi b = block(id);
        for (auto& [p, v] : vals) {
            if (std::size_t(p) >= b.values.size()) {
                b.values.resize(std::size_t(p) + 1);
                b.valuesblock.resize(std::size_t(p) + 1, -1);
            }
            b.values[std::size_t(p)] = v;
        }
        s._iSis.push_back(b);
        return std::int32_t(s._iSis.size()) - 1;
    }
    // b hangs below a.
    void below(std::int32_t a, std::int32_t b) {
        s._iSis[std::size_t(a)].after = b;
        s._iSis[std::size_t(b)].before = a;
        s._iSis[std::size_t(b)].beforearea = 1;
    }
    // b opens branch area (2 or 3) of owner.
    void inside(std::int32_t owner, std::int32_t b, int area = 2) {
        (area == 2 ? s._iSis[std::size_t(owner)].after2 : s._iSis[std::size_t(owner)].after3) = b;
        s._iSis[std::size_t(b)].before = owner;
        s._iSis[std::size_t(b)].beforearea = area;
    }
    // child is plugged into slot p of holder.
    void plug(std::int32_t holder, int p, std::int32_t child) {
        s._iSis[std::size_t(holder)].valuesblock[std::size_t(p)] = child;
        s._iSis[std::size_t(child)].valueof = holder;
        s._iSis[std::size_t(child)].posvalueof = p;
    }
    // A chain of blocks, each below the previous one; returns the first.
    std::int32_t stack(const std::vector<std::int32_t>& ids) {
        for (std::size_t i = 1; i < ids.size(); ++i) below(ids[i - 1], ids[i]);
        return ids.front();
    }
    std::int32_t var(const std::string& name) {
        _iVi v;
        v.name = name;
        s._iVis.push_back(v);
        return std::int32_t(s._iVis.size()) - 1;
    }
};

// A world with programmable devices, a console recorder and a driven clock (one physics step per frame).
struct scene {
    eng::World world;
    std::string console;
    std::vector<std::pair<eng::Object*, interpretor*>> devices;
    scene() {
        world.makeCurrent();
        eng::Log::setPrintLevel(eng::LogLevel::Error);
        blocklang::settranslator({});
        blocklang::newlang() = "fr";
        keystats::keystat = {};
        iseditor::onCout = [this](const std::string& s) { console += s; };
        blockgvarp().clear();
    }
    ~scene() { iseditor::onCout = {}; }
    interpretor* device(const std::string& name) {
        eng::Object* o = world.create(name);
        auto* h = o->add<blockhost>();
        h->name = name;
        auto* vm = o->add<interpretor>();
        devices.push_back({o, vm});
        blockcatalogue::initblockandcats(o);
        return vm;
    }
    blockhost* host(interpretor* vm) { return vm->object().get<blockhost>(); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) world.frame(world.clock().fixedDeltaTime());
    }
};

}  // namespace blocktest
