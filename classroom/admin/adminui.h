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


}  // namespace adminui
