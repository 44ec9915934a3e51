/*
 * Builds a scene from JSON text and prepares the listed roots as devices. load reads the device
 * names, takes the stored block programs out of the document, builds the objects, matches names to
 * roots and adds the stubs. The programs are only collected there: the caller passes the result to
 * loadprograms to read them into interpreters, and to recordinitial to save the starting state.
 * Failures come back as text in error, or as the string loadprograms returns.
 */
#include "components/devicescene.h"

#include <nlohmann/json.hpp>

#include "components/partlibrary.h"
#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "core/readyrobot.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "engine/io/files.h"

namespace devicescene {

void addstub(eng::Object& root) {
    if (readyrobot::on(root)) return;  // a ready robot's hooks are its own
    // A device may already have an msystem from its prefab, which is then kept.
    if (!root.get<msystem>()) root.add<msystem>();
    auto* s = root.add<substub>();
    // Lists the objects present at this moment; one added to the device later is not in gs.
    root.walk([&](eng::Object& o) {
        s->gs.push_back(&o);
        return true;
    });
}

std::string loadprograms(const Loaded& l) {
    std::string problems;
    for (const auto& [root, text] : l.programs) {
        auto* vm = root->get<interpretor>();
        if (!vm) vm = root->add<interpretor>();
        const std::int32_t rc = zeravuratext::iS_load(root, vm->myiS, text, 0);
        // A program that fails does not stop the others. Each failure adds a line with the device
        // name and the code, so an empty result means that all were read.
        if (rc != 0) problems += root->name() + ": the stored block program does not read (" + std::to_string(rc) + ")\n";
    }
    return problems;
}

void recordinitial(const Loaded& l) {
    for (eng::Object* d : l.devices)
        if (auto* m = d->get<msystem>()) m->saveinitial();
}

Loaded load(eng::World& w, const std::string& json) {
    partlibrary::registertypes();
    Loaded out;
    std::vector<std::string> names;
    // Parsing without exceptions gives a discarded value on bad JSON. is_object is then false,
    // both blocks below are skipped, and build receives the raw text and reports the error.
    auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_object() && doc.contains("devices")) {
        if (!doc["devices"].is_array()) {
            out.error = "devices must be a list of root names";
            return out;
        }
        for (auto& d : doc["devices"]) {
            if (!d.is_string()) {
                out.error = "devices must be a list of root names";
                return out;
            }
            names.push_back(d.get<std::string>());
        }
    }
    // Stored block programs are the scene's, not the prefab's: taken out before the objects are built.
    std::vector<std::pair<std::string, std::string>> stored;
    if (doc.is_object() && doc.contains("objects") && doc["objects"].is_array())
        for (auto& e : doc["objects"])
            if (e.is_object() && e.contains("blocks")) {
                if (!e["blocks"].is_string() || !e.contains("name") || !e["name"].is_string()) {
                    out.error = "\"blocks\" must be the ZERAVURA text of a named object";
                    return out;
                }
                stored.emplace_back(e["name"].get<std::string>(), e["blocks"].get<std::string>());
                // Changes only the parsed copy, which is why the build below takes doc.dump() once
                // a program has been taken out, and the untouched text otherwise.
                e.erase("blocks");
            }
    auto built = eng::prefab::build(w, stored.empty() ? json : doc.dump(), nullptr, partlibrary::options());
    if (!built) {
        out.error = built.error;
        return out;
    }
    out.objects = built.roots;
    for (auto& n : names) {
        eng::Object* root = nullptr;
        // The search does not stop at a match, so of several roots with the same name the last
        // becomes the device.
        for (eng::Object* o : built.roots)
            if (o->name() == n) root = o;
        if (!root) {
            out.error = "no device root " + n;
            // One unknown name undoes the whole load: the built roots are destroyed and both lists
            // emptied, so the caller holds no pointers to them.
            for (eng::Object* o : built.roots) w.destroy(o);
            out.objects.clear();
            out.devices.clear();
            return out;
        }
        out.devices.push_back(root);
    }
    for (auto& [name, text] : stored)
        for (eng::Object* d : out.devices)
            if (d->name() == name) out.programs.emplace_back(d, text);
    // Done last, when every name has resolved, so a failed load adds no stubs.
    for (eng::Object* d : out.devices) addstub(*d);
    return out;
}

Loaded loadFile(eng::World& w, const std::string& path) {
    auto text = eng::files::readText(path);
    if (!text) {
        Loaded l;
        l.error = "cannot read " + path;
        return l;
    }
    return load(w, *text);
}

}  // namespace devicescene
