#pragma once
// login: the sign-in screen (scene 1) and the signed-in account it leaves for the scenes. The statics are
// never logged and never exposed to programs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "storage/startwebgl.h"
#include "storage/theme.h"

class xyz;

class login : public eng::Component {
public:
    static inline std::string vantoruserid, vantorusername, vantoruseremail, vantoruserstatus, vantorfullname;
    static inline std::string vantormainuserstatus;  // a code sign-in: the code owner's status
    static inline std::string lastconnectioncode, connectionusername, connectionpassword;
    static inline std::string pleaseselectmode;
    static inline std::string pleasesloadscene;      // a scene name the main scene opens when idle
    static inline std::string pleaseseshowaitscreen;  // "1": the main scene starts behind the wait overlay

    // Fields in stored order; scene objects are set by the scene builder.
    eng::Ref<eng::Object> name, password, connectioncode;
    eng::Ref<eng::Object> loginbutton, fullscreenbutton;
    eng::Ref<eng::Object> waitpanel, failedpanel, loggedpanel;
    std::string connectionfailedinfo;
    eng::Ref<eng::Object> dropdownquality, qualityddfr, maxfps;
    eng::Ref<eng::Object> versioninfo;
    eng::Ref<::xyz> xyz;
    eng::Ref<eng::Object> OSK, system;
    bool pleasehidepanels = true;

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

    void _login();
    void logincancel();
    void failedok();
    void usernamechanged();
    void setquality();
    void onfullscreenmode();
    void quit();
    void ontheme();
    void virtualkeyboard();
    // The local account ./run made, in one press: its password goes from its file to the request only.
    void localaccount();
    // Whether there is such an account to offer (the file named by $VANTOR_CREDENTIAL_FILE).
    static bool haslocalaccount();

    // The quality and frame rate in force (applied to the render system when there is one).
    std::int32_t quality = 0, framerate = 50;
    // The failure panel's message (a French key of the translation table).
    std::string failuremessage;

    // --- The rules, apart from the scene ---
    // The six characters a user name may not hold (* { } ' " ;) removed.
    static std::string cleanusername(const std::string& s);
    // A typed class code trimmed and upper-cased; none unless it is 12 characters of the class-code
    // alphabet, and then nothing is sent.
    static std::optional<std::string> classcode(const std::string& typed);
    // The frame rate of the rate drop-down's value; other values leave current.
    static std::int32_t rateof(std::int32_t maxfpsvalue, std::int32_t current);

    // A sign-in answer read: success fills the account, else failure names the refusal ("NO2", "NO6",
    // "NO9", "err", "parts" for a success marker of another length, "NO2" for anything else).
    struct answer {
        bool ok = false;
        std::string failure;
        std::string failedinfo;  // "#2#" + answer + "#4#" for a success marker, else empty
        std::string id, name, status, email, fullname, mainstatus;
    };
    static answer readanswer(const std::string& a, bool withcode);
    // The message the failure panel shows for a refusal (a French key).
    static std::string messagefor(const std::string& failure);

    // A launch text's fields as the sign-in screen applies them.
    struct launchfields {
        std::size_t count = 0;
        std::string code, username, password, mode, scene, showwait;
        std::int32_t quality = 0, framerate = 50;
        std::optional<std::string> lang;  // lower-cased, one of fr en sp cn cl cr pt
    };
    static launchfields readlaunch(const std::vector<std::string>& f, std::int32_t framerate);

    // The three fields' visibility and texts, one frame's step.
    struct fields {
        std::string name, password, code;
        bool nameshown = true, passwordshown = true, codeshown = true;
    };
    // Returns true when a host launch asks for the automatic sign-in.
    static bool stepfields(fields& f, bool launchcredentials, bool idle);

    // What the typed name and code were when the theme button reopened the screen (never the password).
    static inline std::string keptname, keptcode;

private:
    void handle(const std::string& a);
    void applyquality();
    void tab();
    // A launch text without a code names the account to sign in (the local account ./run made): its
    // name and password stay here, in no field and no static, until they are sent.
    std::string launchname_, launchpassword_;
    eng::Ref<eng::Object> lastfield_;  // the text field last selected, for the on-screen keyboard
    void forgetlaunchcredentials();
};
