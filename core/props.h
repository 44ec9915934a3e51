#pragma once
// props: the property inspector. Parts describe their inspector rows with props::prop records, handed out
// through msubsystem's row hook; the inspector (this component, built in deviceeditor/) groups the rows by
// the component kind they edit, fills each row from the member of that name and writes the user's edits
// back, then asks every listed part to refresh and the device editor for an undo snapshot.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/values.h"

namespace eng::reflect {
class Type;
struct Member;
}  // namespace eng::reflect
namespace eng::ui {
class EventSystem;
class Image;
}  // namespace eng::ui

class props : public eng::Component {
public:
    // One inspector row (fields in the order parts fill them).
    struct prop {
        eng::Ref<eng::Object> go;                 // the object whose component is edited
        const eng::reflect::Type* type = nullptr;  // the edited component kind; also the row's group
        std::string propertyname;                  // exact member name: properties first, then fields
        std::string fieldname;                     // unused by the inspector
        std::string name_fr;                       // label in French
        std::string name_en;                       // label in every other language
        std::int32_t prefabindex = 0;              // row template index
        std::uint32_t special = 0;                 // display and edit flags (1 scale, 2 size, 8 axis)
        std::int32_t linkedpropindex = -1;         // -1 none
        std::string options;                       // drop-down items separated by ";"
    };
    // A row template: makes one row under the given parent (rows are made in code, one maker per kind of
    // row; the row's descriptor says which loader button, if any, it carries).
    using rowmaker = std::function<eng::Object*(eng::Object* parent, const prop& row)>;
    using groupmaker = std::function<eng::Object*(eng::Object* parent)>;

    // Fields in declared order.
    std::vector<rowmaker> edittemplates;        // index = prefabindex
    eng::Ref<eng::Object> content;              // receives group headers and rows in order
    groupmaker grouptemplate;
    std::vector<prop> currentprops;             // the rows shown
    std::vector<eng::Ref<eng::Object>> currentUIs;  // one row object per descriptor, same index
    std::vector<eng::Ref<eng::Object>> groups;  // group headers in order
    std::int32_t inrefresh = 0;
    bool freezerefresh = false;
    std::int32_t pleaserefresh = 0;             // frames until a deferred refresh
    eng::ui::EventSystem* system = nullptr;     // gives the control that has the focus
    bool customCulture = false;                 // numbers always with "." (made when first active)

    void inspect(const std::vector<eng::Object*>& list);
    void clearinspector();
    void refresh();
    void onifchange();
    void onddchange();
    void ontgchange();
    void oncolorchange(eng::Color32 col, eng::ui::Image* IM);
    void ongroupopenclose();
    // Moves the focus as Tab does: next input of the row, then the first input of the next shown row.
    void tab();

    static std::string getclasstitle(const eng::reflect::Type* type);
    // Lengths: stored / 10, "0.0000"; "to": the value itself. Parsing: "." decimal, anything else 0.
    static std::string topos(double v);
    static std::string to(double v);
    static double frompos(const std::string& s);
    static double from(const std::string& s);
    static void destroychilds(eng::Object* o);
    // The component of kind type on o and its member called name (properties first, then fields).
    static eng::Component* componentof(eng::Object* o, const eng::reflect::Type* type);
    static const eng::reflect::Member* memberof(const eng::reflect::Type* type, const std::string& name);
    // Size of o's drawn bounds with its rotation cleared; false when o draws nothing.
    static bool boundssize(eng::Object& o, eng::vec3& size);

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;

private:
    void commonend();
    eng::Object* focused() const;
};

// Marker on a child object that is rescaled with its parent part when the inspector changes the part's
// scale or size (children without it keep their size).
class wouldbescaled : public eng::Component {
public:
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
