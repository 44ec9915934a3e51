#pragma once
// What the administration screens share: the trace their harness reads, message boxes that trace
// themselves, the control lines of window checks, and reading and writing their cells.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/widgets/messagebox.h"

namespace adminui {

// Where the screens print what happens ("box ...", "control ...", "import ..."); unset: nowhere.
inline std::function<void(const std::string&)> trace;
inline void say(const std::string& l) {
    if (trace) trace(l);
}

// A box with translated text and buttons; traced as "box TEXT | BUTTON | BUTTON".
void box(eng::World& w, const std::string& text, std::vector<eng::widgets::MessageButton> buttons,
         std::vector<eng::widgets::MessageField> fields = {});
// One translated "OK".
void inform(eng::World& w, const std::string& text);

// "control NAME X Y W H" (window pixels, y from the top) of the named shown elements, printed again
// whenever the set changes (last holds the previous lines).
void controls(eng::World& w, const std::vector<std::pair<std::string, eng::Object*>>& named, std::string& last);
// Those lines, with the buttons and fields of open boxes ("box.OK", "box.field.0") and an open file
// dialog's entries ("dialog.entry.NAME", "dialog.Select") and rows as they read ("dialog row TEXT"), each
// ending in a line break.
std::string controllines(eng::World& w, const std::vector<std::pair<std::string, eng::Object*>>& named);

void setactive(eng::Object* o, bool on);
std::string textof(eng::Object* o);  // an input field's text, else a text's
void settext(eng::Object* o, const std::string& s);  // without notifying

// The meaning of a refusal code of the service ("*NO11*" -> "Ce nom existe déjà", translated); other
// answers as they are.
std::string meaning(const std::string& answer);
// The characters of s that may not travel in a name or list field ("*", "%", "^", "§", ";" unless
// allowed, control characters), each once, in order of appearance; control characters shown as "\xNN".
std::string refused(const std::string& s, bool semicolonallowed);
// The box for refused characters: "Ces caractères ne sont pas permis :" + " " + the characters.
void refusedbox(eng::World& w, const std::string& chars);

// The file dialog for a pupils' or groups' text file (".txt", ".csv"), to load or to save; the chosen path
// goes to chosen.
void textfiledialog(eng::World& w, bool save, std::function<void(const std::string&)> chosen);
// A chosen file's bytes; empty when it cannot be read.
std::string readfile(const std::string& path);

// --- The tables of the pupils and groups screens ---
// "Opération réalisée avec succès", or "Echec :" + " " + the answer's meaning.
void outcome(eng::World& w, bool ok, const std::string& answer);
// A question with "Oui" (yes runs) and "Non".
void confirm(eng::World& w, const std::string& text, std::function<void()> yes);
// The import label naming the entry on its way ("import NAME" traced), or hidden when name is empty.
void importing(eng::Object* label, const std::string& name);

// The templates a table is copied from, made hidden under parent when a scene brings none: a header, a
// line, a text cell, a toggle cell, the validate/delete button cell and the open button cell.
struct tablemodels {
    eng::Object *colname = nullptr, *line = nullptr, *text = nullptr, *toggle = nullptr, *buttons = nullptr,
                *buttons2 = nullptr;
};
tablemodels maketablemodels(eng::Object* parent, float linewidth);
// One header per column under colcontent from colname, left to right at the sum of the widths before it,
// y = -15, its title reduced to the current language's part.
void createcols(eng::World& w, eng::Object* colname, eng::Object* colcontent,
                const std::vector<std::pair<std::string, float>>& cols);
// Line i (0 the first) copied from its template under parent, 32 units below the one before.
eng::Object* tableline(eng::World& w, eng::Object* model, eng::Object* parent, std::size_t i);
// A cell copied from a text or toggle template into line at x, named "cell.TAG.C", cx wide, its dataref
// set to (col, line).
eng::Object* tablecell(eng::World& w, eng::Object* model, eng::Object* line, const std::string& tag, int col,
                       int lineno, float cx, float x);
// A line's button cell copied from a template at x, named "buttons.TAG", its dataref set to (col, line).
eng::Object* buttoncell(eng::World& w, eng::Object* model, eng::Object* line, const std::string& tag, int col,
                        int lineno, float x);
// The buttons of a cell made from the validate/delete template, or the open template ("open").
eng::Object* cellbutton(eng::Object* cell, const std::string& which);
// A validate/delete cell's buttons wired; validate hidden until an edit, delete shown unless on the new line.
void wirebuttons(eng::Object* cell, std::function<void()> val, std::function<void()> del, bool isnew);
// The lines under a table's content destroyed; with lines > 0, the content made that many lines high.
void clearlines(eng::World& w, eng::Object* content);
void sizelines(eng::Object* content, std::size_t lines);
// Headers follow the cells of the first line (their x), once that line has more than minchildren children.
void placecols(eng::Object* colcontent, const std::vector<eng::Object*>& firstcells, int minchildren);


}  // namespace adminui
