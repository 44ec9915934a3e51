// vantor-export ROAD PROGRAM OUT --device DEV [--python-editor] [--seed N] [--data DIR] [--into FILE]
// A headless main scene with one selected device, driven through the real export, import and send
// handlers: the file dialog is answered with OUT (PROGRAM for an import), the loaders and the countdown
// run frame by frame on a simulated clock. ROAD: export, import (OUT gets the device's program as text,
// also when the import was refused), send, sendpython (PROGRAM is the Python editor's text).
// DEV: mbot, ev3, uno, arduino, pibex, maqueen, vized (built-in kinds), a device file of "key=value"
// lines (internalname, devicename, catname), or SCENE.json:NAME, a device of a device scene file.
// Prints what the user would see: "banner CODE TEXT", "messagebox TITLE | TEXT | BUTTONS",
// "console TEXT", "clipboard N". Exit 0 when the road ended without error, 1 on an error banner or
// message box, 2 on bad arguments.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravuratext.h"
#include "components/devicescene.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/filedialog.h"
#include "python/ipython.h"

namespace fs = std::filesystem;

namespace {

const char* usage =
    "usage: vantor-export ROAD PROGRAM OUT --device DEV [--python-editor] [--seed N] [--data DIR] [--into FILE]\n"
    "ROAD: export | import | send | sendpython\n"
    "DEV: mbot | ev3 | uno | arduino | pibex | maqueen | vized | a device file | SCENE.json:NAME\n";

int bad(const std::string& m) {
    std::fprintf(stderr, "vantor-export: %s\n%s", m.c_str(), usage);
    return 2;
}

// Built-in device kinds; a path names a device file instead.
const std::map<std::string, std::map<std::string, std::string>>& kinds() {
    static const std::map<std::string, std::map<std::string, std::string>> k{
        {"mbot", {{"internalname", "mbot.mbot"}, {"devicename", "mbot"}, {"catname", "Robots"}}},
        {"ev3", {{"internalname", "ev3"}, {"devicename", "ev3"}, {"catname", "Robots"}}},
        {"uno", {{"internalname", "Uno"}, {"devicename", "Uno"}, {"catname", "Arduino"}}},
        {"arduino", {{"internalname", "Nano"}, {"devicename", "Nano"}, {"catname", "Arduino"}}},
        {"pibex", {{"internalname", "Pibex"}, {"devicename", "Pibex"}, {"catname", "Microbit"}}},
        {"maqueen", {{"internalname", "Maqueen"}, {"devicename", "Maqueen"}, {"catname", "Microbit"}}},
        {"vized", {{"internalname", "Vized"}, {"devicename", "Vized"}, {"catname", "Vized"}}},
    };
    return k;
}

bool devicefields(const std::string& dev, std::map<std::string, std::string>& f, std::string& err) {
    if (auto it = kinds().find(dev); it != kinds().end()) {
        f = it->second;
        return true;
    }
    auto lines = eng::files::readLines(dev);
    if (!lines) {
        err = "no device kind or device file " + dev;
        return false;
    }
    for (auto& l : *lines) {
        auto eq = l.find('=');
        if (l.empty() || l[0] == '#' || eq == std::string::npos) continue;
        f[std::string(eng::text::trim(l.substr(0, eq)))] = std::string(eng::text::trim(l.substr(eq + 1)));
    }
    if (f["internalname"].empty() && f["devicename"].empty()) {
        err = "device file " + dev + " names no device";
        return false;
    }
    return true;
}

// Answers the open file dialog with path, as a user choosing that file would.
bool answer(eng::World& w, const std::string& path) {
    if (!eng::widgets::FileDialog::isOpen(w)) return false;
    auto& fd = eng::widgets::FileDialog::get(w);
    fs::path p = fs::absolute(path);
    // "out/" is the folder out, typed by its name as a user would.
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    fd.setFolder(p.parent_path().string());
    if (auto* n = fd.nameField()) n->setText(p.filename().string());
    fd.select();
    if (fd.opened()) fd.cancel();  // the dialog refused the name (a load of a missing file)
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> pos;
    std::string dev, data, into;
    bool pythoneditor = false;
    long seed = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--device") {
            if (!next(dev)) return bad("--device needs a value");
        } else if (a == "--data") {
            if (!next(data)) return bad("--data needs a folder");
        } else if (a == "--into") {
            if (!next(into)) return bad("--into needs a file");
        } else if (a == "--seed") {
            if (!next(v) || !eng::text::parseInt32(v)) return bad("--seed needs a number");
            seed = long(*eng::text::parseInt32(v));
        } else if (a == "--python-editor") {
            pythoneditor = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return bad("unknown option " + a);
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() != 3) return bad("expected ROAD PROGRAM OUT");
    const std::string road = pos[0], program = pos[1], out = pos[2];
    if (road != "export" && road != "import" && road != "send" && road != "sendpython")
        return bad("unknown road " + road);
    if (dev.empty()) return bad("--device is required");
    std::map<std::string, std::string> fields;
    std::string err, scenefile, scenedevice;
    if (auto c = dev.rfind(".json:"); c != std::string::npos) {
        scenefile = dev.substr(0, c + 5);
        scenedevice = dev.substr(c + 6);
    } else if (!devicefields(dev, fields, err)) {
        return bad(err);
    }
    if (!data.empty()) eng::files::setShippedDataPath(data);
    eng::Log::setPrintLevel(eng::LogLevel::Error);

    eng::World world;
    world.makeCurrent();
    auto* main = world.create("main");
    auto* vm = main->add<vantormain>();
    world.frame(0.02);
    bool failed = false;
    bool succeeded = false;
    vantormain::trace = [&](const std::string& l) {
        if (l.rfind("banner ", 0) == 0) {
            auto code = eng::text::parseInt32(l.substr(7, l.find(' ', 7) - 7));
            if (code && (*code == vantormain::MSG_REALUPLOADERR || *code == vantormain::MSG_LOADERR ||
                         *code == vantormain::MSG_SAVEERR))
                failed = true;
            if (code && *code == vantormain::MSG_REALUPLOAOK) succeeded = true;
        } else if (l.rfind("messagebox ", 0) == 0) {
            failed = true;
        } else if (l.rfind("banner", 0) != 0 && l.rfind("console ", 0) != 0 && l.rfind("clipboard ", 0) != 0) {
            return;  // physics on/off and the like are no part of what the user is shown here
        }
        std::cout << l << "\n" << std::flush;
    };

    eng::Object* o = nullptr;
    if (!scenefile.empty()) {
        // A device of a scene file, built as the device harness builds it.
        auto loaded = devicescene::loadFile(world, scenefile);
        if (!loaded) return bad(loaded.error);
        for (eng::Object* d : loaded.devices) {
            auto* m = d->get<msystem>();
            if (d->name() == scenedevice || (m && m->displayname == scenedevice)) o = d;
        }
        if (!o) return bad("no device " + scenedevice + " in " + scenefile);
        for (int f = 0; f < 6; ++f) world.frame(0.02);
    } else {
        o = world.create("device");
        auto* ms = o->add<msystem>();
        ms->internalname = fields["internalname"];
        ms->displayname = vantormain::uniquedisplayname(ms->internalname);
        auto* md = o->add<midevice>();
        md->devicename = fields["devicename"];
        md->catname = fields["catname"];
    }
    auto* in = o->get<interpretor>() ? o->get<interpretor>() : o->add<interpretor>();
    if (!o->get<ipython>()) o->add<ipython>();
    if (seed >= 0) in->rnd.seed(std::uint64_t(seed));
    vantormain::selectedObjects = {o->ref()};
    iseditor::onCout = [](const std::string&) {};

    // The program the device holds, read as the main scene reads a program.
    auto loadprogram = [&](const std::string& path) -> bool {
        auto text = eng::files::readText(path);
        if (!text) {
            std::fprintf(stderr, "vantor-export: cannot read %s\n", path.c_str());
            return false;
        }
        _iS p;
        if (zeravuratext::iS_load(o, p, *text, 0) < 0) {
            std::fprintf(stderr, "vantor-export: %s is not a block program\n", path.c_str());
            return false;
        }
        zeravuratext::repairprogram(p, o);
        in->myiS = std::move(p);
        return true;
    };
    std::string editortext;
    if (road == "sendpython") {
        auto t = eng::files::readText(program);
        if (!t) return bad("cannot read " + program);
        editortext = *t;
        vantormain::pythoneditortext = [&] { return editortext; };
        vantormain::inpythonedit = true;
    } else if (road == "import") {
        if (!into.empty() && !loadprogram(into)) return 2;
    } else if (!loadprogram(program)) {
        return 1;
    }
    if (pythoneditor) vantormain::inpythonedit = true;

    if (road == "export") vm->exportscratchprog();
    else if (road == "import") vm->importscratchprog();
    else if (road == "send") vm->sendtoreal();
    else vm->sendtorealpython();
    if (!answer(world, road == "import" ? program : out)) {
        std::cout << "no dialog opened for this device\n";
        return 1;
    }
    // The countdown, the loaders and the banners, frame by frame; bounded so a stuck send ends.
    for (int f = 0; f < 400; ++f) {
        world.frame(0.02);
        if (vm->_pleasedosendreal == 0 && vm->_pleasedosendrealpython == 0 && vm->msg < 0 && vm->pleaseshowmsg < 0)
            break;
    }
    if (vm->_pleasedosendreal > 0 || vm->_pleasedosendrealpython > 0) {
        std::cout << "the send did not end\n";
        failed = true;
    }
    if (road == "import") {
        std::string text;
        zeravuratext::iS_save(in->myiS, text);
        if (!eng::files::writeText(out, text)) {
            std::fprintf(stderr, "vantor-export: cannot write %s\n", out.c_str());
            return 1;
        }
    }
    vantormain::trace = nullptr;
    if (failed) return 1;
    if ((road == "send" || road == "sendpython") && !succeeded) return 1;
    return 0;
}
