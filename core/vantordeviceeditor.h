#pragma once
// vantordeviceeditor: the controller of the device editor scene. Its statics are what the parts ask of it
// (scene interaction off and back on around a file dialog, taken in the editor's next frame) and the parts
// it is showing (a downloaded part hands its place in that list to the content that replaces it); the
// controller itself is built in deviceeditor/.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/values.h"

class xyz;
class ipython;
namespace eng {
class Texture2D;
}
namespace eng::ui {
class Dropdown;
class InputField;
class Text;
}  // namespace eng::ui

namespace eng::kit {
class EditKit;
class LibraryView;
struct LibraryItem;
}  // namespace eng::kit
namespace eng::widgets {
class TreeView;
class CodeEditor;
}

// One listed part: its parent's index in the list (-1 for a top device) and the part.
struct mdevice {
    std::int32_t parent = -1;
    eng::Ref<eng::Object> o;
};

class vantordeviceeditor : public eng::Component {
public:
    static inline bool pleasedisableinteract = false, pleaseenableinteract = false;
    static inline std::vector<mdevice> mdevices;  // depth first; an entry's index is its tree id
    static inline std::vector<eng::Object*> selectedObjects;
    static inline std::int32_t pleasecreatedevicelist = 0, pleaserefreshtree = 0;
    static inline eng::Ref<eng::Object> pleasesectthis;
    static inline bool interactdisabled = false;
    static inline bool pleasesetchange = false;  // the inspector wrote a value: snapshot it next frame
    static inline std::int32_t maxheap = 0;      // millions of bytes at the last overlay reading
    static constexpr std::int32_t MSG_LOADOK = 0, MSG_SAVEOK = 1, MSG_LOADERR = 2, MSG_SAVEERR = 3, MSG_LOADING = 4,
                                  MSG_SAVING = 5, MSG_CLONEOK = 6, MSG_DELETING = 7, MSG_DELETEOK = 8,
                                  MSG_DELETEERR = 9;

    eng::kit::EditKit* kit = nullptr;
    eng::kit::LibraryView* libraryview = nullptr;
    eng::widgets::TreeView* DeviceTree = nullptr;
    eng::Object *toolbox = nullptr, *toolbox2 = nullptr, *library = nullptr, *inspect = nullptr;
    eng::Object *playing = nullptr, *stopped = nullptr, *undobutton = nullptr, *colorpicker = nullptr,
                *shifttodrag = nullptr;
    eng::ui::Dropdown* languageselection = nullptr;
    ::xyz* xyz = nullptr;
    bool changed = false;
    eng::Ref<eng::Object> initspawned;
    std::int32_t initspawnedcount = 0;
    eng::Ref<eng::Object> pleaseinspectoneobject;
    std::int32_t pleaseinspectoneobjectcount = 0;
    std::int32_t pleasecoldstart = 0, pleaseinitialize = 0;
    bool pleaseinitapp = true;

    // The property inspector's entry points, installed by the inspector; unset, nothing is shown.
    std::function<void(eng::Object*)> inspectobject;
    std::function<void()> clearinspector;
    // Actions of toolbox2's buttons by button name ("Normalize", "Convex", "Duplicate", "Merge", "Fit").
    std::map<std::string, std::function<void()>> toolactions;
    // Extra work of the per-frame pass at its numbered step (5 interface blocks, 6 tree drag), in order.
    std::map<int, std::vector<std::function<void()>>> framesteps;
    // Run when the editor is left, before the start menu opens.
    std::vector<std::function<void()>> leavehooks;

    // Undo: byte images of the top devices, oldest first.
    std::vector<eng::Bytes> undos;
    std::int32_t maxundostacklen = 16;
    std::int32_t lastundotime = 0;

    // Message panels (indexes MSG_*): the one shown, its end tick, phase (0 rise, 1 shown, 2 fall), raised
    // distance; the one waiting.
    std::vector<eng::Ref<eng::Object>> msgs;
    std::int32_t msg = -1, msgtime = 0, msgphase = 0, posmsg = 0;
    std::int32_t pleaseshowmsg = -1;
    float pleaseshowmsgduration = 0;
    float deltaTime = 0;
    std::int32_t collectcount = 0, ncollect = 0;
    std::string activeGizmo;  // kit gizmo id, empty: none

    // Storage on the service.
    std::int32_t savedlgmode = 1, loaddlgmode = 1;
    bool saving = false, insavedlg = false, inloaddlg = false, pleasedosave = false;
    std::string lastsavedevicefilename;
    std::int32_t lastloadid = 0;
    std::int32_t startloadtime = 0, startloadlisttime = 0;
    eng::ui::Dropdown* pleaseopendd = nullptr;
    std::string icon;
    std::vector<std::string> lddoptions, lddoptions2, lddoptions3, lddoptions4, lddoptions5, lddoptions6;
    std::vector<std::string> sddoptions, sddoptions2, sddoptions3;
    eng::Object *filesavedlg = nullptr, *filesaveok = nullptr, *fileloaddlg = nullptr, *fileloadok = nullptr,
                *deletebutton = nullptr;
    eng::ui::InputField *filename2 = nullptr, *filename = nullptr;
    eng::ui::Dropdown *sdd = nullptr, *ldd = nullptr;
    // Icon texts of the file dialog's entries by device id, kept until the next list or the download.
    std::map<std::string, std::string> dialogicons;
    // Printed lines of the editor's script driver and tests ("placed …", "refused …").
    static inline std::function<void(const std::string& line)> trace;

    // The device's own blocks as its interface script declares them (the device-definition built-ins'
    // lists, read in place: one owner).
    static std::vector<std::string>& catlist;
    static std::vector<std::uint32_t>& catcol;
    static std::vector<std::int32_t>& blklist;
    static std::vector<std::int32_t>& blktype;
    static std::vector<std::uint32_t>& blkbkcol;
    static std::vector<std::uint32_t>& blktxcol;
    static std::vector<std::string>& itemlist;
    static std::vector<std::int32_t>& itemblk;
    // The interface editor: its code, panel, palette view, console and runner.
    eng::widgets::CodeEditor* codeeditor = nullptr;
    eng::Object *ieditor = nullptr, *iescratchrender = nullptr;
    eng::ui::Text* interfaceconsole = nullptr;
    ipython* IPYforscratckblockdef = nullptr;
    std::int32_t pleaseinterfaceblockdefchange = 0;  // tick of the next run, 0 none
    std::int32_t waitpythonend = 0, waitpythoncount = 0;
    std::optional<std::string> savelang;     // the user's language while a run uses the drop-down's
    std::int32_t pleaseactivatescratchedit = 0;  // tick after which the palette is shown, 0 none

    // The interface's definition texts from the lists: category lines and block lines, CR LF between.
    static void interfacetexts(std::string& cats, std::string& blocks);
    // The comment lines listing the Python functions of every listed part, "" without a device name.
    std::string interfaceprelude();
    void openinterfaceeditor();
    void _interfaceblockdefchange();
    void languagechange();
    void interfaceblockdefchange();
    void collectinterface();
    void clearinterfaceblockdef();
    void onquitieditor();
    // The open editor's script into the part it was opened on (a change is recorded first).
    void storeinterface();
    // The per-frame interface work: the palette shown, a run started or collected, the editor opened.
    void interfacepass();
    // The language back as the user had it, when a run had set another.
    void restorelang();

    // Places a part where its library's preview button put it: under the first selected listed part.
    void itemspawned(eng::kit::LibraryItem& item, eng::Object& obj);
    void OnSelectionChanged();
    void FromTreeSelect(const std::string& id);
    void SelectInTree(eng::Object* o);
    void createdeviceslist();
    void addtomlist(eng::Object* o, std::int32_t p);
    std::vector<eng::Object*> gettopdevices();
    void refreshtree();
    void deletethisobject(eng::Object* o);
    void deleteitem();
    void setchanged();
    void quit();
    void leave();

    void play();
    void stop();
    void universal();
    void hidegizmos();
    void endchange();
    void change();
    void showmsg(std::int32_t panel, float seconds, const std::string& text);
    void processmsgdisplay();
    void disablesceneinteract();
    void enablesceneinteract();
    std::int32_t tick() const;
    // The overlay's frame-time label and the memory reading behind it.
    std::string overlaytext();
    void readmemory();

    void pushundo();
    void popundo();

    void clear(bool dontclearundo);
    void save();
    void load();
    void dosave_(const std::string& path, bool exist, bool del, bool ro, const std::string& id);
    void cancelsave();
    void doload(const std::string& path, bool exist, bool del, bool ro, const std::string& id);
    void cancelload();
    void saveok();
    void savecancel();
    void sddvaluechange();
    void savefilenamechange();
    void loadok();
    void loading();
    void loadcancel();
    void lddvaluechange();
    void loadfilenamechange();
    void deletefile();
    void toddfilelist(eng::ui::Dropdown* dd, const std::string& s);
    void dosave();
    // Answers of the service, taken by the per-frame pass.
    void listanswer();
    void saveanswer();
    void downloadanswer();
    void deleteanswer();
    void keepddopen();
    // A name the service stores: not empty and none of * { } ' " ;.
    static bool savenameok(const std::string& name);
    // A message box, also printed for scripts ("messagebox TITLE | TEXT | B1,B2").
    void box(const std::string& text, std::vector<std::pair<std::string, std::function<void()>>> buttons);
    // Index of the first entry holding o, -1 when none.
    static std::int32_t indexof(const eng::Object* o);

    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override { processmsgdisplay(); }
    void onDestroy() override;
    const eng::reflect::Type* reflectType() const override;

private:
    void placementcheck();
    void printcontrols();
    std::vector<std::string> printedcontrols;
    void addserie(std::int32_t p);
};
