// startwebgl: the launch screen's start, language change and press.
#include "storage/startwebgl.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/text/fonts.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "localisation/language.h"
#include "storage/xyz.h"

namespace r = eng::reflect;

namespace {
// A handle whose object is gone is passed over, so start() can use scene references that were left
// unset.
void setactive(const eng::Ref<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}

void settext(const eng::Ref<eng::Object>& o, const std::string& s) {
    if (auto* p = o.get())
        if (auto* t = p->getInChildren<eng::ui::Text>(true)) t->setText(s);
}

eng::ui::Dropdown* dropdownof(const eng::Ref<eng::Object>& o) {
    return o.get() ? o.get()->getInChildren<eng::ui::Dropdown>(true) : nullptr;
}

// Empty fields are kept, because readers address fields by position: "a,,b" gives "a", "", "b". An
// empty text gives one empty field, so the result has at least one entry.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string::size_type from = 0;
    for (;;) {
        auto at = s.find(sep, from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}
}  // namespace

// The static flag lets every caller ask for registration freely; the type is defined on the first
// call alone.
void startwebgl::registertypes() {
    static bool done = false;
    if (done) return;
    done = true;
    r::define<startwebgl>("startwebgl", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("transitionma", &startwebgl::transitionma)
        .field("transitionmatextfr", &startwebgl::transitionmatextfr)
        .field("transitionmatexten", &startwebgl::transitionmatexten)
        .field("L", &startwebgl::L)
        .field("languageselect", &startwebgl::languageselect)
        .field("buttontext", &startwebgl::buttontext);
}

// Registers first, so the lookup finds the type even when nothing else has registered it yet.
const r::Type* startwebgl::reflectType() const {
    registertypes();
    return r::Registry::global().of<startwebgl>();
}

// When descrambling fails, the text is split as it came, so a plain launch text still yields its
// fields and descrambled is what tells the two cases apart.
startwebgl::launch startwebgl::readlaunchtext(const std::string& text) {
    launch l;
    std::string plain;
    l.descrambled = xyz::DecryptString(text, plain);
    l.fields = split(l.descrambled ? plain : text, ',');
    return l;
}

std::optional<std::int32_t> startwebgl::readlanguagefile(const std::string& path) {
    auto b = eng::files::readBytes(path);
    if (!b) return std::nullopt;
    std::uint32_t v = 0;
    // The bytes 05 01 give 5 + 256 = 261, which languagevalue later turns into 1. The widening to
    // 32 bits comes before the shift, so a high fourth byte can set the sign bit.
    for (std::size_t i = 0; i < 4 && i < b->size(); ++i) v |= std::uint32_t((*b)[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

std::string startwebgl::languagefilepath() {
    const std::string& dir = eng::files::persistentDataPath();
    return dir.empty() ? std::string("vntlang.bin") : dir + "/vntlang.bin";
}

void startwebgl::start() {
    eng::Log::info("start from startwebgl");
    if (!launchtext.empty()) {
        const launch l = readlaunchtext(launchtext);
        if (l.descrambled) {
            setactive(transitionma, true);
            if (auto* o = transitionma.get()) o->setKeepAlive(true);
            dizizidaderir = true;
        }
        // Index 4 is the fifth field, so a text with fewer fields neither picks a caption nor
        // leaves this screen. Any value except exactly "fr" shows the English one.
        if (l.fields.size() > 4) {
            const bool fr = l.fields[4] == "fr";
            setactive(transitionmatextfr, fr);
            setactive(transitionmatexten, !fr);
            onpointerdown();
        }
    }
    language::newlang = "fr";
    language::init();
    language::oldlang = "fr";
    say("language fr 0");
    // A missing or unreadable file is no choice: French stays and nothing is written.
    if (auto v = readlanguagefile(languagefilepath())) changelanguage(*v);
}

void startwebgl::onchangelanguage() {
    auto* d = dropdownof(languageselect);
    changelanguage(d ? d->value() : 0);
}

// Shared by the stored choice in start() and by the drop-down, so both pass through the same range
// check: 12 and -1 become 1, 9 stays 9.
void startwebgl::changelanguage(std::int32_t value) {
    xyz::setserverroot(xyz::defaultroot());
    value = languagevalue(value);
    // Reached when the value was corrected or came from the file. Setting it without a
    // notification keeps a bound change handler from starting a second switch.
    if (auto* d = dropdownof(languageselect); d && d->value() != value) d->setValueWithoutNotify(value);
    // The code, the re-translation, the fonts and the four bytes kept (write errors only logged).
    language::setlanguage(value);
    say("language " + language::newlang + " " + std::to_string(value));
}

// The overwriting must come before clear(), since afterwards begin() to end() is an empty range
// and nothing would be written.
void startwebgl::forgetlaunchtext() {
    std::fill(launchtext.begin(), launchtext.end(), '\0');
    launchtext.clear();
    launchtext.shrink_to_fit();
}

void startwebgl::onpointerdown() {
    settext(buttontext, language::gettranslation("Démarrage en cours..."));
    eng::text::Fonts::init(language::newlang);
    object().world().loadScene("login");
}
