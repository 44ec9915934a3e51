// vantor-draw2d: runs a drawing script (JSON) through the 2D drawing kit and writes the picture as PNG, or
// measures a text. Printed results go to stdout, one line each (three decimals); logs go to stderr.
//
// Script: {"size": [W, H], "ops": [{"op": NAME, ...}, ...]}, starting transparent black, identity transform,
// no clip, default pixel offset. Colours are "#AARRGGBB", pens {"color": C, "width": w}, rectangles
// [x, y, w, h]. Ops: clear {color}; setTransform {m: [m11, m12, m21, m22, dx, dy]}; scaleTransform {sx, sy};
// translateTransform {dx, dy}; resetTransform; mapRect {rect} (prints "rect X Y W H"); setClip,
// intersectClip {rect}; resetClip; pixelOffset {mode: default|highspeed|half}; drawLine {pen, p: [x1, y1,
// x2, y2]}; drawRectangle, drawEllipse {pen, rect}; fillRectangle, fillEllipse {color, rect}; drawPolygon
// {pen, points: [[x, y], ...]}; path {cmds: [["line", x1, y1, x2, y2] | ["arc", x, y, w, h, start, sweep] |
// ["ellipse", x, y, w, h] | ["rectangle", x, y, w, h] | ["close"]], fillMode: alternate|winding, fill, pen,
// print (prints "lastpoint X Y")}; drawString {text, font: [family, size], color, rect, align: [h, v] of
// near|center|far}; measureString {text, font} (prints "measure W H").
// Exit status: 0; 1 for an unreadable or malformed script (the message names the op); 2 for bad arguments.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/draw2d/graphics.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/io/files.h"
#include "engine/render/texture.h"

using namespace eng::draw2d;
using nlohmann::json;

namespace {

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Color color(const json& j) {
    std::string s = j.get<std::string>();
    if (s.size() != 9 || s[0] != '#') throw ScriptError("colour is not #AARRGGBB: " + s);
    return Color::fromArgb(std::uint32_t(std::stoul(s.substr(1), nullptr, 16)));
}
RectF rect(const json& j) {
    if (!j.is_array() || j.size() != 4) throw ScriptError("rectangle is not [x, y, w, h]");
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}
Pen pen(const json& j) { return {color(j.at("color")), j.value("width", 1.0f)}; }
Font font(const json& j) { return {j.at(0).get<std::string>(), j.at(1).get<float>()}; }
StringAlignment align(const std::string& s) {
    if (s == "near") return StringAlignment::Near;
    if (s == "center") return StringAlignment::Center;
    if (s == "far") return StringAlignment::Far;
    throw ScriptError("unknown alignment " + s);
}
void print(const char* what, double a, double b) { std::printf("%s %.3f %.3f\n", what, a, b); }

void runOp(Graphics& g, const json& op) {
    std::string name = op.at("op").get<std::string>();
    if (name == "clear") g.clear(color(op.at("color")));
    else if (name == "setTransform") {
        const json& m = op.at("m");
        g.setTransform(Matrix(m.at(0).get<float>(), m.at(1).get<float>(), m.at(2).get<float>(), m.at(3).get<float>(),
                              m.at(4).get<float>(), m.at(5).get<float>()));
    } else if (name == "scaleTransform") g.scaleTransform(op.at("sx").get<float>(), op.at("sy").get<float>());
    else if (name == "translateTransform") g.translateTransform(op.at("dx").get<float>(), op.at("dy").get<float>());
    else if (name == "resetTransform") g.resetTransform();
    else if (name == "mapRect") {
        RectF r = g.transform().mapRect(rect(op.at("rect")));
        std::printf("rect %.3f %.3f %.3f %.3f\n", r.x, r.y, r.width, r.height);
    } else if (name == "setClip") g.setClip(rect(op.at("rect")));
    else if (name == "intersectClip") g.intersectClip(rect(op.at("rect")));
    else if (name == "resetClip") g.resetClip();
    else if (name == "pixelOffset") {
        std::string m = op.at("mode").get<std::string>();
        if (m == "default") g.setPixelOffsetMode(PixelOffsetMode::Default);
        else if (m == "highspeed") g.setPixelOffsetMode(PixelOffsetMode::HighSpeed);
        else if (m == "half") g.setPixelOffsetMode(PixelOffsetMode::Half);
        else throw ScriptError("unknown pixel offset mode " + m);
    } else if (name == "drawLine") {
        const json& p = op.at("p");
        g.drawLine(pen(op.at("pen")), p.at(0).get<float>(), p.at(1).get<float>(), p.at(2).get<float>(), p.at(3).get<float>());
    } else if (name == "drawRectangle") g.drawRectangle(pen(op.at("pen")), rect(op.at("rect")));
    else if (name == "fillRectangle") g.fillRectangle({color(op.at("color"))}, rect(op.at("rect")));
    else if (name == "drawEllipse") g.drawEllipse(pen(op.at("pen")), rect(op.at("rect")));
    else if (name == "fillEllipse") g.fillEllipse({color(op.at("color"))}, rect(op.at("rect")));
    else if (name == "drawPolygon") {
        std::vector<PointF> pts;
        for (const json& p : op.at("points")) pts.push_back({p.at(0).get<float>(), p.at(1).get<float>()});
        g.drawPolygon(pen(op.at("pen")), pts);
    } else if (name == "path") {
        Path path(op.value("fillMode", std::string("alternate")) == "winding" ? FillMode::Winding : FillMode::Alternate);
        for (const json& c : op.at("cmds")) {
            std::string k = c.at(0).get<std::string>();
            auto f = [&](int i) { return c.at(std::size_t(i)).get<float>(); };
            if (k == "line") path.addLine(f(1), f(2), f(3), f(4));
            else if (k == "arc") path.addArc(f(1), f(2), f(3), f(4), f(5), f(6));
            else if (k == "ellipse") path.addEllipse(f(1), f(2), f(3), f(4));
            else if (k == "rectangle") path.addRectangle(f(1), f(2), f(3), f(4));
            else if (k == "close") path.closeFigure();
            else throw ScriptError("unknown path command " + k);
        }
        if (op.contains("fill")) g.fillPath({color(op.at("fill"))}, path);
        if (op.contains("pen")) g.drawPath(pen(op.at("pen")), path);
        if (op.value("print", false)) print("lastpoint", path.lastPoint().x, path.lastPoint().y);
    } else if (name == "drawString") {
        StringFormat f;
        if (op.contains("align")) {
            f.alignment = align(op.at("align").at(0).get<std::string>());
            f.lineAlignment = align(op.at("align").at(1).get<std::string>());
        }
        g.drawString(op.at("text").get<std::string>(), font(op.at("font")), {color(op.at("color"))}, rect(op.at("rect")), f);
    } else if (name == "measureString") {
        SizeF s = g.measureString(op.at("text").get<std::string>(), font(op.at("font")));
        print("measure", s.width, s.height);
    } else
        throw ScriptError("unknown op");
}

void runOps(Graphics& g, const json& ops) {
    int i = 0;
    for (const json& op : ops) {
        try {
            runOp(g, op);
        } catch (const std::exception& e) {
            throw ScriptError("op " + std::to_string(i) + " (" + op.value("op", std::string("?")) + "): " + e.what());
        }
        ++i;
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: vantor-draw2d SCRIPT.json --out FILE.png [--via-surface] [--lang CODE]\n"
                 "       vantor-draw2d --measure TEXT --font FAMILY --size PX\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    eng::Log::setPrintLevel(eng::LogLevel::Warning);
    std::string script, out, lang, measure, family = "Arial";
    bool viaSurface = false, measuring = false;
    float size = 12;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // The option's value into `into`; false when it is missing.
        auto take = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string sizeText;
        if (a == "--via-surface") {
            viaSurface = true;
        } else if (a == "--out" || a == "--lang" || a == "--font") {
            if (!take(a == "--out" ? out : a == "--lang" ? lang : family)) return usage();
        } else if (a == "--measure") {
            if (!take(measure)) return usage();
            measuring = true;
        } else if (a == "--size") {
            if (!take(sizeText)) return usage();
            try {
                size = std::stof(sizeText);
            } catch (...) {
                return usage();
            }
        } else if (a.rfind("--", 0) == 0 || !script.empty()) {
            return usage();
        } else {
            script = a;
        }
    }
    if (!lang.empty()) initFonts(lang);
    if (measuring) {
        SizeF s = measureString(measure, Font{family, size});
        std::printf("%.3f %.3f\n", s.width, s.height);
        return 0;
    }
    if (script.empty() || out.empty()) return usage();
    json doc;
    try {
        std::ifstream in(script, std::ios::binary);
        if (!in) throw ScriptError("cannot read " + script);
        std::stringstream ss;
        ss << in.rdbuf();
        doc = json::parse(ss.str());
        if (!doc.is_object() || !doc.contains("size") || !doc.contains("ops")) throw ScriptError("not a drawing script");
        int w = doc.at("size").at(0).get<int>(), h = doc.at("size").at(1).get<int>();
        eng::Bytes png;
        if (viaSurface) {
            eng::World world;
            eng::Object* o = world.create("surface");
            auto* surface = o->add<PaintSurface>();
            surface->resize(w, h);
            std::string failure;
            surface->paint.add([&](PaintEvent& e) {
                try {
                    runOps(e.graphics, doc.at("ops"));
                } catch (const std::exception& ex) {
                    failure = ex.what();
                }
            });
            surface->invalidate();
            world.frame(1.0 / 60);
            if (!failure.empty()) throw ScriptError(failure);
            png = surface->texture()->encodeToPNG();
        } else {
            Bitmap bmp(w, h);
            Graphics g(bmp);
            runOps(g, doc.at("ops"));
            png = bmp.encodePng();
        }
        std::ofstream f(out, std::ios::binary);
        f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        if (!f) {
            std::fprintf(stderr, "vantor-draw2d: cannot write %s\n", out.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantor-draw2d: %s\n", e.what());
        return 1;
    }
    return 0;
}
