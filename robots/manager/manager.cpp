/*
 * Gives a scene's program commands over the systems in the scene, the challenge and the tutorial
 * screen. A command arrives either from Python through Apply or from a block through
 * is_externcycle and is_externvalue, and both routes lead to largely the same methods. start fills
 * the palette and help texts and links the hooks, so it has to run before either route. Systems
 * are picked by the beginning of their display name. A Python message is only queued, and update
 * opens it; a message block opens its own and holds the program until that works. result then
 * gives the answer or checks the blocks.
 */
#include "robots/manager/manager.h"

#include <any>
#include <algorithm>
#include <cmath>

#include "blocks/interpretor.h"
#include "blocks/zeravura.h"
#include "components/subcustom.h"
#include "core/contactmanager.h"
#include "core/msystem.h"
#include "core/text3d.h"
#include "core/tuto.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/render/renderers.h"
#include "engine/ui/os.h"
#include "localisation/language.h"
#include "python/hostaccess.h"
#include "python/value.h"
#include "robots/manager/challengehandle.h"
#include "robots/manager/movearrow.h"
#include "robots/manager/testscript.h"

namespace rl = robotlink;

namespace {

// Null when the object has no msystem. What manager::systems returns can be dereferenced without a
// test, since that walk leaves such objects out.
msystem* sys(eng::Object& o) { return o.get<msystem>(); }

// Block systems have at least one block; Python systems a program and no block.
interpretor* blocksof(eng::Object& o) {
    // The program is tested as well as the component, so an object carrying both components is
    // handled by whichever one holds a program. Callers ask for blocks first, so blocks win when
    // both do.
    auto* in = o.get<interpretor>();
    return in && !in->myiS._iSis.empty() ? in : nullptr;
}
ipython* pythonof(eng::Object& o) {
    auto* py = o.get<ipython>();
    return py && !py->prog.empty() ? py : nullptr;
}

bool startswith(const std::string& s, const std::string& p) { return s.size() >= p.size() && s.compare(0, p.size(), p) == 0; }

// The mood prefixes of a message: "happy:" and "sad:".
std::string mood(std::string t, std::int32_t& m) {
    // m comes back as 0 for no prefix, 1 for happy and 2 for sad: "happy:Bravo" returns "Bravo"
    // with 1. The second test sees the text already shortened, so "happy:sad:x" ends as "x" with
    // 2.
    m = 0;
    if (t.size() > 5 && startswith(t, "happy:")) {
        t.erase(0, 6);
        m = 1;
    }
    if (t.size() > 3 && startswith(t, "sad:")) {
        t.erase(0, 4);
        m = 2;
    }
    return t;
}

// The palette keys: rows 10010 and 10011 of the translation table, French cells.
const char* const catkey = "Manager#2#ffffff\r\nTutoriel#3#f0f0f0";
// The third field of each line is the identifier, in hex, that the handlers switch on: regular
// lines arrive in is_externcycle, value lines in is_externvalue. Successive {V} inputs are read
// there as slots 1, 3, 5 and 7. The order of the choices inside a bracket matters too: Position X,
// Y and Z become properties 0, 1 and 2, and the two block exercises become options 0 and 1. A
// changed line needs its case changed with it.
const char* const blockkey =
    "value#2#e000000#Nombre de systèmes démarrés dans {V[$syslist$]}#202020#c0c0c0\r\n"
    "regular#2#e000001#Démarrer des systèmes dans {V[$syslist$]}#202020#c0c0c0\r\n"
    "regular#2#e000002#Stopper des systèmes dans {V[$syslist$]}#202020#c0c0c0\r\n"
    "regular#2#e000004#Sélectionner les systèmes dans {V[$syslist$]}#202020#c0c0c0\r\n"
    "regular#2#e000005#Cacher les systèmes dans {V[$syslist$]}#202020#c0c0c0\r\n"
    "regular#2#e000006#Montrer les systèmes dans {V[$syslist$]}#202020#c0c0c0\r\n"
    "value#2#e000003#Nombre de systèmes dans {V[$syslist$]} entrés en contact avec {V[$syslist$]}#202020#c0c0c0\r\n"
    "regular#2#e000007#Définir le nombre d'étapes à {V:1}#202020#c0c0c0\r\n"
    "regular#2#e000008#Définir le niveau {V:1} comme terminé#202020#c0c0c0\r\n"
    "regular#2#e000009#Définir le défi comme perdu et afficher {V}#202020#c0c0c0\r\n"
    "value#2#e00000a#Propriété {V[Position X;Position Y;Position Z]:Position Y} pour le système "
    "{V[$syslist$]}#202020#c0c0c0\r\n"
    "regular#2#e00000b#Réinitialiser les systèmes dans {V[$syslist$]}#202020#c0c0c0\r\n"
    "value#2#e00000c#Nombre de systèmes dans {V[$syslist$]} en contact avec {V[$syslist$]}#202020#c0c0c0\r\n"
    "regular#2#e00000d#Réinitialiser nombre de systèmes dans {V[$syslist$]} entrés en contact avec "
    "{V[$syslist$]}#202020#c0c0c0\r\n"
    "regular#3#e000100#Message {V}, bouton vert {V}, bouton rouge {V}#404040#b0b0b0\r\n"
    "value#3#e000101#Résultat message#202020#c0c0c0\r\n"
    "regular#3#e000102#Message {V}, {V[accrocher un bloc à un autre;ordonner des blocs]:accrocher un bloc à un "
    "autre} {V} à {V}#404040#b0b0b0\r\n"
    "regular#3#e000103#Message {V}, bouton {V[play]:play}#404040#b0b0b0\r\n"
    "regular#3#e000104#Effacer message#404040#b0b0b0\r\n"
    "regular#3#e000105#Bloquer les interactions#404040#b0b0b0\r\n"
    "regular#3#e000106#Ouvrir une simulation {V}#404040#b0b0b0\r\n"
    "regular#2#e000107#Ecrire un objet personnalisable{V}.{V}={V}#404040#b0b0b0\r\n"
    "value#2#e000108#Lire un objet personnalisable{V}.{V}#202020#c0c0c0\r\n"
    "regular#2#e000109#Cacher les chronomètres#202020#c0c0c0\r\n"
    "regular#2#e00010a#Montrer les chronomètres#202020#c0c0c0";

const std::string L1fr = "Paramètre: début du nom des systèmes (vide=tout)";
const std::string L1en = "Arguments: begining of the systems name (void=all)";
const std::string L2fr = "Paramètres: début du nom des systèmes (vide=tout), nom du deuxième système";
const std::string L2en = "Arguments: begining of the systems name (void=all), name of 2nd system";

// One help pair: the snippet, then the call form, the description and (unless none) the parameter line.
void help(std::vector<std::string>& v, const std::string& snippet, const std::string& call, const std::string& desc,
          const std::string& params) {
    v.push_back(snippet);
    v.push_back(call + "\n" + desc + (params.empty() ? "" : "\n" + params));
}

std::vector<std::string> helpfr() {
    // Entries go in pairs: a module name with its description, then a snippet with its help text.
    // The tuto part opens with a pair of its own. helpen holds the same entries in the same order,
    // so an addition belongs in both.
    std::vector<std::string> v{"manager", "Bibilothèque pour le manager de mode player"};
    const std::string m = "manager.";
    help(v, m + "startedsystems(\"\")", m + "startedsystems(<liste>)",
         "Retourne le nombre de systèmes appartenant à la liste et possédant un programme et démarrés", L1fr);
    help(v, m + "startsystems(\"\")", m + "startsystems(<liste>)", "Démarre les systèmes appartenant à la liste", L1fr);
    help(v, m + "stopsystems(\"\")", m + "stopsystems(<liste>)", "Arrête les systèmes appartenant à la liste", L1fr);
    help(v, m + "selectsystems(\"\")", m + "selectsystems(<liste>)", "Sélectionne les systèmes appartenant à la liste",
         L1fr);
    help(v, m + "showsystems(\"\")", m + "showsystems(<liste>)", "Montre les systèmes appartenant à la liste", L1fr);
    help(v, m + "hidesystems(\"\")", m + "hidesystems(<liste>)", "Cache les systèmes appartenant à la liste", L1fr);
    help(v, m + "numberofobjectscomeintocontact(\"\",\"\")", m + "numberofobjectscomeintocontact(<liste>,<objet2>)",
         "Retourne le nombre de systèmes appartenant à la liste et possédant un programme entrés en contact avec "
         "l'objet 2",
         L2fr);
    help(v, m + "numberofobjectsincontact(\"\",\"\")", m + "numberofobjectsincontact(<liste>,<objet2>)",
         "Retourne le nombre de systèmes appartenant à la liste et possédant un programme en contact avec l'objet 2",
         L2fr);
    help(v, m + "systemproperty(0,\"\")", m + "systemproperty(<numéro propriété>,<nom du système>)",
         "Retourne la propriété d'un système", "Paramètres: propriété (0,posx, 1=posy,2=posz), nom d'un système");
    help(v, m + "setstepnumbers(1)", m + "setstepnumbers(<valeur>)", "Défini le nombre d'étapes du défi",
         "Paramètre: nombre d'étapes du défi");
    help(v, m + "endstep(1)", m + "endstep(<valeur>)", "Marque l'étape comme terminée", "Paramètre: numéro de l'étape");
    help(v, m + "abort(\"\")", m + "abort(<message>)", "Signale le défi comme perdu et affiche un message",
         "Paramètres: message");
    help(v, m + "writecustomobject(\"\",\"\",1)", m + "writecustomobject(<classe>,<variable>,<valeur>)",
         "Ecrit la variable appartenant à la classe avec la valeur", "Paramètres: classe, variable, valeur");
    help(v, m + "readcustomobject(\"\",\"\")", m + "readcustomobject(<classe>,<variable>)",
         "Retourne la valeur de la variable appartenant à la classe", "Paramètres: classe, variaable");
    help(v, m + "resetsystems(\"\")", m + "resetsystems(<liste>)", "Réinitialise les systèmes appartenant à la liste",
         L1fr);
    help(v, m + "hidechronometers()", m + "hidechronometers()", "Cache les chronomètres", "");
    help(v, m + "showchronometers()", m + "showchronometers()", "Montre les chronomètres", "");
    v.push_back("tuto");
    v.push_back("Bibilothèque pour la création de tutoriels");
    help(v, "tuto.message()", "tuto.message(<message>)", "Affiche un message avec un ou 2 éventuels boutons",
         "Paramètres: text, button1,button2,mode,firstblock,lastblock,menu");
    help(v, "tuto.result()", "tuto.result()", "Retourne le résultat du message", "Paramètre: aucun");
    help(v, "tuto.opensimulation(\"masimulation\")", "tuto.opensimulation(<nom de la simulation>)",
         "Ouvre une simulation", "Paramètre: nom de la simulation");
    help(v, "tuto.openurl(\"monurl\")", "tuto.openurl(<url>)", "Ouvre une url", "Paramètre: url");
    return v;
}

std::vector<std::string> helpen() {
    std::vector<std::string> v{"manager", "Library for the player mode manager"};
    const std::string m = "manager.";
    help(v, m + "startedsystems(\"\")", m + "startedsystems(<list>)",
         "Return the number of systems belonging to the list and having a program and started", L1en);
    help(v, m + "startsystems(\"\")", m + "startsystems(<list>)", "Start systems belonging to the list", L1en);
    help(v, m + "stopsystems(\"\")", m + "stopsystems(<list>)", "Stop systems belonging to the list", L1en);
    help(v, m + "selectsystems(\"\")", m + "selectsystems(<list>)", "Select systems belonging to the list", L1en);
    help(v, m + "showsystems(\"\")", m + "showsystems(<list>)", "Show systems belonging to the list", L1en);
    help(v, m + "hidesystems(\"\")", m + "hidesystems(<list>)", "Hide systems belonging to the list", L1en);
    help(v, m + "numberofobjectscomeintocontact(\"\",\"\")", m + "numberofobjectscomeintocontact(<list>,<object2>)",
         "Return number of systems belonging to the list and having a program which had a contact with object2", L2en);
    help(v, m + "numberofobjectsincontact(\"\",\"\")", m + "numberofobjectsincontact(<list>,<object2>)",
         "Return number of systems belonging to the list and having a program in contact with object2", L2en);
    help(v, m + "systemproperty(1,\"\")", m + "systemproperty(<property num>,<object name>)",
         "Return a system property", "Arguments: property (0,posx, 1=posy,2=posz), system name");
    help(v, m + "setstepnumbers(1)", m + "setstepnumbers(<value>)", "Define the number of steps for the challenge",
         "Argument: number of steps");
    help(v, m + "endstep(1)", m + "endstep(<value>)", "Set the step as terminated", "Argument: step number");
    help(v, m + "abort(\"\")", m + "abort(<message>)", "Set the challenge as lost and display a message",
         "Argument: message");
    help(v, m + "writecustomobject(\"\",\"\",1)", m + "writecustomobject(<class>,<variable>,<value>)",
         "Write the variable of the class with the value", "Arguments: class, variable, value");
    help(v, m + "readcustomobject(\"\",\"\")", m + "readcustomobject(<class>,<variable>)",
         "Retturn the value of the variable of the class", "Arguments: classe, variaable");
    help(v, m + "resetsystems(\"\")", m + "resetsystems(<list>)", "Reset systems belonging to the list", L1en);
    help(v, m + "hidechronometers()", m + "hidechronometers()", "Hide the chronometers", "");
    help(v, m + "showchronometers()", m + "showchronometers()", "Show the chronometers", "");
    v.push_back("tuto");
    v.push_back("Library for tutorials creation");
    help(v, "tuto.message()", "tuto.message(<message>)", "Display a message with one or two possible buttons",
         "Arguments: text,button1,button2,mode,firstblock,lastblock,menu");
    help(v, "tuto.result()", "tuto.result()", "Return message result", "Argument: none");
    help(v, "tuto.opensimulation(\"mysimulation\")", "tuto.opensimulation(<name of the simulation>)",
         "Open a simulation", "Argument: name of the simulation");
    help(v, "tuto.openurl(\"myurl\")", "tuto.openurl(<url>)", "Open an url", "Argument: url");
    return v;
}

std::string lines(const std::vector<std::string>& l) {
    std::string s;
    for (const auto& x : l) s += x + "\n";
    return s;
}

}  // namespace

// --- Contract --------------------------------------------------------------------------------------------

const std::vector<robotlink::function>& manager::functions() {
    // Keyword and binding order.
    static const std::vector<robotlink::function> f{
        {"manager_startedsystems", "manager.startedsystems", 1, 0, ""},
        {"manager_startsystems", "manager.startsystems", 1, 0, ""},
        {"manager_stopsystems", "manager.stopsystems", 1, 0, ""},
        {"manager_selectsystems", "manager.selectsystems", 1, 0, ""},
        {"manager_showsystems", "manager.showsystems", 1, 0, ""},
        {"manager_hidesystems", "manager.hidesystems", 1, 0, ""},
        {"manager_setstepnumbers", "manager.setstepnumbers", 1, 0, ""},
        {"manager_endstep", "manager.endstep", 1, 0, ""},
        {"manager_abort", "manager.abort", 1, 0, ""},
        {"manager_writecustomobject", "manager.writecustomobject", 3, 0, "manager.writecustomobject expect 3 argument"},
        {"manager_readcustomobject", "manager.readcustomobject", 2, 0, "manager.readcustomobject expect 2 argument"},
        {"manager_numberofobjectscomeintocontact", "manager.numberofobjectscomeintocontact", 2, 0, ""},
        {"manager_numberofobjectsincontact", "manager.numberofobjectsincontact", 2, 0, ""},
        {"manager_systemproperty", "manager.systemproperty", 2, 0, ""},
        {"manager_resetsystems", "manager.resetsystems", 1, 0, ""},
        {"tuto_message", "tuto.message", 0, 1, ""},
        {"tuto_result", "tuto.result", 0, 1, "tuto.result expect no arguments"},
        {"tuto_opensimulation", "tuto.opensimulation", 1, 1, ""},
        {"tuto_openurl", "tuto.openurl", 1, 1, "tuto.openutl expect 1 argument"},
        {"manager_hidechronometers", "manager.hidechronometers", 0, 0, ""},
        {"manager_showchronometers", "manager.showchronometers", 0, 0, ""},
    };
    // A row's position is the number that Apply switches on: 0 is startedsystems, 14 resetsystems,
    // 16 tuto.result and 18 tuto.openurl. A row inserted in the middle would shift the cases after
    // it, so new rows go at the end. The fourth value of a row is the index of its module in
    // modules().
    return f;
}

const std::vector<robotlink::module>& manager::modules() {
    static const std::vector<robotlink::module> m{{"manager", "no manager module imported"},
                                                   {"tuto", "no tuto module imported"}};
    // An entry's place here is also its index in _importloaded: parsemessage tests index 1 for
    // tuto, so the order must stay.
    return m;
}

void manager::start() {
    // These texts are filled again at each start, so whatever was stored in the reflected fields
    // of the same names is overwritten.
    frcatdef = catkey;
    frblockdef = blockkey;
    pwordsfr = helpfr();
    pwordsen = helpen();
    startpythonfr = lines({"#Script Python associé au manager de mode player", "", "# manager.startedsytems(\"\")",
                           "# manager.startsystems(\"\")", "# manager.stopsystems(\"\")", "# manager.resetsystems(\"\")",
                           "# manager.selectsystems(\"\")", "# manager.showsystems(\"\")", "# manager.hidesystems(\"\")",
                           "# manager.numberofobjectscomeintocontact(\"\",\"myobject\")",
                           "# manager.numberofobjectsincontact(\"\",\"myobject\")", "# manager.setstepnumbers(1)",
                           "# manager.endstep(1)", "", "# tuto.message()", "# tuto.result()",
                           "# tuto.openurl(\"monurl\")", "# tuto.opensimulation(\"masimulation\")", "", "",
                           "import manager", "import tuto", ""});
    startpythonen = lines({"#Python script for the player mode manager", "", "# manager.startedsystems(\"\")",
                           "# manager.startsystems(\"\")", "# manager.stopsystems(\"\")", "# manager.resetsystems(\"\")",
                           "# manager.selectsystems(\"\")", "# manager.showsystems(\"\")", "# manager.hidesystems(\"\")",
                           "# manager.numberofobjectscomeintocontact(\"\",\"myobject\")",
                           "# manager.numberofobjectsincontact(\"\",\"myobject\")", "# manager.setstepnumbers(1)",
                           "# manager.endstep(1)", "", "# tuto.message()", "# tuto.openurl(\"myurl\")",
                           "# tuto.opensimulation(\"mysimulation\")", "", "import manager", "import tuto", ""});
    // May find nothing yet; engine() searches again whenever the reference is empty.
    findtuto();

    rl::hooks<manager> h;
    h.getscratchblockandcats = &manager::ip_getscratchblocksandcats;
    h.warmup = &manager::is_externwarmup;
    h.terminate = &manager::is_externterminate;
    h.load = &manager::load;
    h.save = &manager::save;
    h.clone = &manager::clone;
    h.cycle = &manager::is_externcycle;
    h.value = &manager::is_externvalue;
    h.bvalue = &manager::is_externbvalue;
    h.debuginfos = &manager::is_debuginfos;
    h.pwords = &manager::ip_getpwords;
    h.startprog = &manager::ip_getstartprog;
    h.imports = &manager::ip_getimports;
    h.importloaded = &manager::ip_importloaded;
    h.addpfunctions = &manager::ip_addpfunctions;
    h.rkeywords = &manager::ip_getrkeywords;
    // The same method serves terminate and runend. It only assigns fixed values, so a second call
    // in a row changes nothing more.
    h.runend = &manager::is_externterminate;
    rl::link(*this, h);
}

void manager::ip_getscratchblocksandcats(std::string& cats, std::string& blks) {
    rl::palette(frcatdef, frblockdef, cats, blks);
}
void manager::ip_getpwords(std::vector<std::string>& v) { v = rl::bylanguage(pwordsfr, pwordsen); }
void manager::ip_getstartprog(std::string& s) { s = rl::bylanguage(startpythonfr, startpythonen); }
// Added to what the list already holds, whereas ip_getpwords replaces its list.
void manager::ip_getimports(std::vector<std::string>& v) { v.insert(v.end(), _imports.begin(), _imports.end()); }
void manager::ip_addpfunctions(Quenlet::Machine& m) {
    machine = &m;
    rl::bindall(m, *this, functions());
}
// Keywords come from the same table that ip_addpfunctions binds, so one new row in functions()
// serves both.
void manager::ip_getrkeywords(std::vector<ipython::keyword>& v) { rl::keywords(functions(), v); }

void manager::setmanual() {
    manual = true;
    rl::show(autoimage, false);
    rl::show(manualimage, true);
}
void manager::setauto() {
    manual = false;
    rl::show(autoimage, true);
    rl::show(manualimage, false);
}

void manager::is_externwarmup() {
    // Forgets the imports of the previous run. Without this, a program that no longer imports tuto
    // would still pass the import check in parsemessage.
    std::fill(_importloaded.begin(), _importloaded.end(), 0);
    setauto();
    rl::show(whenrun, true);
    run = true;
}

void manager::is_externterminate() {
    run = false;
    rl::show(autoimage, false);
    rl::show(manualimage, false);
    rl::show(whenrun, false);
    // A message that waits when the run stops is dropped.
    domessage = 0;
}

bool manager::save(eng::Bytes& buff) {
    vantormain::push(buff, std::int32_t(0));
    return true;
}
bool manager::load(eng::Bytes&, std::int32_t&) { return true; }
void manager::clone(msystem&) { uidirty = true; }

// --- Device lists ----------------------------------------------------------------------------------------

bool manager::matches(const std::string& displayname, const std::string& list) {
    // A prefix test that minds capitals: "Robot 1" picks "Robot 1" and also "Robot 10", but not
    // "robot 1". An empty list picks every system.
    return list.empty() || startswith(displayname, list);
}

std::vector<eng::Object*> manager::systems(const std::string& list) const {
    // The pointers are for immediate use: nothing here keeps the objects alive. Anything held over
    // several frames goes through the Refs of scenedevices instead. The order is that of
    // vantormain::systems(), which decides the system that systemproperty reads.
    std::vector<eng::Object*> out;
    for (eng::Object* o : vantormain::systems())
        if (auto* m = sys(*o); m && matches(m->displayname, list)) out.push_back(o);
    return out;
}

const std::vector<manager::device>& manager::scenedevices() const {
    eng::World& w = const_cast<manager*>(this)->world();
    // What the walk reads: the object tree, and the components it looks for (kept in per-type lists).
    std::vector<const void*> parts;
    // These addresses serve as a fingerprint of the scene. They are compared, not followed, so an
    // old one in gatheredparts_ may belong to a component that is gone. The four types are taken
    // in a fixed order, so an unchanged scene gives an equal list.
    for (auto* m : w.allOfType<msystem>()) parts.push_back(m);
    for (auto* in : w.allOfType<interpretor>()) parts.push_back(in);
    for (auto* py : w.allOfType<ipython>()) parts.push_back(py);
    for (auto* cm : w.allOfType<contactmanager>()) parts.push_back(cm);
    const std::uint64_t tree = w.hierarchyChanges();
    // gathered_ is needed for the first call: in a scene with none of these components the empty
    // list would equal the empty starting value, and an unfilled cache could pass for a current
    // one.
    if (gathered_ && tree == gatheredtree_ && parts == gatheredparts_) return devices_;
    gathered_ = true;
    gatheredtree_ = tree;
    gatheredparts_ = std::move(parts);
    devices_.clear();
    // Refs are stored because the list outlives the frame, and users test each one before use. The
    // display name is left out on purpose of the cache: it is read at each query, so a renamed
    // system matches at once without a new walk.
    for (eng::Object* o : vantormain::systems())
        devices_.push_back({o->ref(), eng::Ref<msystem>(o->get<msystem>()), eng::Ref<interpretor>(o->get<interpretor>()),
                            eng::Ref<ipython>(o->get<ipython>())});
    zones_.clear();
    // A contact zone goes by the name of the msystem on its root object. The root may have none;
    // contacts then skips the zone.
    for (auto* cm : w.allOfType<contactmanager>()) zones_.push_back({eng::Ref<contactmanager>(cm), eng::Ref<msystem>(cm->object().root()->get<msystem>())});
    return devices_;
}

const std::vector<manager::zone>& manager::scenezones() const {
    // Called for its side effect: it renews zones_ together with devices_ when the scene has
    // changed.
    scenedevices();
    return zones_;
}

std::int32_t manager::startedsystems(const std::string& list) const {
    std::int32_t n = 0;
    for (const device& d : scenedevices()) {
        // The components are tested again here because a Ref in the cached list can be empty,
        // either from the start or since.
        msystem* m = d.m.get();
        if (!d.o || !m || !matches(m->displayname, list)) continue;
        // As blocksof and pythonof: a block system has a block, a Python one a program.
        if (interpretor* in = d.blocks.get(); in && !in->myiS._iSis.empty()) n += in->myiS.runing == 1 ? 1 : 0;
        else if (ipython* py = d.py.get(); py && !py->prog.empty()) n += py->pythonhasrun ? 1 : 0;
    }
    // A system counts at most once. With one running block system, one stopped one and one Python
    // system that has run, the result is 2. A stopped block system is not tried as a Python one,
    // since its block program already decided the branch.
    return n;
}

void manager::startsystems(const std::string& list) {
    for (eng::Object* o : systems(list)) {
        // A system whose isruning is off is passed over, whatever its program. One that is already
        // started is left alone below, so a program may repeat this command without restarting
        // anything.
        if (!sys(*o)->isruning) continue;
        if (auto* in = blocksof(*o)) {
            if (in->myiS.runing != 1) in->run();
        } else if (auto* py = pythonof(*o)) {
            if (!py->pythonhasrun) py->run();
        }
    }
}

void manager::stopsystems(const std::string& list) {
    for (eng::Object* o : systems(list)) {
        if (!sys(*o)->isruning) continue;
        if (auto* in = blocksof(*o)) {
            if (in->myiS.runing == 1) in->stop();
        } else if (auto* py = pythonof(*o)) {
            // Either flag is enough, unlike startsystems, which looks at pythonhasrun alone: a
            // script that has one flag without the other is still stopped.
            if (py->pythonhasrun || py->pythonruning) py->stop();
        }
    }
}

void manager::selectsystems(const std::string& list) {
    const auto found = systems(list);
    eng::kit::EditKit* kit = nullptr;
    // The main scene's edit kit is preferred; only without one does the first kit in the world
    // serve. With no kit at all the selection is skipped, but the program pointer below is still
    // updated.
    if (auto* vm = vantormain::gvantormain) kit = vm->editkit();
    if (!kit) {
        auto all = world().allOfType<eng::kit::EditKit>();
        if (!all.empty()) kit = all.front();
    }
    // The whole match replaces the selection, so a prefix that matches nothing hands the kit an
    // empty list.
    if (kit) kit->setSelection(found);
    interpretor* one = nullptr;
    std::int32_t withvm = 0;
    for (eng::Object* o : found)
        if (auto* in = o->get<interpretor>()) {
            one = in;
            ++withvm;
        }
    // The current program moves only when the match is unambiguous: with no interpretor or with
    // several, INTER stays as it was. It matters beyond the selection, because result() checks the
    // blocks of this program and two of the message blocks wait until it is set.
    if (withvm == 1) zeravura::INTER = eng::Ref<interpretor>(one);
}

void manager::showsystems(const std::string& list, bool on) {
    // Works through the text3d on the system's own object; a matching system without one is left
    // as it is.
    for (eng::Object* o : systems(list))
        if (auto* t = o->get<text3d>()) t->show(on);
}

void manager::resetsystems(const std::string& list) {
    for (eng::Object* o : systems(list)) {
        sys(*o)->reset();
        vantormain::restoreoneobject(*o);
    }
}

std::int32_t manager::contacts(const std::string& list, const std::string& zones, bool entered) const {
    // Counts pairs of zone and system. One matching zone that holds two listed systems gives 2; a
    // second matching zone that holds one of them as well makes it 3.
    std::int32_t n = 0;
    for (const zone& z : scenezones()) {
        contactmanager* cm = z.cm.get();
        msystem* zm = z.m.get();
        if (!cm || !zm || !matches(zm->displayname, zones)) continue;
        // entered is the list that forgetcontacts removes from; incontact is not touched by that
        // command. The two contact queries differ in this choice alone.
        const auto& l = entered ? cm->entered : cm->incontact;
        if (l.empty()) continue;
        // The inner call returns the cached list, as nothing in these loops changes the scene.
        // Keep it so: a change here would rebuild zones_ while z still refers into it.
        for (const device& d : scenedevices()) {
            msystem* m = d.m.get();
            if (d.o && m && matches(m->displayname, list) && contactmanager::isinlist(l, *d.o)) ++n;
        }
    }
    return n;
}

void manager::forgetcontacts(const std::string& list, const std::string& zones) {
    const auto found = systems(list);
    // Goes through the live components, not the cached zones, and applies the same root-name rule
    // as scenedevices. Only the entered lists are edited, so a system still touching the zone goes
    // on counting as in contact.
    for (auto* cm : world().allOfType<contactmanager>()) {
        auto* zm = cm->object().root()->get<msystem>();
        if (!zm || !matches(zm->displayname, zones)) continue;
        for (eng::Object* o : found) cm->removefromlist(cm->entered, *o);
    }
}

double manager::systemproperty(std::int32_t property, const std::string& name) const {
    const auto found = systems(name);
    // An unknown name reads as 0, the same as a system at the origin. When several names match the
    // prefix, the first one found is used.
    if (found.empty()) return 0;
    eng::Object& o = *found.front();
    const eng::vec3 p = o.transform().position();
    switch (property) {
        // Programs see a tenth of the scene position: an x of 25 reads as 2.5.
        case 0: return double(p.x) / 10;
        case 1: return double(p.y) / 10;
        case 2: return double(p.z) / 10;
        // Not among the palette's three choices, which give 0 to 2; a Python program can pass the
        // number itself.
        case 1000: {
            auto* c = o.getInChildren<subcustom>(true);
            return c && c->abloaded ? 1 : 0;
        }
        default: return 0;
    }
}

// --- Custom objects --------------------------------------------------------------------------------------

const eng::reflect::Member* manager::customvariable(const std::string& cls, const std::string& var) {
    // The one way from a program to a custom object, for reading and writing alike: only what
    // exposedStaticField hands back can be reached, and an unknown class or variable comes back as
    // null.
    return Quenlet::exposedStaticField(cls, var);
}

double manager::readcustomnumber(const std::string& cls, const std::string& var) {
    const auto* f = customvariable(cls, var);
    if (!f) return 0;
    // The field is static, so get takes no object. A bool becomes 1 or 0 directly, without the
    // detour through text below.
    if (f->type->kind == eng::reflect::Kind::Bool) return std::any_cast<bool>(f->get(nullptr)) ? 1 : 0;
    // Other types go through their text, because a block value must be a number: "3.5" gives 3.5,
    // while a word, an infinity or a NaN gives 0.
    const std::string t = Quenlet::plainText(Quenlet::fromAny(f->get(nullptr), f->type));
    auto v = eng::text::parseDouble(t);
    return v && std::isfinite(*v) ? *v : 0;
}

void manager::writecustomtext(const std::string& cls, const std::string& var, const std::string& value) {
    // From a block an unknown variable is ignored and the program goes on; the Python call raises
    // a TypeError instead.
    if (const auto* f = customvariable(cls, var)) Quenlet::writeexposedstatic(*f, Quenlet::Value::str8(value));
}

// --- Tutorial messages -----------------------------------------------------------------------------------

void manager::parsemessage(Quenlet::Kwargs* named) {
    // The fields outlive a message, so each one goes back to its default first. Otherwise a call
    // naming only a text would inherit the buttons and the mode of the message before it.
    mode = 0;
    firstblock = 0;
    lastblock = 1;
    menu = "play";
    b1.clear();
    b2.clear();
    text.clear();
    i = 0;
    // Apply sends tuto_message here before rl::prologue, which receives the import flags for the
    // functions it handles, so the import is tested here. Index 1 is tuto in modules().
    if (_importloaded.size() < 2 || _importloaded[1] == 0) Quenlet::typeError("no tuto module imported");
    if (named)
        for (auto& [id, v] : *named) {
            const std::string& k = Quenlet::nameOf(id);
            const std::string t = Quenlet::plainText(v);
            // Kept as given: mood has to take its prefix off first, and openmessage picks the
            // language afterwards. The button texts have no mood prefix and are converted at once.
            if (k == "text") text = t;
            else if (k == "button1") b1 = vantormain::tolanguagespecific2(t);
            else if (k == "button2") b2 = vantormain::tolanguagespecific2(t);
            else if (k == "mode") {
                // An unknown mode name falls back to 0, the plain message. For the two block
                // exercises lasttestblocstat starts at 1, so blocks that are already right when
                // the message appears do not count as an answer; result() must first see them
                // wrong.
                mode = t == "hook2blocks" ? 1 : t == "orderingblocks" ? 2 : t == "menu" ? 3 : 0;
                if (mode == 1 || mode == 2) lasttestblocstat = 1;
            } else if (k == "menu") menu = t;
            else if (k == "firstblock") firstblock = eng::text::parseInt32(t).value_or(0);
            else if (k == "lastblock") lastblock = eng::text::parseInt32(t).value_or(0);
        }
    text = mood(text, i);
    // The answer to an earlier message is dropped, so a program polling tuto.result reads 0 until
    // a button of the new one is pressed.
    tutoeventresult = 0;
    // Only queues the message; update opens it on a later pass. A second call before that replaces
    // the first message, as there is one set of fields. Clearing messagelogged_ lets the new
    // message log one warning if it has to wait.
    domessage = 1;
    messagelogged_ = false;
}

std::int32_t manager::result() {
    // Without a block list the last message had buttons, and the answer is the event stored by
    // listen(). Reading does not clear it, so it stays until another message or message block
    // resets it.
    if (!blklist) return tutoeventresult;
    // The blocks examined belong to the current program in zeravura::INTER, not to the Manager's
    // own. With none selected the list is empty, and the hook exercise then fails its range
    // checks.
    interpretor* in = zeravura::INTER.get();
    const std::vector<_iSi> none;
    const std::vector<_iSi>& b = in ? in->myiS._iSis : none;
    const std::int32_t count = std::int32_t(b.size());
    const auto& l = *blklist;
    bool ok = false;
    // Mode 0 is the hook exercise. For the list {2, 5} it passes when block 2 has block 5 as its
    // before.
    if (blklistmode == 0) {
        // Every number is checked against the program: a number from a shared scene never reads past it.
        ok = l.size() >= 2 && l[0] >= 0 && l[1] >= 0 && l[0] < count && l[1] < count &&
             b[std::size_t(l[0])].before == l[1];
    } else if (blklistmode == 1) {
        // Mode 1 is the ordering exercise: it holds unless a block is found unhooked. The loop
        // starts at 1, so the first listed block may stand without a predecessor. For {0, 1, 2},
        // blocks 1 and 2 are looked at, and one of type 2 whose before is -1 fails the test.
        ok = true;
        for (std::size_t k = 1; k < l.size(); ++k) {
            const std::int32_t n = l[k];
            if (n < 0 || n >= count) continue;
            const _iSi& x = b[std::size_t(n)];
            if (x.type == 2 && x.before == -1) ok = false;
        }
    }
    if (!ok) {
        lasttestblocstat = 0;
        return 0;
    }
    // Success is reported once, at the change from wrong to right: checks that find wrong, right,
    // right return 0, 1, 0. A program must therefore act on the 1 when it reads it.
    if (lasttestblocstat != 0) return 0;
    lasttestblocstat = 1;
    return 1;
}

void manager::opensimulation(const std::string& name) {
    if (auto* t = engine()) {
        t->tutotransition();
        t->uninittuto();
    }
    // With the simulation off, challengehandle::update cancels a running challenge and hides its
    // announcements.
    world().setAutoSimulation(false);
    // Only leaves a request; nothing is loaded inside this call, which comes from a program of the
    // very scene being left.
    vantormain::pleaseloadsimulation = vantormain::tolanguagespecific2(name);
}

bool manager::openable(const std::string& address) {
    // Used for the test only, so capitals in the scheme or a leading space do not matter. Other
    // schemes, such as file: or mailto:, are refused.
    const std::string low = eng::text::toLower(eng::text::trim(address));
    return startswith(low, "http://") || startswith(low, "https://");
}

void manager::openurl(const std::string& address) {
    if (auto* t = engine()) {
        // The tutorial screen is closed first, so this happens even when the address is then
        // refused.
        t->tutotransition();
        t->uninittuto();
    }
    // The language is chosen before the test, so what is tested is the text that will be opened,
    // not the multilingual original.
    const std::string a = vantormain::tolanguagespecific2(address);
    // The address comes from a shared scene's program: only web pages open.
    if (!openable(a)) {
        eng::Log::warning("tuto.openurl: not a web address, ignored: " + a);
        return;
    }
    eng::openUrl(a);
}

// --- Python ----------------------------------------------------------------------------------------------

std::optional<Quenlet::Value> manager::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                             Quenlet::Args* positional, Quenlet::Kwargs* named) {
    // The chronometer switches check nothing; a message takes named values only.
    if (name == "manager_hidechronometers" || name == "manager_showchronometers") {
        // One static flag serves both commands, and challengehandle::update reads it each frame.
        hidechronometers = name == "manager_hidechronometers";
        return std::nullopt;
    }
    if (name == "tuto_message") {
        parsemessage(named);
        return std::nullopt;
    }
    // f is the row in functions(). The two helpers below index the positional arguments without a
    // test of their own, so they may only be used after this call has accepted the arguments.
    const std::int32_t f = rl::prologue(functions(), modules(), _importloaded, name, positional, named);
    auto text = [&](std::size_t k) { return Quenlet::plainText((*positional)[k]); };
    auto integer = [&](std::size_t k) { return Quenlet::toInteger((*positional)[k]); };
    switch (f) {
        case 0: return Quenlet::Value::int32(startedsystems(text(0)));
        case 1: startsystems(text(0)); break;
        case 2: stopsystems(text(0)); break;
        case 3: selectsystems(text(0)); break;
        case 4: showsystems(text(0), true); break;
        case 5: showsystems(text(0), false); break;
        case 6: challengehandle::initialize(integer(0)); break;
        // Programs count steps from 1, challengehandle from 0: endstep(1) ends index 0, and
        // endstep(0) gives -1, which is ignored there.
        case 7: challengehandle::endstep(integer(0) - 1); break;
        case 8: challengehandle::abort(text(0)); break;
        case 9: {
            const auto* v = customvariable(text(0), text(1));
            // raise has to leave the function here, as v is dereferenced on the next line.
            if (!v) Quenlet::raise("TypeError", "Unknown type '" + text(0) + "'");
            // The value keeps its own Python type here, whereas the block version passes a text.
            Quenlet::writeexposedstatic(*v, (*positional)[2]);
            break;
        }
        case 10: {
            const auto* v = customvariable(text(0), text(1));
            if (!v) Quenlet::raise("TypeError", "Unknown type '" + text(0) + "'");
            return Quenlet::fromAny(v->get(nullptr), v->type);
        }
        case 11: return Quenlet::Value::int32(contacts(text(0), text(1), true));
        case 12: return Quenlet::Value::int32(contacts(text(0), text(1), false));
        case 13: return Quenlet::Value::real(systemproperty(integer(0), text(1)));
        case 14: resetsystems(text(0)); break;
        case 16: return Quenlet::Value::int32(result());
        case 17: opensimulation(text(0)); break;
        case 18: openurl(text(0)); break;
        // Rows 15, 19 and 20, the message and the chronometer switches, were answered before the
        // switch and do not get here.
        default: break;
    }
    return std::nullopt;
}

// --- Blocks ----------------------------------------------------------------------------------------------

std::string manager::slottext(_iS& piS, std::int32_t index, std::uint32_t k) {
    // INTER is the Manager's own field, the program whose block is being run; zeravura::INTER is
    // the one that selectsystems sets. A missing interpreter or an index outside the program gives
    // an empty text, which for a list argument means all systems.
    auto* in = dynamic_cast<interpretor*>(INTER.get());
    if (!in || index < 0 || std::size_t(index) >= piS._iSis.size()) return "";
    return in->computestrvalue(piS, std::uint32_t(index), k, 0);
}

void manager::is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next, std::int32_t index) {
    auto* in = dynamic_cast<interpretor*>(INTER.get());
    auto num = [&](std::uint32_t k) { return in ? rl::slot(*in, piS, index, k) : 0.0; };
    auto str = [&](std::uint32_t k) { return slottext(piS, index, k); };
    // A case that breaks reaches endblock and the program moves on. A case that returns skips it,
    // so the program stays on this block and the case runs again; whatever comes before such a
    // return must bear repeating.
    switch (id) {
        case 0xe000001: startsystems(str(1)); break;
        case 0xe000002: stopsystems(str(1)); break;
        case 0xe000004: selectsystems(str(1)); break;
        case 0xe000005: showsystems(str(1), false); break;
        case 0xe000006: showsystems(str(1), true); break;
        case 0xe000007: challengehandle::initialize(rl::truncsat(num(1))); break;
        case 0xe000008: challengehandle::endstep(rl::truncsat(num(1)) - 1); break;
        case 0xe000009: challengehandle::abort(str(1)); break;
        case 0xe00000b: resetsystems(str(1)); break;
        case 0xe00000d: forgetcontacts(str(1), str(3)); break;
        case 0xe000107: writecustomtext(str(1), str(3), str(5)); break;
        case 0xe000109: hidechronometers = true; break;
        case 0xe00010a: hidechronometers = false; break;
        case 0xe000104:
            if (auto* t = engine()) t->uninittuto();
            break;
        case 0xe000105:
            if (auto* t = engine()) t->inittuto3();
            break;
        case 0xe000106: opensimulation(str(1)); break;
        case 0xe000100: {
            auto* t = engine();
            if (!t || !zeravura::INTER) return;  // waits
            // Without a block list result() reports the button pressed instead of checking blocks.
            blklist.reset();
            std::int32_t m = 0;
            const std::string msg = vantormain::tolanguagespecific2(mood(str(1), m));
            tutoeventresult = 0;
            theevents* e = t->inittuto(msg, vantormain::tolanguagespecific2(str(3)), vantormain::tolanguagespecific2(str(5)), m);
            // The screen may not be ready to open; the block is then tried again. listen comes
            // only after success, so the retries do not add a handler each time.
            if (!e) return;
            listen(*e);
            break;
        }
        case 0xe000102: {
            auto* t = engine();
            if (!t || !zeravura::INTER) return;
            // As in parsemessage: blocks that are already right at the start must first be seen
            // wrong.
            lasttestblocstat = 1;
            const std::string msg = vantormain::tolanguagespecific2(str(1));
            const std::int32_t option = rl::option(piS, index, 3);
            if (option < 0) return;
            blklistmode = option;
            const std::int32_t first = rl::truncsat(num(5)), last = rl::truncsat(num(7));
            tutoeventresult = 0;
            // Options count from 0 and lesson modes from 1, hence the shift. With first 2 and last
            // 5, option 0 gives {2, 5} and option 1 gives {2, 3, 4, 5}; another option gives an
            // empty list.
            blklist = lessonblocks(option == 0 ? 1 : option == 1 ? 2 : -1, first, last);
            if (!t->inittuto(*blklist, msg, option)) return;
            break;
        }
        case 0xe000103: {
            auto* t = engine();
            if (!t) return;
            blklist.reset();
            tutoeventresult = 0;
            // The argument order turns round: slot 3, the button to press, comes first and slot 1,
            // the message, second.
            theevents* e = t->inittuto2(vantormain::tolanguagespecific2(str(3)), vantormain::tolanguagespecific2(str(1)));
            if (!e) return;
            listen(*e);
            break;
        }
        default: return;
    }
    rl::endblock(piS, tobe, next, index);
}

void manager::is_externvalue(std::uint32_t id, _iS& piS, double& v, std::uint32_t index, std::uint32_t) {
    auto str = [&](std::uint32_t k) { return slottext(piS, std::int32_t(index), k); };
    // An identifier not listed here leaves v as the caller set it.
    switch (id) {
        case 0xe000000: v = startedsystems(str(1)); break;
        case 0xe000003: v = contacts(str(1), str(3), true); break;
        case 0xe00000c: v = contacts(str(1), str(3), false); break;
        case 0xe00000a: {
            std::int32_t p = rl::option(piS, std::int32_t(index), 1);
            // When no choice can be read, 1 is used: Position Y, which is also the palette's
            // default.
            if (p < 0) p = 1;
            v = systemproperty(p, str(3));
            break;
        }
        // Reading this value can change it: in a block exercise the 1 is given once, so using the
        // block twice in one test gives two different values.
        case 0xe000101: v = result(); break;
        case 0xe000108: v = readcustomnumber(str(1), str(3)); break;
        default: break;
    }
}

// The palette has only regular and value lines, so there is no true-or-false block to answer; the
// hook table in start still points here.
void manager::is_externbvalue(std::uint32_t, _iS&, bool&, std::uint32_t, std::uint32_t) {}

void manager::is_debuginfos(std::uint32_t id, std::vector<_iSi>&, std::uint32_t, std::string& result) {
    if (id == 0xe000000) result.clear();
}

// --- Frame and physics step ------------------------------------------------------------------------------

void manager::update() {
    // The body shows where the Manager is while the scene is edited; the player never sees it.
    if (auto* r = object().get<eng::Renderer>()) {
        const bool on = !vantormain::playermode;
        if (r->enabled() != on) r->setEnabled(on);
    }
    // domessage stays 1 until the message has opened, so a message that cannot open yet is tried
    // again on each frame.
    if (domessage == 1) openmessage();
}

tuto* manager::engine() {
    // The tutorial object may appear after this component has started, so the search is repeated
    // while the reference is empty. Callers must test the result, which is null when there is
    // still none.
    if (!Tuto) findtuto();
    return dynamic_cast<tuto*>(Tuto.get());
}

void manager::findtuto() {
    if (eng::Object* t = world().findWithTag("tutoforge"))
        if (auto* c = t->get<tuto>()) Tuto = c;
}

void manager::listen(theevents& e) {
    // The handler stays in the event object's list and may be called after this Manager is gone.
    // It therefore holds a Ref and tests it, not a bare this.
    eng::Ref<manager> self(this);
    e.del.push_back([self](std::int32_t ev) {
        if (self) self->tutoeventresult = ev;
    });
}

std::vector<std::int32_t> manager::lessonblocks(std::int32_t m, std::int32_t first, std::int32_t last) {
    std::vector<std::int32_t> l;
    // Mode 1 names just the two blocks to hook together; mode 2 lists the whole range, so 3 to 6
    // gives {3, 4, 5, 6}. A last below first gives an empty list. The limit of 4096 keeps a huge
    // number written in a scene from filling the memory.
    if (m == 1) l = {first, last};
    else if (m == 2)
        for (std::int32_t k = first; k <= last && l.size() < 4096; ++k) l.push_back(k);
    return l;
}

void manager::openmessage() {
    tuto* t = engine();
    // Called once per frame while the message waits, so the warning is logged a single time per
    // message. domessage is left at 1, which is what makes update try again.
    auto waits = [&](const char* why) {
        if (!messagelogged_) eng::Log::warning(std::string("tutorial message waits: ") + why);
        messagelogged_ = true;
    };
    if (!t) return waits("no tutorial screen in this scene");
    text = vantormain::tolanguagespecific2(text);
    tutoeventresult = 0;
    theevents* e = nullptr;
    switch (mode) {
        case 1:
        case 2:
            // The message modes 1 and 2 become 0 and 1, the values that result() tests and that
            // the exercise block takes from its option. The list has to be in place before the
            // screen opens, as inittuto receives it.
            blklistmode = mode - 1;
            blklist = lessonblocks(mode, firstblock, lastblock);
            e = t->inittuto(*blklist, text, blklistmode, b1, b2);
            break;
        case 3:
            blklist.reset();
            e = t->inittuto2(menu, text, b1, b2);
            break;
        default:
            blklist.reset();
            // A plain message without text only blocks the interactions, like block e000105. There
            // is no button to listen to, so it is finished at once.
            if (text.empty()) {
                t->inittuto3();
                domessage = 0;
                return;
            }
            e = t->inittuto(text, b1, b2, i);
            break;
    }
    // As with the message blocks, the handler is added and the message marked as done only after
    // the screen has really opened.
    if (!e) return waits("it cannot open yet");
    listen(*e);
    domessage = 0;
}

// The mark set by clone lasts until the next physics step.
void manager::fixedUpdate() { uidirty = false; }

// --- Reflection ------------------------------------------------------------------------------------------

const eng::reflect::Type* manager::reflectType() const { return eng::reflect::Registry::global().of<manager>(); }

void manager::registertypes() {
    namespace r = eng::reflect;
    // manager is defined last in this function, so finding it means the types above it are
    // registered too. A new type goes before it, or this test could no longer stand for all of
    // them.
    if (r::Registry::global().of<manager>()) return;
    r::define<tuto>("tuto", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("lasto", &tuto::lasto)
        .field("button1", &tuto::button1)
        .field("button2", &tuto::button2)
        .field("transition", &tuto::transition)
        .field("savebubbleparent", &tuto::savebubbleparent)
        .field("savespeakerparent", &tuto::savespeakerparent)
        .field("arrow", &tuto::arrow)
        .field("movearrow", &tuto::movearrow)
        .field("startarrow", &tuto::startarrow)
        .field("endarrow", &tuto::endarrow)
        .field("interactblocker", &tuto::interactblocker)
        .field("waitdisplaytime", &tuto::waitdisplaytime)
        .field("displaytimecount", &tuto::displaytimecount)
        .field("thehighlight", &tuto::thehighlight)
        .field("thebubble", &tuto::thebubble)
        .field("speaker", &tuto::speaker)
        .field("speakertext", &tuto::speakertext)
        .field("speakergreenbutton", &tuto::speakergreenbutton)
        .field("speakerredbutton", &tuto::speakerredbutton)
        .field("speakerscale", &tuto::speakerscale)
        .field("regular", &tuto::regular)
        .field("happy", &tuto::happy)
        .field("sad", &tuto::sad)
        .field("quitbutton", &tuto::quitbutton);
    r::define<bubble>("bubble", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("_bubble", &bubble::_bubble)
        .field("_text", &bubble::_text)
        .field("_scale", &bubble::_scale)
        .field("applyscale", &bubble::applyscale)
        .field("saveparent", &bubble::saveparent);
    r::define<highlightui>("highlightui", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("hider", &highlightui::hider)
        .field("saveparent", &highlightui::saveparent)
        .field("hiders", &highlightui::hiders);
    // Its handler list is run-time only: a stored engine carries the click entry's index.
    r::define<theevents>("theevents", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("eindex", &theevents::eindex)
        .method("onbutton1", &theevents::onbutton1)
        .method("onbutton2", &theevents::onbutton2);
    r::define<movearrow>("movearrow", r::Kind::Component).base<eng::Component>().component();
    r::define<testscript>("testscript", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("step", &testscript::step)
        .field("tuto", &testscript::Tuto)
        .field("o", &testscript::o)
        .field("o2", &testscript::o2)
        .field("o3", &testscript::o3)
        .field("o4", &testscript::o4);
    // blklist, lasttestblocstat and the gathered device lists are not registered: messages and
    // scenedevices build them again at run time.
    r::define<manager>("manager", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("M", &manager::M)
        .field("INTER", &manager::INTER)
        .field("IPY", &manager::IPY)
        .field("Tuto", &manager::Tuto)
        .field("frcatdef", &manager::frcatdef)
        .field("frblockdef", &manager::frblockdef)
        .field("pwordsfr", &manager::pwordsfr)
        .field("pwordsen", &manager::pwordsen)
        .field("startpythonfr", &manager::startpythonfr)
        .field("startpythonen", &manager::startpythonen)
        .field("_imports", &manager::_imports)
        .field("_importloaded", &manager::_importloaded)
        .field("manualimage", &manager::manualimage)
        .field("autoimage", &manager::autoimage)
        .field("whenrun", &manager::whenrun)
        .field("manual", &manager::manual)
        .field("run", &manager::run)
        .field("uidirty", &manager::uidirty)
        .field("domessage", &manager::domessage)
        .field("mode", &manager::mode)
        .field("text", &manager::text)
        .field("b1", &manager::b1)
        .field("b2", &manager::b2)
        .field("menu", &manager::menu)
        .field("firstblock", &manager::firstblock)
        .field("lastblock", &manager::lastblock)
        .field("i", &manager::i)
        .field("tutoeventresult", &manager::tutoeventresult)
        .field("blklistmode", &manager::blklistmode);
}
