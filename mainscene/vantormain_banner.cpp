// vantormain: the banner that slides up with the state of a server action, and the interaction lock that
// keeps the scene still while a banner, dialog or editor is in front of it.
#include <cmath>

#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"

namespace {
constexpr float defaultheight = 35;  // a banner panel without a rect transform

// The first text element takes the text; the panel's "caption", when it has one, shows only without a text.
void settext(eng::Object* panel, const std::string& text) {
    if (!panel) return;
    if (auto* t = panel->getInChildren<eng::ui::Text>(true)) t->setText(text);
    if (eng::Object* c = panel->findChild("caption")) c->setActive(text.empty());
}
}  // namespace

void vantormain::showmsg(std::int32_t panel, double duration, const std::string& infos) {
    std::string text = tolanguagespecific2(infos);
    if (banner()) {
        // One waiting slot; it keeps its own text so the panel shows the right one when its turn comes. A
        // failure waiting there gives way only to another failure: a later "loaded" must not hide it.
        auto failure = [](std::int32_t p) {
            return p == MSG_LOADERR || p == MSG_SAVEERR || p == MSG_DELETEERR || p == MSG_REALUPLOADERR;
        };
        if (failure(pleaseshowmsg) && !failure(panel)) return;
        pleaseshowmsg = panel;
        pleaseshowmsgduration = duration;
        pleaseshowmsgtext = text;
        return;
    }
    msg = panel;
    if (panel >= 0 && panel < std::int32_t(msgs.size())) settext(msgs[std::size_t(panel)].get(), text);
    msgtime = std::int32_t(std::uint32_t(tick()) + std::uint32_t(std::int64_t(std::trunc(duration * 1000))));
    say("banner " + std::to_string(panel) + (text.empty() ? "" : " " + text));
}

void vantormain::processmsgdisplay() {
    if (!banner()) return;
    eng::Object* panel = msg < std::int32_t(msgs.size()) ? msgs[std::size_t(msg)].get() : nullptr;
    auto* rt = panel ? panel->get<eng::ui::RectTransform>() : nullptr;
    auto move = [&](float dy) {
        if (rt) rt->setAnchoredPosition(rt->anchoredPosition() + glm::vec2(0, dy));
    };
    if (msgphase == 0) {
        if (!waitbanner()) disablesceneinteract();  // a run waiting for physics can still be edited or stopped
        if (posmsg == 0 && panel) panel->setActive(true);
        float h = rt ? rt->size().y : defaultheight;
        if (h > float(posmsg)) {
            posmsg += 10;
            move(10);
            return;
        }
        msgphase = 1;
    }
    if (msgphase == 1) {
        if (eng::Clock::tickBefore(tick(), msgtime) && pleaseshowmsg < 0) return;
        msgphase = 2;
    }
    // Phase 2: down again.
    if (posmsg >= 1) {
        posmsg -= 10;
        move(-10);
    }
    if (posmsg > 0) return;
    posmsg = 0;
    if (panel) panel->setActive(false);
    msg = -1;
    msgphase = 0;
    if (!inloaddlg && !insavedlg && !inscratchedit && !inpythonedit) enablesceneinteract();
    if (pleaseshowmsg >= 0) {
        std::int32_t next = pleaseshowmsg;
        double d = pleaseshowmsgduration;
        std::string text = pleaseshowmsgtext;
        pleaseshowmsg = -1;
        pleaseshowmsgduration = 0;
        pleaseshowmsgtext.clear();
        // The text was made language-specific when it was queued.
        msg = next;
        if (next < std::int32_t(msgs.size())) settext(msgs[std::size_t(next)].get(), text);
        msgtime = std::int32_t(std::uint32_t(tick()) + std::uint32_t(std::int64_t(std::trunc(d * 1000))));
        say("banner " + std::to_string(next) + (text.empty() ? "" : " " + text));
    }
}

void vantormain::disablesceneinteract() {
    if (interactdisabled) return;
    interactdisabled = true;
    setvisible(objectpanel, false);
}

void vantormain::enablesceneinteract() {
    if (!interactdisabled) return;
    interactdisabled = false;
    OnSelectionChanged();
}
