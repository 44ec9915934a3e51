#pragma once
// FileDialog: one per world (get()), modal. Local mode lists a folder (folders first, then files matching
// the filters, or all files when the switch allows it) with places (home and the mounted drives); save
// appends the chosen filter's extension when the typed name has none. Server-list mode lists the entries
// it is given (name, date, id, owner, icon text) in order; an entry is read-only when its owner differs
// from the user id; the name field shows a listed name up to its tab, and the result's path is the name as
// listed. Its own labels come from a small table in the ten languages.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/events.h"

namespace eng {
class Texture2D;
}
namespace eng::ui {
class InputField;
class Dropdown;
class Toggle;
class Text;
}  // namespace eng::ui

namespace eng::widgets {

class FileDialog : public eng::ui::UiBehaviour {
public:
    struct Entry {
        std::string name, date, id, owner, icon;
    };
    struct Result {
        std::string path;
        bool exists = false;
        bool del = false;  // the delete button was pressed
        bool ro = false;
        std::string id;
    };

    static FileDialog& get(World& w);
    static bool isOpen(World& w);

    // Back to the defaults (local load, no filters, French labels), closed.
    void reset();
    bool save = false;
    bool serverList = false;
    std::vector<std::string> filters;  // ".ics", ".png"; "." lists everything in server mode
    bool allowAllFiles = false;
    std::string startFolder;  // empty: the home folder
    std::string language = "fr";
    std::string title, selectLabel = "Sélectionner", cancelLabel = "Annuler", deleteLabel;
    std::vector<Entry> entries;
    std::string userId;
    // Turns an entry's icon text into a picture (the system installs it; nullptr: no icon).
    std::function<std::shared_ptr<Texture2D>(const std::string& iconText)> iconDecoder;
    std::function<void(const Result&)> onSuccess;
    std::function<void()> onCancel;

    void open();
    void close();  // no callback
    bool opened() const;

    // Current state (tests and the harness).
    const std::string& folder() const { return folder_; }
    void setFolder(const std::string& path);
    std::vector<std::string> listedNames() const;
    eng::ui::InputField* nameField() const { return name_; }
    // Clicks on a listed row: a folder opens, a file or entry fills the name field.
    void chooseRow(int i);
    void select();
    void cancel();
    void remove();
    // The label of a key of the dialog's own table ("name", "up", "home", "all") in a language.
    static std::string label(const std::string& key, const std::string& language);
    // The settings are its members; a copy starts closed.
    const reflect::Type* reflectType() const override;

private:
    struct Row {
        std::string name;
        bool folder = false;
        int entry = -1;
        std::string date;  // local files: last change, "YYYY-MM-DD HH:MM" local time
    };
    void build();
    void fillList();
    bool matches(const std::string& name) const;
    void finish(Result r);
    std::string folder_;
    std::vector<Row> rows_;
    eng::Object* cover_ = nullptr;
    eng::Handle coverHandle_;  // the cover may go with a scene load
    eng::Object* content_ = nullptr;
    eng::ui::Text* pathText_ = nullptr;
    eng::ui::InputField* name_ = nullptr;
    eng::ui::Dropdown* filter_ = nullptr;
    eng::ui::Toggle* all_ = nullptr;
};

}  // namespace eng::widgets
