#include "blocks/blockcatalogue.h"

#include <algorithm>
#include <memory>

#include "blocks/blockdevice.h"
#include "blocks/devicelink.h"
#include "blocks/blocklang.h"
#include "blocks/zeravuratext.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/core/world.h"

namespace blockcatalogue {

// Every translation keeps, line for line, the kind, category, id, colours and slot positions: the VM
// addresses slots by label-part position. The print block 0x3000001 is executed by the VM but offered by
// no built-in palette.
const std::string builtincats =
    "Evènements#6#00bfff\r\n"
    "Contrôle#7#19abff\r\n"
    "Opérateurs#8#59c059\r\n"
    "Mise au point#200#808080\r\n"
    "Communication#201#8080a0";

const std::string builtinblocks =
    "starter#6#6000001#Quand le programme démarre#006080#00bfff\r\n"
    "starter#6#6000002#Quand la touche {V[espace;haut;bas;droite;gauche;a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r;s;t;u;v;w;x;y;z;0;1;2;3;4;5;6;7;8;9]:espace} est pressée#006080#00bfff\r\n"
    "starter#6#6000003#Quand la touche {V[espace;haut;bas;droite;gauche;a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r;s;t;u;v;w;x;y;z;0;1;2;3;4;5;6;7;8;9]:espace} est relâchée#006080#00bfff\r\n"
    "forever#7#7000002#Pour toujours{2:^}#105080#19abff\r\n"
    "if#7#7000003#Si {B} alors#105080#19abff\r\n"
    "ifelse#7#7000004#Si {B} alors{2:autrement}#105080#19abff\r\n"
    "bvalue#8#8000006#{V} < {V}#306030#59c059\r\n"
    "bvalue#8#800000d#{V} <= {V}#306030#59c059\r\n"
    "bvalue#8#8000007#{V} = {V}#306030#59c059\r\n"
    "bvalue#8#8000008#{V} > {V}#306030#59c059\r\n"
    "bvalue#8#800000e#{V} >= {V}#306030#59c059\r\n"
    "value#8#8000002#{V} + {V}#306030#59c059\r\n"
    "bvalue#8#8000009#{B} et {B}#306030#59c059\r\n"
    "bvalue#8#800000a#{B} ou {B}#306030#59c059\r\n"
    "bvalue#8#800000b#non {B}#306030#59c059\r\n"
    "value#8#8000003#{V} - {V}#306030#59c059\r\n"
    "value#8#8000004#{V} * {V}#306030#59c059\r\n"
    "value#8#8000005#{V} / {V}#306030#59c059\r\n"
    "value#8#800000c#Valeur aléatoire entre {V:0} et {V:100}#306030#59c059\r\n"
    "regular#7#7000001#Attendre {V:1} secondes#105080#19abff\r\n"
    "regular#7#7000005#Attendre jusqu'à {B}#105080#19abff\r\n"
    "loop#7#7000006#répéter jusqu'à {B}{2:^}#105080#19abff\r\n"
    "loop#7#7000007#Répéter {V} fois{2:^}#105080#19abff\r\n"
    "regular#200#fff0001#Ouvrir la console#404040#808080\r\n"
    "regular#200#fff0002#Fermer le console#404040#808080\r\n"
    "regular#200#fff0003#Afficher {V}#404040#808080\r\n"
    "value#200#fff0004#Valeur de {V[Position X;Position Y;Position Z;Rotation X;Rotation Y;Rotation Z]:Position X}#202020#c0c0c0\r\n"
    "regular#201#fff0020#Envoyer {V} vers {V[$syslist$]}#404080#8080a0\r\n"
    "value#201#fff0021#Nombre de messages reçus de {V[$syslist$]}#404080#8080a0\r\n"
    "value#201#fff0022#Donnée reçue de {V[$syslist$]}#404080#8080a0";

const char* const keyoptions = "espace;haut;bas;droite;gauche;a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r;s;t;u;v;w;x;y;z;0;1;2;3;4;5;6;7;8;9";

blockdevice* deviceof(eng::Object* o) { return devicelink::of(o); }

namespace {
bool namebefore(const std::string& a, const std::string& b) { return eng::text::compareIgnoreCase(a, b) < 0; }

// The device names of a world in list order, kept from one catalogue build to the next: every device's
// catalogue lists every device, and sorting them all again for each device made loading a scene grow with
// the square of its size. Names the world gained at its end (devices made since) are put in place, which
// keeps the order of a stable sort; any other change sorts again.
class devicenames : public eng::Service {
public:
    explicit devicenames(eng::World&) {}
    // ";name;name...": the names of the world's devices sorted as a stable sort ignoring case puts them,
    // each "#" written "$SHARP$".
    const std::string& body(eng::World& w) { return *shared(w); }
    // The same list, shared, and a number that changes (for every world) whenever the list does: palettes
    // are told apart by that number instead of by the text, which holds every device's name.
    const std::shared_ptr<const std::string>& shared(eng::World& w) {
        if (built_ && devicelink::samenames(w, seen_)) return body_;
        std::vector<std::string> names;
        for (blockdevice* d : devicelink::all(w)) names.push_back(d->displayname());
        const bool grown = built_ && names.size() >= seen_.size() &&
                           std::equal(seen_.begin(), seen_.end(), names.begin());
        if (grown && names.size() == seen_.size()) return body_;
        if (grown) {
            for (std::size_t k = seen_.size(); k < names.size(); ++k)
                sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), names[k], namebefore), names[k]);
        } else {
            sorted_ = names;
            std::stable_sort(sorted_.begin(), sorted_.end(), namebefore);
        }
        seen_ = std::move(names);
        built_ = true;
        // Name by name: escaping the whole list in place moved its tail once for every "#" in it.
        std::string body;
        for (const std::string& n : sorted_) {
            body += ';';
            body += n.find('#') == std::string::npos ? n : eng::text::replaceAll(n, "#", "$SHARP$");
        }
        if (!body_ || *body_ != body) {
            body_ = std::make_shared<const std::string>(std::move(body));
            version_ = ++versions;
        }
        return body_;
    }
    std::uint64_t version() const { return version_; }

private:
    static inline std::uint64_t versions = 0;
    std::vector<std::string> seen_, sorted_;
    std::shared_ptr<const std::string> body_;
    std::uint64_t version_ = 0;
    bool built_ = false;
};
}  // namespace

namespace {
// A palette that init made: what it was made from, and its categories and blocks as init left them (the
// names apart). Reused, a palette gets back those values, as a new build would give them.
struct builtpalette {
    bool valid = false;
    const eng::World* world = nullptr;
    std::uint32_t serial = 0;
    std::string cats, blocks, head;  // the texts before the device list went in, and the list's head
    std::uint64_t list = 0;           // the device list's version, 0 without one
    std::vector<_iSc> freshcats;
    std::vector<_iSi> freshblocks;  // with empty names
    std::vector<blocklabel> names;
    std::uint64_t parses = 0;  // zeravura::parses when it went into the statics
    int checked = -1;          // the scope in which the statics were last found to hold it
    bool same(const builtpalette& k) const {
        return valid && world == k.world && serial == k.serial && list == k.list && head == k.head &&
               cats == k.cats && blocks == k.blocks;
    }
};

// The palettes kept: the one in zeravura's statics, and the one put aside when another was built (the
// option mapping builds each device's palette in the other language, then in its own again).
struct palettecache {
    builtpalette current, aside;
    std::vector<_iSc> asidecats;
    std::vector<_iSi> asideblocks;
};
palettecache& palettes() {
    static palettecache c;
    return c;
}

// What a samedevices scope keeps: the device names of one world, as devicenames wrote them.
struct scopestate {
    int depth = 0;
    int serialno = 0;  // of the outermost scope
    const eng::World* world = nullptr;
    std::uint32_t serial = 0;
    std::shared_ptr<const std::string> body;
    std::uint64_t version = 0;
};
scopestate& scope() {
    static scopestate s;
    return s;
}

// Whether the statics still hold p as it was built: none of the parsers ran since and nobody emptied or
// changed the lists (their layout fields apart, which reuse sets back). Inside a scope nothing else
// touches them, so the names are compared once a scope.
bool holds(builtpalette& p) {
    if (!p.valid || p.parses != zeravura::parses || zeravura::_iScs.size() != p.freshcats.size() ||
        zeravura::iSis.size() != p.freshblocks.size())
        return false;
    for (std::size_t k = 0; k < p.freshblocks.size(); ++k)
        if (zeravura::iSis[k].id != p.freshblocks[k].id) return false;
    const scopestate& sc = scope();
    if (sc.depth > 0 && p.checked == sc.serialno) return true;
    for (std::size_t k = 0; k < p.freshblocks.size(); ++k)
        if (zeravura::iSis[k].name != p.names[k]) return false;
    if (sc.depth > 0) p.checked = sc.serialno;
    return true;
}

void refresh(const builtpalette& p) {
    zeravura::_iScs = p.freshcats;
    for (std::size_t k = 0; k < p.freshblocks.size(); ++k) {
        blocklabel name = std::move(zeravura::iSis[k].name);
        zeravura::iSis[k] = p.freshblocks[k];
        zeravura::iSis[k].name = std::move(name);
    }
}

// The world's device list as it stands ("#" written "$SHARP$") and its version; inside a scope, as the
// scope first found it.
struct devicelist {
    std::shared_ptr<const std::string> body;
    std::uint64_t version = 0;
};
devicelist devicesof(eng::World& world) {
    scopestate& sc = scope();
    if (sc.depth > 0 && sc.body && sc.world == &world && sc.serial == world.serial()) return {sc.body, sc.version};
    devicenames& names = world.service<devicenames>();
    devicelist l{names.shared(world), names.version()};
    if (sc.depth > 0) {
        sc.world = &world;
        sc.serial = world.serial();
        sc.body = l.body;
        sc.version = l.version;
    }
    return l;
}

std::string escaped(const std::string& head) {
    return head.find('#') == std::string::npos ? head : eng::text::replaceAll(head, "#", "$SHARP$");
}
}  // namespace

samedevices::samedevices() {
    scopestate& sc = scope();
    if (sc.depth++ == 0) {  // each outermost scope reads the devices afresh
        sc.body.reset();
        ++sc.serialno;
    }
}

samedevices::~samedevices() {
    scopestate& sc = scope();
    if (--sc.depth == 0) sc.body.reset();
}

std::string replacesyslist(eng::World& world, const std::string& s) {
    if (s.find("$syslist$") == std::string::npos) return s;
    return eng::text::replaceAll(s, "$syslist$", escaped(blocklang::tr("(édition...)")) + *devicesof(world).body);
}

void initblockandcats(eng::Object* o) {
    std::string cats = blocklang::tr(builtincats);
    std::string blocks = blocklang::tr(builtinblocks);
    blockdevice* dev = deviceof(o);
    if (!dev) return;
    std::string pal = dev->getpaldef(), def = dev->getblockdef();
    if (!pal.empty()) cats += "\r\n" + pal;
    if (!def.empty()) blocks += "\r\n" + def;
    ++buildcount;
    // The same texts and device list make the same palette: each programmed device's load, repair and
    // option mapping builds one, and each lists every device.
    eng::World& world = o->world();
    builtpalette want;
    want.world = &world;
    want.serial = world.serial();
    want.cats = cats + "\r\n" + blocklang::tr("Variables");  // as init appends it
    want.blocks = blocks;
    devicelist devices;
    if (blocks.find("$syslist$") != std::string::npos) {
        want.head = escaped(blocklang::tr("(édition...)"));
        devices = devicesof(world);
        want.list = devices.version;
    }
    palettecache& c = palettes();
    if (c.current.same(want) && holds(c.current)) {
        refresh(c.current);
        return;
    }
    if (c.aside.same(want)) {
        const bool keep = holds(c.current);  // what goes aside is kept only when it is intact
        std::swap(zeravura::_iScs, c.asidecats);
        std::swap(zeravura::iSis, c.asideblocks);
        std::swap(c.current, c.aside);
        c.aside.valid = keep;
        c.current.parses = zeravura::parses;
        c.current.checked = scope().depth > 0 ? scope().serialno : -1;  // it comes from our own keeping
        refresh(c.current);
        return;
    }
    if (holds(c.current)) {
        c.aside = std::move(c.current);
        std::swap(zeravura::_iScs, c.asidecats);
        std::swap(zeravura::iSis, c.asideblocks);
    }
    c.current.valid = false;
    const std::uint64_t logs = zeravura::parselogs;
    const std::string list = devices.body ? want.head + *devices.body : std::string();
    const std::int32_t code = zeravura::init(cats, eng::text::replaceAll(blocks, "$syslist$", list), 0);
    // A build that logs is made again next time, and logs again.
    if (code != 0 || zeravura::parselogs != logs) return;
    want.valid = true;
    want.parses = zeravura::parses;
    want.freshcats = zeravura::_iScs;
    want.freshblocks = zeravura::iSis;
    for (_iSi& b : want.freshblocks) want.names.push_back(std::move(b.name));
    want.checked = scope().depth > 0 ? scope().serialno : -1;
    c.current = std::move(want);
}

void iS_fixoptions(_iS& iS, eng::Object* o) {
    samedevices same;  // both languages' palettes list the same devices
    for (_iSi& b : iS._iSis) {
        // Each program's blocks share their palette block's label: its lists are cut and indexed once.
        const auto held = zeravuratext::partsof(b.name);
        const std::vector<std::string_view>& parts = held->options;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (parts[k].empty() || k >= b.values.size() || b.values[k].empty()) continue;
            if (zeravuratext::optionposition(parts[k], b.values[k], held->owner) >= 0) continue;
            if (!o) continue;
            // No option of any palette holds a "#" (it cuts a definition's fields, and the device list
            // writes it "$SHARP$"), so such a value, a device's name, maps to nothing in either language.
            if (b.values[k].find('#') != std::string::npos) continue;
            std::int32_t j = zeravura::findpaletteblock(b.id);
            if (j < 0) continue;
            const blocklabel L = zeravura::iSis[std::size_t(j)].name;
            std::string& lang = blocklang::newlang();
            std::string saved = lang;
            lang = saved == "fr" ? "en" : "fr";
            initblockandcats(o);
            // Translations may reorder lines, so the other language's block is found by id, not by its
            // position in the palette.
            std::int32_t j2 = zeravura::findpaletteblock(b.id);
            if (j2 >= 0) {
                std::vector<_iSu> lp = zeravura::parseblockname(L);
                std::vector<_iSu> lp2 = zeravura::parseblockname(zeravura::iSis[std::size_t(j2)].name);
                if (k < lp2.size() && lp.size() == lp2.size() && !lp2[k].options.empty()) {
                    // Each item of the other language's list equal to the value (as it stands after the
                    // items before) becomes the same item of this language's list, found by the index.
                    const auto O2 = zeravuratext::indexof(lp2[k].options);
                    const auto O = zeravuratext::indexof(lp[k].options);
                    const std::size_t limit = std::min(O2->items.size(), O->items.size());
                    for (std::size_t from = 0;;) {
                        auto it = O2->first.find(b.values[k]);
                        if (it == O2->first.end()) break;
                        std::size_t i = std::size_t(it->second);
                        if (i < from)  // an item met before again: look on from there
                            for (i = from; i < limit && O2->items[i] != b.values[k]; ++i) {
                            }
                        if (i >= limit) break;
                        b.values[k] = std::string(O->items[i]);
                        iS.edited();
                        from = i + 1;
                    }
                }
            }
            lang = saved;
            initblockandcats(o);
        }
    }
}

}  // namespace blockcatalogue
