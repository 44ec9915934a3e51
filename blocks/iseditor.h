#pragma once
// iseditor: the block and script editor. One component per editor (the block editor and the Python
// editor); the view state both share, and that the block view reads while it paints, is static.
//
// Files: iseditor.cpp (statics, modes, opening, the status pass, run and stop, the console),
// iseditorpointer.cpp (pointer editing of the program), iseditorvariables.cpp (variable dialogs and the
// program text), iseditorinline.cpp (literals edited in place and the on-screen keypad).
//
// Every change to the program goes through the program's edit counter (`_iS::edited`, `setliteral`) and
// raises `changed`, which regenerates the text view on the next frame.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "blocks/zeravura.h"
#include "blocks/zeravuratext.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"

class interpretor;
class display;
namespace eng {
class Object;
namespace ui {
class InputField;
class Dropdown;
class Button;
class Text;
class RawImage;
}  // namespace ui
namespace draw2d {
class PaintSurface;
}
namespace widgets {
class CodeEditor;
}
}  // namespace eng

class iseditor : public eng::Component {
public:
    const eng::reflect::Type* reflectType() const override;

    // --- Instance fields (one set per editor) ---
    eng::Ref<interpretor> INTER;          // device whose program is edited; none while closed
    bool hadinter = false;                // INTER was set: a dead handle then closes the editor
    std::vector<std::int32_t> tobedeleted;  // subtree collected for duplicate and delete
    eng::Ref<eng::Object> deletescratchblock, duplicatescratchblock;
    eng::Ref<eng::ui::Button> blockandscript, blocks, script;
    std::vector<eng::Ref<eng::Object>> toshowinblockmode, toshowinscriptmode;
    eng::Ref<eng::Object> blockbutton, blockandscriptbutton;
    eng::Ref<eng::Object> exportbutton, importbutton, sendtorealbutton, sendtorealbuttonpython;
    eng::Ref<eng::Object> running, notrunning, progrunning, prognotrunning;
    eng::Ref<eng::widgets::CodeEditor> codeeditor;
    eng::Ref<eng::ui::Text> consoletext;  // shows `console`
    std::string lastprog;              // last text the blocks wrote into the text view
    std::string console;               // this editor's console text
    std::int32_t lbuttondown = 0;      // primary button held after a press inside the editor
    std::int32_t editing = 0;          // inline editor open: 0 none, 1 text field, 4 option list
    std::int32_t lastoverpalette = 0;
    eng::Ref<eng::Object> uservalinput;       // parent of the inline text field
    eng::Ref<eng::ui::InputField> valuefield;  // the inline text field
    eng::Ref<eng::ui::Dropdown> userdropdown;
    std::vector<std::string> dropoptions;  // the option list the drop-down shows
    eng::Ref<eng::Object> keys;  // on-screen keypad
    std::int32_t pleasedpshow = 0, caretpos = 0, ap = 0, fp = 0, pleaseset = 0;
    std::string pleaseaddstring;
    std::int32_t over = 0, clicked = 0, onpeditor = 0;
    eng::Ref<eng::Object> helpaddblock, helpzoom, helpmoveblock;
    eng::Ref<eng::Object> addavariable, addavariableokbutton, editavariable, editavariableokbutton;
    eng::Ref<eng::ui::InputField> variablename, editvariablename;
    std::string oldvariablename;  // name shown in the edit dialog
    eng::Ref<eng::Object> scriptwarning;  // the pure-script warning (onok, oncancel)
    // Pixel size of the surface the view paints, when no pass has run yet.
    glm::ivec2 viewsize{0, 0};
    // The Python editor's instance: only the status pass runs (indicators, read-only text while its
    // device runs); it never takes the block editor's statics.
    bool scriptonly = false;
    // The surface the view paints, its view and the image that shows it: pointer pixels are mapped through
    // the image's screen rectangle into surface pixels, and the surface follows the image's size.
    eng::Ref<eng::draw2d::PaintSurface> surface;
    eng::Ref<display> view;
    eng::Ref<eng::ui::RawImage> surfaceimage;
    // The console panel and the layer of the inline field, placed with the view by layoutpanel.
    eng::Ref<eng::Object> consolepanel, inlinelayer;
    float topband = 0;  // height kept clear at the top of the panel for the host's toolbar rows

    // Builds the block editor's panel under parent (a canvas or one of its panels) for a view of size
    // pixels; the editor is closed until open().
    // topband: height kept clear at the top of the panel for toolbar rows; the block view starts below it.
    static iseditor* buildpanel(eng::Object& parent, glm::ivec2 size, float topband = 0);
    // The rows of the main scene's editor: mode, run and stop buttons, then its file and send buttons.
    static constexpr float toolbarband = 72;
    // Places the view, the text view, the console and the hints for the panel's size and the display mode:
    // the text view beside the program on a wide panel, under it on a narrow one (the program side of the
    // split screen), where beside it would cover most of the program. Runs every frame; writes only changes.
    void layoutpanel();
    static constexpr float narrowpanel = 800;  // panels narrower than this (units) stack the text view

    // --- Statics (both editors; the block view reads several) ---
    static inline std::int32_t& changed = zeravuratext::changed;  // edits not yet in the text view
    static inline std::int32_t overpalette = 0;
    static inline std::int32_t curcat = 1;
    static inline float palettescale = 0.5f, progscale = 0.5f;
    static inline std::int32_t curselectedpaletteitem = -1, curselectedprogitem = -1;
    static inline std::int32_t curselectedui = -1, curselectedpalettecat = -1;
    static inline std::vector<_iPi> piPis, iPisP;  // palette and program boxes as last drawn
    static inline std::vector<_iUi> iUis;          // palette click zones as last drawn
    static inline std::int32_t dragingitem = -1;
    static inline std::int32_t dragxstart = 0, dragystart = 0, dragx = 0, dragy = 0, dragmousex = 0, dragmousey = 0;
    static inline std::int32_t movingitem = -1;
    static inline std::int32_t movexstart = 0, moveystart = 0, movex = 0, movey = 0, movemousex = 0, movemousey = 0;
    static inline std::int32_t possiblelandingvalueitem = -1, possiblelandingvaluepositem = -1;
    static inline std::int32_t possiblelandingbeforeitem = 0, possiblelandingitem = -1, possiblelandingitemarea = 0;
    static inline std::int32_t possiblelandingbeforeitemprog = 0, possiblelandingitemprog = -1;
    static inline std::int32_t possiblelandingvalueprogitem = -1;
    static inline std::int32_t canscrollpalettey = 0, canscrollprogx = 0, canscrollprogy = 0;
    static inline std::int32_t maxpalettey = 0, maxprogx = 0, maxprogy = 0;
    static inline std::int32_t offsetscrollpalettey = 0, offsetscrollprogx = 0, offsetscrollprogy = 0;
    static inline std::int32_t scrollingpalette = 0, scrollingprogx = 0, scrollingprogy = 0;
    static inline std::int32_t scrolly = 0, scrollprogx = 0, scrollprogy = 0;
    static inline std::int32_t editable = 0, editablex = 0, editabley = 0, editablecx = 0, editablecy = 0;
    static inline std::int32_t editableitem = 0, editableitemvaluepos = 0;
    static inline std::int32_t pleaseupdateedit = 0, pleaseupdateeditcount = 0;
    static inline std::int32_t forcepaletteupdate = 0;
    static inline eng::Ref<eng::Object> gdeletescratchblock, gduplicatescratchblock;
    static inline eng::Ref<eng::ui::Button> sblockandscript, sblocks, sscript;
    static inline eng::Ref<eng::Object> sblockbutton, sblockandscriptbutton;
    static inline std::int32_t progmode = 1;  // 0 blocks and script, 1 script, 2 blocks
    static inline std::int32_t disablescriptwarning = 0;
    static inline bool scriptwarningdisplayed = false, purescript = false;
    static inline bool drawonlypalette = false, disableeditzones = false, disable = false;
    static inline std::int32_t postloadprocessrequired = 0;
    static inline std::int32_t inmsg = 0;  // error boxes open (0 or 1)
    static inline std::int32_t maxline = 4;
    static inline std::string* sconsole = nullptr;  // console text; none: output is dropped
    static inline iseditor* blockeditor = nullptr;  // the editor that ran init last

    // --- Console observers: every text sent, every message box shown (title, text), line highlight ---
    static inline std::function<void(const std::string&)> onCout;
    static inline std::function<void(const std::string&)> onChangeLastLine;
    static inline std::function<void(const std::string& title, const std::string& text)> onMessageBox;
    static inline std::function<void(std::int32_t)> onHighlight;

    // --- Console ---
    static void cout(const std::string& s);
    static void changelastline(const std::string& s);
    // Reports an error of the program that runs on host's device: a run-time error when host's object
    // carries a Python runner (its line is appended), else a compile error with the lexer's context.
    static void couterr(eng::Component* host, const std::string& s);
    static std::int32_t howmanylines(const std::string& s);
    static void supfirstline(std::string& s);
    static void closeMessageBox() {
        if (inmsg > 0) --inmsg;
    }

    // --- Component ---
    void start() override {
        if (!scriptonly) init();
    }
    // Called at the end of every init: the host's own rule for what init hides (the file and send buttons).
    std::function<void(iseditor&)> afterinit;
    void update() override;       // the status pass, then the pointer pass
    void fixedUpdate() override;  // keypad slide and caret
    // The option list's scroll bar reports the pointer's entry and exit to the `userinput` on the inline
    // field's parent; a release over the bar keeps the list open. Returns whether the pointer is over it.
    bool watchdropdownscrollbar();
    // The UI under the pointer is a control of its own (not the view's image, panel or frame).
    bool pressoncontrol() const;
    void onDestroy() override;

    // --- Modes, opening, run ---
    void init();
    static void setmode(std::int32_t mode);
    void onblock();
    void onblockandscript();
    void onscript();
    static void switchtopurescriptmode();
    void onmodifyscript();
    void onok();
    void oncancel();
    void run();
    void stop();
    // Opens the editor on vm's program (the main scene's opening, after the palette was built); none: closes.
    void open(interpretor* vm);
    void close();
    interpretor* inter() const;  // INTER when alive
    _iS* prog() const;           // its program

    // --- Pointer editing ---
    struct pointer {
        float x = 0, y = 0;  // pixels, y from the bottom of the surface
        float wheel = 0;
        bool down = false, up = false, held = false;
        bool downoncontrol = false;  // pressed on a control above the view (a button, a dialog, the option list)
        std::int32_t touches = 0;
        glm::vec2 t0{0}, t0d{0}, t1{0}, t1d{0};  // first two touches and their moves this frame
    };
    pointer readpointer() const;  // from the world's input
    void pointerpass(const pointer& p);
    static bool programrunning(const _iS& s);
    static std::int32_t issamefamily(const std::vector<_iSi>& l, std::int32_t o1, std::int32_t o2);
    std::int32_t issamefamily(std::int32_t o1, std::int32_t o2) const;
    void recursivedelete(std::int32_t item);
    static void deldouble(std::vector<std::int32_t>& l);
    void addblocktoprog();
    static void updatedeeplevel(std::vector<_iSi>& l, std::int32_t item);
    static void updatealldeeplevels(std::vector<_iSi>& l);
    void updatealldeeplevels();
    void dropdragged(std::int32_t PW, std::int32_t ox, std::int32_t oy);
    void dropmoved();
    void abandonmove();
    void hidetargets();

    // --- Variables and program text ---
    static bool validvariablename(const _iS& s, const std::string& name, const std::string& except = {});
    void openaddvariable();
    void openeditvariable(std::int32_t k);
    void addavariablechanged();
    void editavariablechanged();
    void addaviableok();
    void addaviablecancel();
    void editaviableok();
    void editaviabledelete();
    void editaviablecancel();
    static void iS_renamevariable(_iS& s, const std::string& oldname, const std::string& newname);
    static void iS_deletevariable(_iS& s, const std::string& name);
    static std::string blocktotext(const _iS& s, std::int32_t b);
    static std::string topython(const _iS& s, std::int32_t level, std::int32_t start);
    std::string topython(std::int32_t level, std::int32_t start) const;

    // --- Inline values ---
    void markeditable(const _iPi& box, std::int32_t kind, float ux, float uy, float scale);
    void createedit(std::int32_t forceinputtext);
    static void closeedit(std::int32_t) { editable = 0; }
    void optionvaluechange();
    void editvaluechange();
    void editvalueenter();
    void updateeditlayout();
    static std::vector<std::string> parse(const std::string& str, char sep);
    static std::string replacesharp2(const std::string& s);
    void OnB(const std::string& t);
    void OnOver() { over = 1; }
    void OnEndOver() { over = 0; }
    void ondownpeditor() { onpeditor = 1; }
    void onuppeditor() { onpeditor = 0; }

    // Height of the view in pixels (last pass, else viewsize).
    std::int32_t viewheight() const;
    std::int32_t viewright() const;

private:
    std::uint64_t pauseedits_ = 0;  // program's edit count when a run was last paused
    bool controlpress_ = false;     // the button went down on a control: its release is that control's
};
