// The exporters of the send road: which generator each target and mode takes, the templates each send
// loads, and the micro:bit image. They read the program only (the generators never warm it up or run it),
// so a send leaves a running program as it is.
#include "blocks/interpretor.h"
#include "engine/io/files.h"

namespace {

// On failure into keeps its old contents and why names the file without its directory; on success
// why is left alone.
bool readinto(const std::string& dir, const char* name, std::string& into, std::string& why) {
    auto t = eng::files::readText(dir + "/" + name);
    if (!t) {
        why = std::string("cannot read ") + name;
        return false;
    }
    into = *t;
    return true;
}

std::string ended(std::string text, std::string& why, const char* what) {
    // A reason already in why is kept. Text from pythontopython includes the template, so it is
    // empty only when both the template and the rewritten program are.
    if (text.empty() && why.empty()) why = std::string("nothing was generated for ") + what;
    return text;
}

}  // namespace

bool interpretor::loadtemplates(target t, const std::string& devicename, bool pythoneditor, const std::string& dir,
                                std::string& why) {
    // Emptying all the templates first means a failed load cannot leave another target's template
    // to be exported with.
    vnttopy.clear();
    vnttoc.clear();
    mpfw.clear();
    why.clear();
    switch (t) {
        case target::microbit:
            // The micro:bit needs two files, the firmware image and the Python prelude; the first
            // that fails stops the load.
            if (!readinto(dir, "mpfw.bytes", mpfw, why)) return false;
            return readinto(dir, devicename == "Maqueen" ? "vnttopymaqueen.bytes" : "vnttopy.bytes", vnttopy, why);
        case target::ev3: return readinto(dir, "vntpytoev3dev.bytes", vnttopy, why);
        case target::vized: return readinto(dir, "vntpytovized.bytes", vnttopy, why);
        case target::arduino:
            return readinto(dir, pythoneditor ? "vntpytocarduinouno.bytes" : "vnttocarduinouno.bytes", vnttoc, why);
        case target::mbot:
            return readinto(dir, pythoneditor ? "vntpytocmbot.bytes" : "vnttocmbot.bytes", vnttoc, why);
        default: why = "this device has no real robot to send to"; return false;
    }
}

namespace {

// One file into a template static, then a frame; false (with loaderror) when it does not read.
bool readstep(const std::string& dir, const char* name, std::string& into) {
    std::string why;
    if (readinto(dir, name, into, why)) return true;
    // The first error is kept, since both load routines report here and a later failure would
    // otherwise replace it.
    if (interpretor::loaderror.empty()) interpretor::loaderror = why;
    return false;
}

}  // namespace

// The plan is taken by value so that the coroutine owns its copy while suspended between frames.
eng::Routine interpretor::pleaseload1(loadplan p) {
    if (p.t == target::microbit && readstep(p.dir, "mpfw.bytes", mpfw)) co_await eng::NextFrame{};
    // Set after a failed read or when there was nothing to read as well, so it means finished;
    // success has to be judged from loaderror.
    load1end = 1;
}

eng::Routine interpretor::pleaseload2(loadplan p) {
    const char* name = nullptr;
    std::string* into = &vnttopy;
    switch (p.t) {
        case target::ev3: name = "vntpytoev3dev.bytes"; break;
        // Boards other than the Uno take the Uno's templates: the sketches use only the core's calls.
        case target::arduino:
            name = p.pythoneditor ? "vntpytocarduinouno.bytes" : "vnttocarduinouno.bytes";
            into = &vnttoc;
            break;
        case target::microbit: name = p.devicename == "Maqueen" ? "vnttopymaqueen.bytes" : "vnttopy.bytes"; break;
        case target::mbot:
            name = p.pythoneditor ? "vntpytocmbot.bytes" : "vnttocmbot.bytes";
            into = &vnttoc;
            break;
        case target::vized: name = "vntpytovized.bytes"; break;
        // Other targets leave name null: no file is read, no error is recorded, and the routine
        // still finishes.
        default: break;
    }
    if (name && readstep(p.dir, name, *into)) co_await eng::NextFrame{};
    load2end = 1;
}

// Mode 1 rewrites the editor's Python and records unmatched module names in exportleftover; mode 2
// generates from the blocks.
std::string interpretor::exportev3(int mode, const std::string& editortext, std::string& why) {
    why.clear();
    exportleftover.clear();
    if (mode == 1) return ended(pythontopython(editortext, target::ev3, "ev3", &exportleftover), why, "the EV3");
    if (mode == 2) return ended(scratchtopython(1, target::ev3), why, "the EV3");
    why = "unknown export mode";
    return {};
}

std::string interpretor::exportarduino(int mode, target t, std::string& why, const std::string& pythontext,
                                       eng::Object* host) {
    why.clear();
    if (mode == 0 || mode == 2) return ended(scratchtoc(mode == 0 ? 0 : 1, t), why, "the board");
    // Both modes translate the Python text the same way, and pythontoc is handed why to report its
    // own failure, so ended is not used.
    if (mode == 1 || mode == 3) return pythontoc(pythontext, host, why);
    why = "unknown export mode";
    return {};
}

std::string interpretor::exportmicropython(int mode, const std::string& editortext, std::string& why) {
    why.clear();
    exportleftover.clear();
    if (mode != 0 && mode != 1) {
        why = "unknown export mode";
        return {};
    }
    // The car object is made after the prelude's imports, before the program uses it.
    std::string prelude = vnttopy;
    // pythontopython puts vnttopy in front of the program, so a line added to its end lands
    // between the two.
    vnttopy += "robo = Robocar()\n";
    std::string out = mode == 0 ? scratchtopython(0, target::vized)
                                : pythontopython(editortext, target::vized, "", &exportleftover);
    // Without this, the next export would carry the robo line twice.
    vnttopy = prelude;
    return out;
}

std::string interpretor::exportmicrobit(int mode, const std::string& editortext, const std::string& devicename,
                                        std::string& why) {
    why.clear();
    exportleftover.clear();
    if (mode < 0 || mode > 3) {
        why = "unknown export mode";
        return {};
    }
    // Modes 0 and 1 start from the blocks, 2 and 3 from the editor text. The odd modes return the
    // script itself and the even ones a full image, which needs mpfw loaded.
    std::string script = mode <= 1 ? scratchtopython(0, target::microbit)
                                   : pythontopython(editortext, target::microbit, devicename, &exportleftover);
    if (mode == 1 || mode == 3) return ended(script, why, "the micro:bit");
    std::string records = scripttohex(script);
    if (records == codetoolong) {
        // The size reported is that of the whole script, which for editor text includes the
        // prelude, so the user's own part has to be shorter than the limit.
        why = "the program is too long for the micro:bit (" + std::to_string(script.size()) + " bytes, at most 8187)";
        return {};
    }
    std::string head, tail;
    if (!firmwareparts(mpfw, head, tail, why)) return {};
    return head + records + tail;
}
