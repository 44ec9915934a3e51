#pragma once
// vantordeviceeditor: the controller of the device editor scene. Its statics are what the parts ask of it
// (scene interaction off and back on around a file dialog, taken in the editor's next frame) and the parts
// it is showing (a downloaded part hands its place in that list to the content that replaces it); the
// controller itself is built in deviceeditor/.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"

namespace eng::kit {
class EditKit;
class LibraryView;
struct LibraryItem;
}  // namespace eng::kit
namespace eng::widgets {
class TreeView;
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

    eng::kit::EditKit* kit = nullptr;
    eng::kit::LibraryView* libraryview = nullptr;
    eng::widgets::TreeView* DeviceTree = nullptr;
    eng::Object *toolbox = nullptr, *toolbox2 = nullptr, *library = nullptr, *inspect = nullptr;
    bool changed = false;
    eng::Ref<eng::Object> initspawned;
    std::int32_t initspawnedcount = 0;
    bool pleaseinitapp = true;
    // Printed lines of the editor's script driver and tests ("placed …", "refused …").
    static inline std::function<void(const std::string& line)> trace;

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
    // Index of the first entry holding o, -1 when none.
    static std::int32_t indexof(const eng::Object* o);

    void awake() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    void onDestroy() override;

private:
    void placementcheck();
    void printcontrols();
    std::vector<std::string> printedcontrols;
    void addserie(std::int32_t p);
};
