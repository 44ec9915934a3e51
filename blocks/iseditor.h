#pragma once
// iseditor: the editor console and the error display that print, the input echo and every compile and
// run-time error of a program go through. The console is a text (the UI text field reads and writes it
// through the hooks below once the toolkit is there).
#include <cstdint>
#include <functional>
#include <string>

namespace eng {
class Component;
}

class iseditor {
public:
    static inline std::string* sconsole = nullptr;  // console text; none: output is dropped
    static inline std::int32_t maxline = 4;
    static inline std::int32_t inmsg = 0;           // error boxes open (0 or 1)

    // Observers: every text sent to the console, and every message box shown (title, text).
    static inline std::function<void(const std::string&)> onCout;
    static inline std::function<void(const std::string&)> onChangeLastLine;
    static inline std::function<void(const std::string& title, const std::string& text)> onMessageBox;
    // Asks the code editor to highlight a line (zero-based).
    static inline std::function<void(std::int32_t)> onHighlight;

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
};
