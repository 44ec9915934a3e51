/*
 * Builds modal message boxes and keeps very long texts from stalling the screen. show() cuts the
 * text into blocks, measures enough of them to fill the view and estimates the others; update()
 * then lets LongText replace the estimates a little each frame. bind() finds the buttons and
 * fields by their names, both for show() and, through awake(), for copies. press() and closeAll()
 * set closed_ before destroying the cover, so a box that lingers until it is gone no longer
 * reacts.
 */
#include "engine/widgets/messagebox.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/text/layout.h"
#include "engine/ui/builders.h"
#include "engine/widgets/dialoglayer.h"

namespace eng::widgets {

using namespace eng::ui;

namespace {
// A long text is laid out in blocks of whole lines stacked in the scroll view: blocks outside the view are
// never drawn, so megabytes scroll as smoothly as a page.
constexpr std::size_t kBlockBytes = 4096;
// Past this the text shows its beginning (memory, not speed, bounds it).
constexpr std::size_t kMaxShown = 64u << 20;

// Joined together, the blocks give the text back, except for a last line feed left alone in a
// block. Each cut keeps at least one byte, so the loop always moves on. An empty text gives no
// blocks.
std::vector<std::string> blocksOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + kBlockBytes);
        if (end < text.size()) {
            // Cut after a line feed when there is one in the block, else at a character boundary.
            std::size_t nl = text.rfind('\n', end - 1);
            // rfind also searches before the block's start, so an earlier line feed must not
            // count.
            if (nl != std::string::npos && nl >= at)
                end = nl + 1;
            else
                while (end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        }
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    // A last line feed ends the last line, it opens no empty block.
    if (!out.empty() && out.back() == "\n" && out.size() > 1) out.pop_back();
    return out;
}

// The greatest height of the message view; a taller text scrolls.
constexpr float kMaxView = 320;
}  // namespace

// Lays the block out at the text's width with practically unlimited height, and creates no object.
// The settings must match those settle() gives its text, or the blocks would overlap or leave
// gaps.
float MessageBox::LongText::measure(std::size_t i) const {
    text::TextSettings ts;
    ts.fontSize = skin::fontSize;
    ts.align = text::Align::UpperLeft;
    text::TextLayout probe;
    // A block's own last line feed is the line break between it and the next block.
    std::string_view v = blocks[i];
    if (i + 1 < blocks.size() && !v.empty() && v.back() == '\n') v.remove_suffix(1);
    probe.build(v, {width, 1e7f}, ts);
    return probe.contentSize().y;
}

// Gives a block its final height and its text object, once. With known set, heights[i] is already
// exact, so nothing moves. Otherwise the difference d is passed on: an estimate of 100 that
// measures 130 pushes the later blocks down by 30 and makes the content 30 taller.
void MessageBox::LongText::settle(std::size_t i, bool known) {
    if (measured[i]) return;
    float top = 0;
    // The heights above may still be estimates; when one of them is settled later, it shifts this
    // block.
    for (std::size_t k = 0; k < i; ++k) top += heights[k];
    float h = known ? heights[i] : measure(i), d = h - heights[i];
    measured[i] = 1;
    heights[i] = h;
    std::string b = blocks[i];
    if (i + 1 < blocks.size() && !b.empty() && b.back() == '\n') b.pop_back();
    auto* t = makeText(content, i == 0 ? "Text" : "Text " + std::to_string(i), b, {0, 0}, skin::fontSize,
                       text::Align::UpperLeft);
    auto& tr = t->rectTransform();
    tr.setAnchors({0, 1}, {1, 1});
    tr.setPivot({0, 1});
    // The text is inset by 2 on each side and starts 3 below the content's top, which the position
    // below, step() and the total height all allow for.
    tr.setSizeDelta({-4, h + 1});
    tr.setAnchoredPosition({2, -3 - top});
    texts[i] = &t->object();
    if (d == 0) return;
    // Blocks without an object need no shift: their position is worked out from the heights when
    // they are settled.
    for (std::size_t k = i + 1; k < blocks.size(); ++k)
        if (texts[k]) {
            auto& r = rectOf(*texts[k]);
            r.setAnchoredPosition(r.anchoredPosition() - glm::vec2(0, d));
        }
    // In the test below, 3 + top + h - d is the block's lower edge as it was before the change.
    auto& cr = rectOf(*content);
    cr.setSizeDelta({cr.sizeDelta().x, cr.sizeDelta().y + d});
    // A change wholly above the view moves the content with it, so what the user reads stays put.
    if (3 + top + h - d <= cr.anchoredPosition().y) cr.setAnchoredPosition(cr.anchoredPosition() + glm::vec2(0, d));
}

// Settles the blocks in view whatever the time, then goes through the others in order until the
// budget is spent. Returns true once every block is measured.
bool MessageBox::LongText::step(double budgetMs) {
    auto& cr = rectOf(*content);
    // The content's position is how far it has been scrolled; less the top inset of 3, it is on
    // the same scale as the summed heights.
    float viewTop = cr.anchoredPosition().y - 3;
    float viewBottom = viewTop + rectOf(*content->parent()).size().y;
    float top = 0;
    for (std::size_t i = 0; i < blocks.size() && top < viewBottom; ++i) {
        if (!measured[i] && top + heights[i] > viewTop) settle(i);
        // Uses the height as just settled, so when a block proves shorter than estimated, the next
        // one can come into view in the same call.
        top += heights[i];
    }
    auto start = std::chrono::steady_clock::now();
    while (next < blocks.size()) {
        if (!measured[next]) settle(next);
        ++next;
        // The clock is read after a block, so each call gets at least one further even with no
        // budget.
        if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budgetMs)
            break;
    }
    return next >= blocks.size();
}

MessageBox& MessageBox::show(World& w, const std::string& title, const std::string& text,
                             std::vector<MessageButton> buttons, std::vector<MessageField> fields, bool popup) {
    // A box without buttons gets an OK that only closes it. Buttons past the third and fields past
    // the second are dropped, since bind() looks for no more than that.
    if (buttons.empty()) buttons.push_back({"OK", nullptr});
    if (buttons.size() > 3) buttons.resize(3);
    if (fields.size() > 2) fields.resize(2);
    Object& cover = openModal(w, "MessageBox");
    const float W = 460, pad = 12, titleH = 30, fieldH = 30, buttonH = 34;
    std::string shown = text;
    if (shown.size() > kMaxShown) {
        // Steps back over UTF-8 continuation bytes, so that no character is split. The box's text
        // member still keeps the whole text.
        std::size_t cut = kMaxShown;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
        shown = shown.substr(0, cut) + "\n…";
    }
    auto text0 = std::make_unique<LongText>();
    LongText& lt = *text0;
    lt.blocks = blocksOf(shown);
    lt.width = W - 2 * pad - 16;
    std::size_t nb = lt.blocks.size();
    lt.heights.assign(nb, 0.0f);
    lt.measured.assign(nb, 0);
    lt.texts.assign(nb, nullptr);
    // What one view shows is measured now. A longer text's other blocks start from an estimate (its lines,
    // wrapped at the advance of a sample of the text) and are measured as they come into view or over the
    // next frames: megabytes would otherwise hold the screen for seconds.
    float textH = 0;
    // The number of leading blocks with an exact height. The loop stops once they are taller than
    // the view, so the estimates start out of sight.
    std::size_t sure = 0;
    while (sure < nb && textH <= kMaxView) {
        lt.heights[sure] = lt.measure(sure);
        textH += lt.heights[sure++];
    }
    bool more = sure < nb;
    if (more) {
        text::TextSettings ts;
        ts.fontSize = skin::fontSize;
        text::TextLayout one;
        one.build("x", {1e6f, 1e6f}, ts);
        float lineH = one.contentSize().y;
        std::string sample = shown.substr(0, 512);
        // Measured as a single line, the sample's width divided by its characters gives an average
        // advance.
        std::replace(sample.begin(), sample.end(), '\n', ' ');
        std::size_t points = 0;
        // Counts characters, not bytes: every byte except UTF-8 continuation bytes.
        for (char c : sample) points += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        float advance = points ? text::measureWidth(sample, ts) / float(points) : float(skin::fontSize) / 2;
        for (std::size_t i = sure; i < nb; ++i) {
            const std::string& b = lt.blocks[i];
            float lines = 0;
            std::size_t n = 0;
            // An empty line still takes one line. With an advance of 7 and a width of 420, 130
            // characters need 910 / 420, rounded up to 3 lines.
            auto endLine = [&] { lines += std::max(1.0f, std::ceil(float(n) * advance / lt.width)); };
            for (char c : b) {
                if (c == '\n') {
                    endLine();
                    n = 0;
                } else {
                    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                }
            }
            // Counts a last line that has no line feed. In the last block, a closing line feed
            // also counts as an empty line, because measure() keeps it there; in the others it is
            // only the break before the next block.
            if (n > 0 || b.empty() || b.back() != '\n' || i + 1 == nb) endLine();
            lt.heights[i] = lines * lineH;
            textH += lt.heights[i];
        }
    }
    // 3 above and 3 below the text. An empty text has no blocks and stays at 0, which leaves out
    // the message view altogether.
    if (nb > 0) textH = std::max(textH + 6, 24.0f);
    float viewH = more ? kMaxView : std::min(textH, kMaxView);
    // With a view of 100 and one field: 30 + 12 + 100 + 12 + 38 + 34 + 12 = 238.
    float H = titleH + pad + viewH + (viewH > 0 ? pad : 0) + float(fields.size()) * (fieldH + 8) + buttonH + pad;

    auto* frame = makePanel(&cover, "Box", {W, H}, skin::border);
    Object& box = frame->object();
    auto* face = makePanel(&box, "Face", {0, 0}, skin::panel);
    // The inset of 1 lets the frame behind show as a thin border.
    stretch(face->rectTransform(), {1, 1, 1, 1});
    face->framePixels = 1;
    auto* bar = makePanel(&box, "Title Bar", {0, titleH}, skin::accent);
    auto& br = bar->rectTransform();
    br.setAnchors({0, 1}, {1, 1});
    br.setPivot({0.5f, 1});
    br.setSizeDelta({-2, titleH});
    br.setAnchoredPosition({0, -1});
    auto* tt = makeText(&bar->object(), "Title", title, {0, 0}, skin::fontSize, text::Align::MiddleLeft);
    stretch(tt->rectTransform(), {pad, 0, pad, 0});
    tt->color = Color{1, 1, 1, 1};
    tt->settings.style.bold = true;

    float y = -(titleH + pad);
    if (viewH > 0) {
        auto* sv = makeScrollView(&box, "Message", {W - 2 * pad, viewH});
        auto& sr = *sv->object().get<RectTransform>();
        sr.setAnchors({0.5f, 1}, {0.5f, 1});
        sr.setPivot({0.5f, 1});
        sr.setAnchoredPosition({0, y});
        sv->object().get<Image>()->color = skin::panel;
        lt.content = &sv->content->object();
        // Set before any block is settled, because settle() only adds its differences to this
        // height.
        rectOf(*lt.content).setSizeDelta({0, textH});
        for (std::size_t i = 0; i < sure; ++i) lt.settle(i, true);
        if (textH <= viewH && !more) sv->verticalScrollbar->object().setActive(false);
        y -= viewH + pad;
    }
    auto* mb = box.add<MessageBox>();
    mb->title = title;
    mb->text = text;
    mb->popup = popup;
    mb->cover_ = &cover;
    mb->actions_ = std::move(buttons);
    mb->opened_ = w.clock().unscaledTime();
    // Only a text with estimates needs further steps. Otherwise the LongText is freed when show()
    // returns, while the text objects stay in the scene.
    if (more) mb->long_ = std::move(text0);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto* l = makeText(&box, "Label " + std::to_string(i), fields[i].label, {130, fieldH}, skin::fontSize,
                           text::Align::MiddleLeft);
        auto& lr = l->rectTransform();
        lr.setAnchors({0, 1}, {0, 1});
        lr.setPivot({0, 1});
        lr.setAnchoredPosition({pad, y});
        auto* f = makeInputField(&box, "Field " + std::to_string(i), {W - 3 * pad - 130, fieldH});
        auto& fr = *f->object().get<RectTransform>();
        fr.setAnchors({1, 1}, {1, 1});
        fr.setPivot({1, 1});
        fr.setAnchoredPosition({-pad, y});
        if (fields[i].masked) f->contentType = InputField::ContentType::Password;
        f->setTextWithoutNotify(fields[i].text);
        f->forceLabelUpdate();
        y -= fieldH + 8;
    }
    // Three buttons share the width, (460 - 24 - 16) / 3 = 140 each; one or two are capped at 150.
    // The row is then centred.
    float bw = std::min(150.0f, (W - 2 * pad - 8 * float(mb->actions_.size() - 1)) / float(mb->actions_.size()));
    float total = bw * float(mb->actions_.size()) + 8 * float(mb->actions_.size() - 1);
    for (std::size_t i = 0; i < mb->actions_.size(); ++i) {
        auto* b = makeButton(&box, "Button " + std::to_string(i), mb->actions_[i].label, {bw, buttonH});
        auto& r = *b->object().get<RectTransform>();
        r.setAnchors({0.5f, 0}, {0.5f, 0});
        r.setPivot({0, 0});
        r.setAnchoredPosition({-total / 2 + float(i) * (bw + 8), pad});
    }
    // Comes after the buttons and fields are made, because bind() looks them up by name.
    mb->bind();
    // The first field takes the keyboard.
    if (!mb->fields_.empty()) mb->fields_[0]->get<InputField>()->activate();
    // The same scale update() starts from, so the box does not appear at full size first.
    if (popup) box.transform().setLocalScale({0.6f, 0.6f, 1});
    return *mb;
}

void MessageBox::awake() {
    // show() adds the component before its buttons exist, so an awake() at that point finds no
    // "Button 0" and leaves the binding to show().
    if (bound_ || buttons_.size() || !object().findChild("Button 0")) return;
    // A copy: its cover is the original's unless the copy holds it too.
    bool inside = false;
    for (Object* o = &object(); o && cover_; o = o->parent())
        if (o == cover_) inside = true;
    // Otherwise closing the copy would destroy the original's cover; without a cover, the copy
    // destroys its own object.
    if (!inside) cover_ = nullptr;
    opened_ = world().clock().unscaledTime();
    bind();
}

// Runs once per box: a second pass would add a second listener to each button. The number in a
// button's name is also the index of its action.
void MessageBox::bind() {
    if (bound_) return;
    bound_ = true;
    buttons_.clear();
    fields_.clear();
    for (int i = 0; i < 3; ++i)
        if (Object* b = object().findChild("Button " + std::to_string(i)); b && b->get<Button>()) {
            b->get<Button>()->onClick.addListener([this, i] { press(i); });
            buttons_.push_back(b);
        }
    for (int i = 0; i < 2; ++i)
        if (Object* f = object().findChild("Field " + std::to_string(i)); f && f->get<InputField>()) fields_.push_back(f);
    // A copy runs no code actions: its buttons close it.
    if (actions_.size() < buttons_.size()) actions_.resize(buttons_.size());
}

// Destroyed objects can linger for a while, so boxes that are closed or going are left out, as are
// hidden ones.
int MessageBox::openCount(World& w) {
    int n = 0;
    for (auto* m : w.allOfType<MessageBox>())
        if (!m->closed_ && !m->destroying() && !m->object().destroying() && m->object().activeInHierarchy()) ++n;
    return n;
}

// Runs no button actions. Hidden boxes are closed as well.
void MessageBox::closeAll(World& w) {
    for (auto* m : w.allOfType<MessageBox>())
        if (!m->closed_) {
            m->closed_ = true;
            (m->cover_ ? m->cover_ : &m->object())->destroy();
        }
}

void MessageBox::press(int i) {
    if (closed_ || i < 0 || i >= int(actions_.size())) return;
    std::vector<std::string> texts;
    // Read now, because the fields go with the cover.
    for (Object* f : fields_) texts.push_back(f->get<InputField>()->text());
    closed_ = true;
    // A local copy, since the box may not outlive the next step; nothing of the box is used after
    // it.
    auto action = actions_[std::size_t(i)].action;
    // The box closes first, then the action runs (it may open the next box).
    (cover_ ? cover_ : &object())->destroy();
    if (action) action(texts);
}

void MessageBox::update() {
    if (closed_) return;
    // The blocks in view, then others while the frame's share lasts.
    if (long_ && long_->step(4)) long_.reset();
    if (popup) {
        // The scale grows from 0.6 to 1 in 0.15 seconds: 0.075 seconds after opening it is 0.8.
        float t = float((world().clock().unscaledTime() - opened_) / 0.15);
        float s = t >= 1 ? 1.0f : 0.6f + 0.4f * t;
        transform().setLocalScale({s, s, 1});
    }
    // Enter presses the first button of the newest box.
    MessageBox* top = nullptr;
    for (auto* m : world().allOfType<MessageBox>())
        if (!m->closed_ && !m->object().destroying() && m->object().activeInHierarchy() &&
            (!top || m->creationIndex() > top->creationIndex()))
            top = m;
    if (top != this) return;
    for (auto& k : world().service<Input>().keyEvents()) {
        if (!k.down || !k.text.empty()) continue;
        if (k.code == key::Return || k.code == key::KeypadEnter) {
            // The box is closed by this, so the remaining keys must not be handled.
            press(0);
            return;
        }
        // Tab moves among the box's own fields (shift+Tab back).
        if (k.code == key::Tab && fields_.size() > 1) {
            int at = -1;
            for (int i = 0; i < int(fields_.size()); ++i)
                if (fields_[std::size_t(i)]->get<InputField>()->isFocused()) at = i;
            int n = int(fields_.size());
            // Adding n - 1 steps back without going negative, and both ways wrap round. With no
            // field focused, Tab goes to the first.
            int next = at < 0 ? 0 : (at + ((k.mods & keymod::Shift) ? n - 1 : 1)) % n;
            if (at >= 0) fields_[std::size_t(at)]->get<InputField>()->deactivate();
            fields_[std::size_t(next)]->get<InputField>()->activate();
            return;
        }
    }
}

}  // namespace eng::widgets
