#pragma once
// startwebgl: the launch screen (scene 0): the language choice, kept in "vntlang.bin", and the launch text
// a host application hands over, which can start the sign-in screen at once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

class language;

class startwebgl : public eng::Component {
public:
    // True once a launch text descrambled; read by the main scene and the overlay, set again by sign-in.
    static inline bool dizizidaderir = false;
    // The host's launch text, held in memory only (never an argument, a variable, a file or a log line).
    static inline std::string launchtext;
    // Observer of what the launch and sign-in screens do (window checks, the driver); it never sees a
    // name, a password, a code or a launch text.
    static inline void (*trace)(const std::string&) = nullptr;
    static void say(const std::string& line) {
        if (trace) trace(line);
    }
    // Forgets the launch text, its bytes overwritten first.
    static void forgetlaunchtext();

    // Fields in stored order; scene objects are set by the scene builder.
    eng::Ref<eng::Object> transitionma, transitionmatextfr, transitionmatexten;
    eng::Ref<language> L;
    eng::Ref<eng::Object> languageselect, buttontext;

    void start() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

    // The drop-down's change: endpoints, the language switch, the choice kept.
    void onchangelanguage();
    // A press on the screen: the start caption, the fonts, the sign-in screen.
    void onpointerdown();

    // A launch text split at ",", descrambled when it descrambles (descrambled tells which).
    struct launch {
        bool descrambled = false;
        std::vector<std::string> fields;
    };
    static launch readlaunchtext(const std::string& text);
    // The language file's value: its first four bytes, little-endian, missing ones zero; none when the
    // file is missing or unreadable.
    static std::optional<std::int32_t> readlanguagefile(const std::string& path);
    static std::string languagefilepath();
    // The value in force for a kept or chosen value: outside 0..9 gives English (1).
    static std::int32_t languagevalue(std::int32_t v) { return v < 0 || v > 9 ? 1 : v; }

private:
    void changelanguage(std::int32_t value);
};
