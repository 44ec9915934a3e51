// vantor-blockshapes CASES.json --out DIR [--record] [--layout]
// Draws block records through the real program and palette view code into PNGs, one per case:
//   {"cases": [{"name": "stack", "size": [900, 600], "scale": 1,
//               "variables": ["x"],
//               "blocks": [{"id": "6000001", "x": 20, "y": 20, "values": {"1": "2"},
//                           "after": 1, "inner": 2, "else": 3, "plug": {"1": 4},
//                           "label": "...", "type": 2, "fill": "19abff", "pen": "105080", "preview": 1,
//                           "dragged": true}],
//               "palette": 0, "running": 0, "outlines": true}]}
// "palette": N draws category N of the built-in palette instead (the program supplies its variables;
// "faded": ["7000001", ...] fades those entries). A "dragged" block is drawn over the program with its
// shadow and a 5-wide outline, as the view draws the block being dragged.
// Blocks take their label, colours and kind from the built-in French palette by id; "label", "type",
// "fill" and "pen" override them. --record writes every kit call to DIR/NAME.calls.txt, --layout the boxes
// and label parts to DIR/NAME.layout.txt. Exit 0; 1 when a case cannot be drawn or written; 2 on bad input.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "blocks/blockcatalogue.h"
#include "blocks/display.h"
#include "blocks/iseditor.h"
#include "blocks/zeravura.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/draw2d/bitmap.h"
#include "engine/draw2d/graphics.h"
#include "engine/io/files.h"

namespace {

namespace d2 = eng::draw2d;
using json = nlohmann::json;

const char* kUsage = "usage: vantor-blockshapes CASES.json --out DIR [--record] [--layout]\n";

std::uint32_t hexcolour(const json& v, std::uint32_t dflt) {
    if (!v.is_string()) return dflt;
    return std::uint32_t(std::strtoul(v.get<std::string>().c_str(), nullptr, 16));
}

std::int32_t link(const json& b, const char* key, std::size_t n) {
    if (!b.contains(key) || !b[key].is_number_integer()) return -1;
    const std::int64_t v = b[key].get<std::int64_t>();
    return v >= 0 && std::uint64_t(v) < n ? std::int32_t(v) : -1;
}

// The program of a case; false with a reason when a field is malformed.
bool buildprogram(const json& c, _iS& s, std::string& why) {
    if (c.contains("variables"))
        for (const json& v : c["variables"])
            if (v.is_string()) s._iVis.push_back({v.get<std::string>(), 0, "", 1});
    if (!c.contains("blocks")) return true;
    if (!c["blocks"].is_array()) return why = "\"blocks\" is no list", false;
    const std::size_t n = c["blocks"].size();
    for (const json& b : c["blocks"]) {
        if (!b.is_object()) return why = "a block is no object", false;
        _iSi r;
        const std::uint32_t id = b.contains("id") && b["id"].is_string()
                                     ? std::uint32_t(std::strtoul(b["id"].get<std::string>().c_str(), nullptr, 16))
                                     : 0;
        const std::int32_t j = zeravura::findpaletteblock(id);
        if (j >= 0) r = zeravura::iSis[std::size_t(j)];
        r.id = id;
        if (b.contains("label") && b["label"].is_string()) r.name = b["label"].get<std::string>();
        if (b.contains("type") && b["type"].is_number_integer()) r.type = b["type"].get<std::int32_t>();
        r.fcolor = hexcolour(b.value("fill", json()), r.fcolor);
        r.pcolor = hexcolour(b.value("pen", json()), r.pcolor);
        r.textcolor = zeravura::gettextcolorfromfillcolor(r.fcolor);
        if (r.name.empty()) return why = "block " + std::to_string(s._iSis.size()) + " has no label", false;
        for (const _iSu& p : zeravura::parseblockname(r.name)) {
            r.values.push_back(p.initvalue);
            r.valuesblock.push_back(-1);
        }
        if (b.contains("values") && b["values"].is_object())
            for (auto& [k, v] : b["values"].items()) {
                auto idx = eng::text::parseInt32(k);
                if (idx && *idx >= 0 && std::size_t(*idx) < r.values.size() && v.is_string())
                    r.values[std::size_t(*idx)] = v.get<std::string>();
            }
        r.x = b.value("x", 0);
        r.y = b.value("y", 0);
        r.preview = b.value("preview", 0);
        if (b.value("dragged", false)) r.dontdraw = 1;  // drawn on top, as the view draws a dragged block
        r.stat = b.value("stat", 0);
        s._iSis.push_back(r);
    }
    // Links as the editor makes them, each one checked against the list.
    for (std::size_t i = 0; i < n; ++i) {
        const json& b = c["blocks"][i];
        _iSi& r = s._iSis[i];
        const std::int32_t areas[3] = {link(b, "after", n), link(b, "inner", n), link(b, "else", n)};
        for (int a = 0; a < 3; ++a) {
            const std::int32_t t = areas[a];
            if (t < 0) continue;
            (a == 0 ? r.after : a == 1 ? r.after2 : r.after3) = t;
            s._iSis[std::size_t(t)].before = std::int32_t(i);
            s._iSis[std::size_t(t)].beforearea = a + 1;
        }
        if (b.contains("plug") && b["plug"].is_object())
            for (auto& [k, v] : b["plug"].items()) {
                auto slot = eng::text::parseInt32(k);
                if (!slot || *slot < 0 || std::size_t(*slot) >= r.valuesblock.size() || !v.is_number_integer()) continue;
                const std::int64_t t = v.get<std::int64_t>();
                if (t < 0 || std::uint64_t(t) >= n) continue;
                r.valuesblock[std::size_t(*slot)] = std::int32_t(t);
                s._iSis[std::size_t(t)].valueof = std::int32_t(i);
                s._iSis[std::size_t(t)].posvalueof = *slot;
            }
    }
    iseditor::updatealldeeplevels(s._iSis);
    return true;
}

void writelayout(const std::string& path, const std::vector<_iPi>& boxes, const _iS& s) {
    std::ostringstream o;
    for (const _iPi& b : boxes) {
        o << "box " << b.index << " " << b.x << " " << b.y << " " << b.cx << " " << b.cy << " area2y " << b.area2y
          << " area3y " << b.area3y << "\n";
        for (std::size_t k = 0; k < b.iSus.size(); ++k) {
            const _iSu& u = b.iSus[k];
            o << "  part " << k << " kind " << u.type << " at " << u.x << " " << u.y << " " << u.width << " "
              << u.height << " edit " << u.editx << " " << u.edity << " " << u.editcx << " " << u.editcy << "\n";
        }
    }
    for (std::size_t i = 0; i < s._iSis.size(); ++i)
        o << "block " << i << " at " << s._iSis[i].x << " " << s._iSis[i].y << " size " << s._iSis[i].cx << " "
          << s._iSis[i].cy << "\n";
    eng::files::writeText(path, o.str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string cases, out;
    bool record = false, layout = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--record")
            record = true;
        else if (a == "--layout")
            layout = true;
        else if (a == "--help" || a == "-h")
            return std::fputs(kUsage, stdout), 0;
        else if (cases.empty() && !a.empty() && a[0] != '-')
            cases = a;
        else
            return std::fputs(kUsage, stderr), 2;
    }
    if (cases.empty() || out.empty()) return std::fputs(kUsage, stderr), 2;
    eng::Log::setPrintLevel(eng::LogLevel::Error);
    auto text = eng::files::readText(cases);
    if (!text) return std::fprintf(stderr, "vantor-blockshapes: cannot read %s\n", cases.c_str()), 2;
    json doc = json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("cases") || !doc["cases"].is_array())
        return std::fprintf(stderr, "vantor-blockshapes: %s holds no {\"cases\": [...]}\n", cases.c_str()), 2;
    zeravura::init(blockcatalogue::builtincats,
                   eng::text::replaceAll(blockcatalogue::builtinblocks, "$syslist$", "(édition...)"), 0);
    eng::files::makeDirs(out);
    int result = 0;
    for (const json& c : doc["cases"]) {
        const std::string name = c.value("name", std::string());
        if (name.empty() || name.find_first_of("/\\.") != std::string::npos) {
            std::fprintf(stderr, "vantor-blockshapes: a case needs a plain \"name\"\n");
            result = 2;
            continue;
        }
        int w = 900, h = 600;
        if (c.contains("size") && c["size"].is_array() && c["size"].size() == 2) {
            w = c["size"][0].is_number_integer() ? c["size"][0].get<int>() : w;
            h = c["size"][1].is_number_integer() ? c["size"][1].get<int>() : h;
        }
        if (w < 16 || h < 16 || w > 4096 || h > 4096) {
            std::fprintf(stderr, "vantor-blockshapes: %s: size out of 16..4096\n", name.c_str());
            result = 2;
            continue;
        }
        const float scale = c.value("scale", 1.0f);
        _iS s;
        std::string why;
        if (!buildprogram(c, s, why)) {
            std::fprintf(stderr, "vantor-blockshapes: %s: %s\n", name.c_str(), why.c_str());
            result = 2;
            continue;
        }
        d2::Bitmap bmp(w, h);
        d2::Graphics g(bmp);
        g.clear(d2::Color::fromArgb(255, 255, 255, 255));
        std::vector<std::string> calls;
        display::ge = &g;
        display::kitlog = record ? &calls : nullptr;
        // Outlines show once the editor has been open for more than a second; "outlines": false draws the
        // first second (labels and slots only).
        display::painttick = c.value("outlines", true) ? 100000 : 500;
        vantormain::openscratchtime = 0;
        zeravura::drawruncount = 100;
        zeravura::BD = 0;
        std::vector<_iPi> boxes;
        std::uint32_t mx = 0, my = 0;
        const int pal = c.value("palette", 0);
        if (pal > 0) {
            std::vector<_iUi> zones;
            std::uint32_t maxcy = 0;
            zeravura::lastcat = zeravura::lastnvars = -1;
            // "faded": palette entries (hexadecimal ids) drawn faded, as entries a device marks (dontdraw 2).
            std::vector<std::pair<std::size_t, std::int32_t>> restore;
            if (c.contains("faded") && c["faded"].is_array())
                for (const json& f : c["faded"]) {
                    if (!f.is_string()) continue;
                    const std::int32_t j =
                        zeravura::findpaletteblock(std::uint32_t(std::strtoul(f.get<std::string>().c_str(), nullptr, 16)));
                    if (j < 0) continue;
                    restore.emplace_back(std::size_t(j), zeravura::iSis[std::size_t(j)].dontdraw);
                    zeravura::iSis[std::size_t(j)].dontdraw = 2;
                }
            // As the editor does: a pass that rebuilt the Variables entries asks for another, which shows them.
            for (int pass = 0; pass < 3; ++pass) {
                g.resetTransform();
                g.clear(d2::Color::fromArgb(255, 255, 255, 255));
                zeravura::BD = 0;
                calls.clear();
                // The rebuild is forced once, as the editor's opening does (its flag drops after a pass).
                if (!zeravura::iS_renderpalette(0, pal, zeravura::iSis, 0, 0, std::uint32_t(w / scale),
                                                std::uint32_t(h / scale), scale, boxes, -1, zones, s, pass == 0, maxcy,
                                                0))
                    break;
            }
            for (auto& [j, v] : restore) zeravura::iSis[j].dontdraw = v;
        } else {
            const std::int32_t run = c.value("running", 0);
            // A block's size follows the blocks in its slots, measured by the layout before: a few layouts
            // settle nested values before the one that paints.
            for (int pass = 0; pass < 4; ++pass)
                zeravura::iS_render(1, s, 0, 0, std::uint32_t(w), std::uint32_t(h), scale, boxes, -1, run, s._iVis, mx,
                                    my, 0, 0);
            zeravura::iS_render(0, s, 0, 0, std::uint32_t(w), std::uint32_t(h), scale, boxes, -1, run, s._iVis, mx, my, 0, 0);
            // A dragged block: over the program, with its shadow and the highlight outline.
            for (std::size_t i = 0; i < s._iSis.size(); ++i) {
                if (!(s._iSis[i].dontdraw & 1)) continue;
                std::vector<_iPi> scratch;
                std::vector<_iVi> vars;
                std::uint32_t gcx = 0, gcy = 0;
                const _iSi& d = s._iSis[i];
                zeravura::iS_renderblock(0, 0, 0, std::uint32_t(i), d.x, d.y, d.x, d.y, std::int32_t(i), gcx, gcy,
                                         std::int32_t(i), 1, 0, scratch, s._iSis, 0, vars, 0, 0);
            }
        }
        display::ge = nullptr;
        display::kitlog = nullptr;
        zeravura::BD = 0;
        const std::string base = out + "/" + name;
        if (!eng::files::writeBytes(base + ".png", bmp.encodePng())) {
            std::fprintf(stderr, "vantor-blockshapes: cannot write %s.png\n", base.c_str());
            result = 1;
            continue;
        }
        if (record) {
            std::string t;
            for (const std::string& l : calls) t += l + "\n";
            eng::files::writeText(base + ".calls.txt", t);
        }
        if (layout) writelayout(base + ".layout.txt", boxes, s);
        std::printf("%s: %zu blocks, %zu boxes\n", name.c_str(), s._iSis.size(), boxes.size());
    }
    return result;
}
