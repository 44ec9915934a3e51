#include "blocks/blockcatalogue.h"

#include <algorithm>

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
    // "head;name;name...", the names sorted as a stable sort ignoring case puts them.
    const std::string& list(std::vector<std::string> names, const std::string& head) {
        const bool grown = built_ && names.size() >= seen_.size() &&
                           std::equal(seen_.begin(), seen_.end(), names.begin());
        if (grown && names.size() == seen_.size() && head == head_) return list_;
        if (grown) {
            for (std::size_t k = seen_.size(); k < names.size(); ++k)
                sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), names[k], namebefore), names[k]);
        } else {
            sorted_ = names;
            std::stable_sort(sorted_.begin(), sorted_.end(), namebefore);
        }
        seen_ = std::move(names);
        head_ = head;
        built_ = true;
        list_ = head;
        for (const std::string& n : sorted_) list_ += ";" + n;
        list_ = eng::text::replaceAll(list_, "#", "$SHARP$");
        return list_;
    }

private:
    std::vector<std::string> seen_, sorted_;
    std::string list_, head_;
    bool built_ = false;
};
}  // namespace

std::string replacesyslist(eng::World& world, const std::string& s) {
    if (s.find("$syslist$") == std::string::npos) return s;
    std::vector<std::string> names;
    for (blockdevice* d : devicelink::all(world)) names.push_back(d->displayname());
    return eng::text::replaceAll(s, "$syslist$",
                                 world.service<devicenames>().list(std::move(names), blocklang::tr("(édition...)")));
}

void initblockandcats(eng::Object* o) {
    std::string cats = blocklang::tr(builtincats);
    std::string blocks = blocklang::tr(builtinblocks);
    blockdevice* dev = deviceof(o);
    if (!dev) return;
    std::string pal = dev->getpaldef(), def = dev->getblockdef();
    if (!pal.empty()) cats += "\r\n" + pal;
    if (!def.empty()) blocks += "\r\n" + def;
    blocks = replacesyslist(o->world(), blocks);
    ++buildcount;
    zeravura::init(cats, blocks, 0);
}

void iS_fixoptions(_iS& iS, eng::Object* o) {
    for (_iSi& b : iS._iSis) {
        std::vector<_iSu> parts = zeravura::parseblockname(b.name);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (parts[k].options.empty() || k >= b.values.size() || b.values[k].empty()) continue;
            if (zeravuratext::optionposition(parts[k].options, b.values[k]) >= 0) continue;
            if (!o) continue;
            std::int32_t j = zeravura::findpaletteblock(b.id);
            if (j < 0) continue;
            std::string L = zeravura::iSis[std::size_t(j)].name;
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
                    std::vector<std::string> O2 = eng::text::split(lp2[k].options, ';');
                    std::vector<std::string> O = eng::text::split(lp[k].options, ';');
                    for (std::size_t i = 0; i < O2.size() && i < O.size(); ++i)
                        if (O2[i] == b.values[k]) {
                            b.values[k] = O[i];
                            iS.edited();
                        }
                }
            }
            lang = saved;
            initblockandcats(o);
        }
    }
}

}  // namespace blockcatalogue
