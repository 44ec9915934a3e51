#pragma once
// sub5x5matrix: a 5 x 5 LED display. show writes a text one character at a time or an icon ("Image.name"
// or "Image.n"), scroll moves a text across from the right, clear turns every LED off. The display goes
// on by itself frame after frame (also after Stop) until the text is through.
#include "components/partscaffold.h"

class sub5x5matrix : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    std::vector<eng::Ref<eng::Component>> leds;  // 25 renderers, LED k at row k / 5, column k % 5
    eng::Color32 ledcolor{255, 0, 0, 255};
    eng::Ref<eng::Component> vl;                 // light beam, optional
    std::string tobedisplayed;                   // empty: idle
    bool scroll = false;
    std::int32_t displaytime = 400;  // ms per character or per scroll step
    std::int32_t lasttimedisplay = 0;  // tick of the next step
    std::int32_t lastposdisplay = 0;
    std::int32_t lastpixelposdisplay = 0;
    PARTSCAFFOLD_MEMBERS
    std::vector<std::string> fnames, fnames2;  // show, clear, scroll (not streamed)
    std::vector<bool> lit;                     // what each LED shows now (not streamed)

    static const std::vector<std::string>& savedtypes();
    void setled(int k, bool on);
    void alldark();
    void glyph(int code, int offset);
    void showicon(const std::string& name);  // name after "Image."
    void showtext(const std::string& text, std::int32_t ms, bool scrolling);
    void stepdisplay(std::int32_t now);
    // Rows of "#" and "." as seen, top to bottom, separated by blanks.
    std::string grid() const;

    void linkstub(substub& s) override;
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;
    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
