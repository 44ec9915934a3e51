/*
 * Lets the user pick a name from a local folder or from a list of server entries, and hands the
 * choice to a callback. The settings must be in place before open, because build reads them to lay
 * out the box and fillList to make the rows. Clicking a row enters a folder or copies a name into
 * the name field; select and remove then work from that field, not from the row. Each ending
 * copies its callback, closes the box and only then calls.
 */
#include "engine/widgets/filedialog.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/render/texture.h"
#include "engine/ui/builders.h"
#include "engine/ui/os.h"
#include "engine/widgets/dialoglayer.h"

namespace eng::widgets {

using namespace eng::ui;
namespace fs = std::filesystem;

// The position of a language in langs picks the column, so each table row must keep that order and
// length. "it" is at 7, so "up" gives "Su". An unknown language falls back to column 1, English;
// an unknown key comes back unchanged.
std::string FileDialog::label(const std::string& key, const std::string& lang) {
    // fr en cn sp cl cr pt it ru jp
    static const std::map<std::string, std::vector<std::string>> table = {
        {"name", {"Nom", "Name", "名称", "Nombre", "Nom", "Naziv", "Nome", "Nome", "Имя", "名前"}},
        {"up", {"Dossier parent", "Up", "上一级", "Subir", "Amunt", "Gore", "Acima", "Su", "Вверх", "上へ"}},
        {"home", {"Accueil", "Home", "主目录", "Inicio", "Inici", "Početna", "Início", "Home", "Домой", "ホーム"}},
        {"all", {"Tous les fichiers", "All files", "所有文件", "Todos los archivos", "Tots els fitxers",
                 "Sve datoteke", "Todos os arquivos", "Tutti i file", "Все файлы", "すべてのファイル"}},
    };
    static const std::vector<std::string> langs = {"fr", "en", "cn", "sp", "cl", "cr", "pt", "it", "ru", "jp"};
    auto it = table.find(key);
    if (it == table.end()) return key;
    auto li = std::find(langs.begin(), langs.end(), lang);
    std::size_t i = li == langs.end() ? 1 : std::size_t(li - langs.begin());
    return it->second[i];
}

// Reuses the world's dialog object, so settings from an earlier use remain until reset or the
// caller replaces them.
FileDialog& FileDialog::get(World& w) {
    for (auto* d : w.allOfType<FileDialog>())
        if (!d->object().destroying()) return *d;
    Object* o = w.create("FileDialog");
    return *o->add<FileDialog>();
}

// The object stays after its box closes, so finding one is not enough: its cover must be alive
// too.
bool FileDialog::isOpen(World& w) {
    for (auto* d : w.allOfType<FileDialog>())
        if (d->opened() && !d->object().destroying()) return true;
    return false;
}

// Closing comes first and runs neither callback, so a box open at this point disappears without an
// answer.
void FileDialog::reset() {
    close();
    save = serverList = allowAllFiles = false;
    filters.clear();
    startFolder.clear();
    language = "fr";
    title.clear();
    selectLabel = "Sélectionner";
    cancelLabel = "Annuler";
    deleteLabel.clear();
    entries.clear();
    userId.clear();
    onSuccess = nullptr;
    onCancel = nullptr;
}

// The cover can go without close being called, since it belongs to the scene's dialog layer. The
// handle is therefore resolved, and the stored pointer is not followed to find out.
bool FileDialog::opened() const {
    Object* c = cover_ ? world().resolveObject(coverHandle_) : nullptr;
    return c && !c->destroying();
}

void FileDialog::close() {
    if (opened()) cover_->destroy();
    // Cleared even when the cover was already gone, as the part pointers lead into its box. Other
    // methods test them for null to see which parts exist.
    cover_ = nullptr;
    content_ = nullptr;
    name_ = nullptr;
    filter_ = nullptr;
    all_ = nullptr;
    pathText_ = nullptr;
}

// Opening again replaces the current box. The folder is startFolder, else HOME, else the root; a
// server list has no folder. build has to precede fillList, which needs content_ and, through
// matches, the filter controls.
void FileDialog::open() {
    close();
    if (!serverList) {
        const char* home = std::getenv("HOME");
        folder_ = !startFolder.empty() ? startFolder : home ? home : "/";
    }
    build();
    fillList();
}

// The toggle overrides the filters, and an empty filter list accepts every name. With a dropdown
// just the chosen filter counts, without one any may match. With ".png" and ".jpg" and the second
// chosen, "Photo.JPG" is lowered and its last four characters match.
bool FileDialog::matches(const std::string& name) const {
    if (all_ && all_->isOn()) return true;
    if (filters.empty()) return true;
    std::string lower = eng::text::toLower(name);
    int pick = filter_ ? filter_->value() : -1;
    for (int i = 0; i < int(filters.size()); ++i) {
        if (pick >= 0 && i != pick) continue;
        std::string f = eng::text::toLower(filters[std::size_t(i)]);
        if (f == ".") return true;
        // The length is tested first because the unsigned subtraction would wrap for a name
        // shorter than the filter.
        if (lower.size() >= f.size() && lower.compare(lower.size() - f.size(), f.size(), f) == 0) return true;
    }
    return false;
}

void FileDialog::setFolder(const std::string& path) {
    folder_ = path;
    fillList();
}

std::vector<std::string> FileDialog::listedNames() const {
    std::vector<std::string> out;
    for (auto& r : rows_) out.push_back(r.name);
    return out;
}

void FileDialog::build() {
    World& w = world();
    Object& cover = openModal(w, "FileDialog");
    cover_ = &cover;
    coverHandle_ = cover.handle();
    const float W = 620, H = 440, pad = 10;
    auto* frame = makePanel(&cover, "Box", {W, H}, skin::border);
    Object& box = frame->object();
    auto* face = makePanel(&box, "Face", {0, 0}, skin::panel);
    stretch(face->rectTransform(), {1, 1, 1, 1});
    face->framePixels = 1;
    // The anchor doubles as the pivot, so the offset runs between matching corners: anchor (1, 0)
    // with (-10, 12) puts the part's bottom right corner 10 in and 12 up from the box's.
    auto place = [](Object& o, glm::vec2 anchor, glm::vec2 pos) {
        auto& r = rectOf(o);
        r.setAnchors(anchor, anchor);
        r.setPivot(anchor);
        r.setAnchoredPosition(pos);
    };
    auto* t = makeText(&box, "Title", title, {W - 2 * pad, 28}, skin::fontSize, text::Align::MiddleLeft);
    t->settings.style.bold = true;
    place(t->object(), {0, 1}, {pad, -4});
    float listTop = -36;
    float left = pad;
    if (!serverList) {
        // Places: home and the mounted drives.
        left = 150;
        float y = listTop;
        // y is shared by reference so each call moves the next button down; the path is copied
        // into the listener, which outlives this function.
        auto addPlace = [&](const std::string& label, const std::string& path) {
            auto* b = makeButton(&box, "Place " + label, label, {130, 26});
            place(b->object(), {0, 1}, {pad, y});
            b->onClick.addListener([this, path] { setFolder(path); });
            y -= 30;
        };
        const char* home = std::getenv("HOME");
        addPlace(label("home", language), home ? home : "/");
        int n = 0;
        for (auto& d : mountedDrives()) {
            // Home and eight drives end at 36 + 8 * 30 + 26 = 302 below the top, within the box's
            // 440.
            if (++n > 8) break;
            addPlace(d.label.empty() ? d.path : d.label, d.path);
        }
        auto* up = makeButton(&box, "Up", label("up", language), {120, 26});
        place(up->object(), {1, 1}, {-pad, listTop});
        up->onClick.addListener([this] {
            fs::path p(folder_);
            // "/data/maps" goes to "/data". The root is its own parent path, so going up from
            // there stays put.
            setFolder(p.has_parent_path() ? p.parent_path().string() : folder_);
        });
        pathText_ = makeText(&box, "Path", folder_, {W - left - 140, 26}, skin::fontSize, text::Align::MiddleLeft);
        place(pathText_->object(), {0, 1}, {left, listTop});
        listTop -= 32;
    }
    // Keeps 110 at the bottom for the name row and buttons: 440 - 68 - 110 = 262 for local files,
    // and 294 for a server list, which has no path row.
    float listH = H + listTop - 110;
    auto* sv = makeScrollView(&box, "List", {W - left - pad, listH});
    place(sv->object(), {0, 1}, {left, listTop});
    content_ = &sv->content->object();

    auto* nl = makeText(&box, "Name Label", label("name", language), {80, 28}, skin::fontSize, text::Align::MiddleLeft);
    place(nl->object(), {0, 0}, {left, 58});
    // Local mode leaves 170 for the filter dropdown and its gap, giving 200 against 510 for a
    // server list.
    name_ = makeInputField(&box, "Name", {W - left - pad - 90 - (serverList ? 0 : 170), 28});
    place(name_->object(), {0, 0}, {left + 90, 58});
    if (!serverList && !filters.empty()) {
        // Options are in the order of filters, so matches and select use the dropdown's value as
        // an index into that vector.
        filter_ = makeDropdown(&box, "Filter", {160, 28}, filters);
        place(filter_->object(), {1, 0}, {-pad, 58});
        filter_->onValueChanged.addListener([this](int) { fillList(); });
    }
    if (!serverList && allowAllFiles) {
        all_ = makeToggle(&box, "All Files", label("all", language), {180, 24});
        place(all_->object(), {0, 0}, {left, 16});
        all_->onValueChanged.addListener([this](bool) { fillList(); });
    }
    auto* sel = makeButton(&box, "Select", selectLabel, {130, 32});
    place(sel->object(), {1, 0}, {-pad - 140, 12});
    sel->onClick.addListener([this] { select(); });
    auto* can = makeButton(&box, "Cancel", cancelLabel, {130, 32});
    place(can->object(), {1, 0}, {-pad, 12});
    can->onClick.addListener([this] { cancel(); });
    if (!deleteLabel.empty()) {
        auto* del = makeButton(&box, "Delete", deleteLabel, {130, 32});
        place(del->object(), {1, 0}, {-pad - 280, 12});
        del->onClick.addListener([this] { remove(); });
    }
    name_->onSubmit.addListener([this](const std::string&) { select(); });
}

namespace {
// A file's last change in local time, as the list's date column shows it.
std::string changedOn(const fs::directory_entry& e) {
    std::error_code ec;
    auto t = e.last_write_time(ec);
    // An unreadable time gives an empty string, and the row then gets no date label.
    if (ec) return {};
    // File times use their own clock; to_time_t needs a system_clock time in that clock's own
    // duration, hence the conversion and the cast.
    auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(t));
    std::time_t tt = std::chrono::system_clock::to_time_t(sys);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return {};
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}
}  // namespace

// Rebuilds rows_ first and then one button per row. The two must stay in step, because a button
// knows its row by index alone.
void FileDialog::fillList() {
    rows_.clear();
    if (serverList) {
        // The index into entries is kept in the row; local rows carry -1 there, which is how later
        // code tells them apart.
        for (int i = 0; i < int(entries.size()); ++i) rows_.push_back({entries[std::size_t(i)].name, false, i, {}});
    } else {
        std::error_code ec;
        std::vector<Row> dirs, files;
        // The error_code forms end the loop on failure where the others would throw; what was read
        // up to then is still listed.
        for (auto it = fs::directory_iterator(folder_, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::string n = it->path().filename().string();
            if (n.empty() || n[0] == '.') continue;
            // Separate from ec, so trouble with one entry does not stop the whole listing.
            std::error_code e2;
            // Folders are not filtered, or the user could not browse past a folder whose name
            // lacks the extension.
            if (it->is_directory(e2))
                dirs.push_back({n, true, -1, changedOn(*it)});
            else if (matches(n))
                files.push_back({n, false, -1, changedOn(*it)});
        }
        if (ec) Log::warning("file dialog: cannot list " + folder_ + ": " + ec.message());
        auto byName = [](const Row& a, const Row& b) { return eng::text::compareIgnoreCase(a.name, b.name) < 0; };
        std::sort(dirs.begin(), dirs.end(), byName);
        std::sort(files.begin(), files.end(), byName);
        // Sorting the two groups apart and joining them keeps folders ahead of files.
        rows_ = dirs;
        rows_.insert(rows_.end(), files.begin(), files.end());
        if (pathText_) pathText_->setText(folder_);
    }
    // Without a box the rows are still filled, but there is nowhere to put buttons.
    if (!content_) return;
    // Walks a copy of the child list, so destroying a child cannot disturb the loop.
    for (Object* c : std::vector<Object*>(content_->children())) c->destroy();
    const float rowH = 26;
    // The content is as tall as its rows, which gives the scroll view its range: ten rows make
    // 260.
    rectOf(*content_).setSizeDelta({0, rowH * float(rows_.size())});
    for (int i = 0; i < int(rows_.size()); ++i) {
        const Row& r = rows_[std::size_t(i)];
        std::string shown = r.folder ? "[" + r.name + "]" : r.name;
        // Server entries: the name up to its tab, then date and owner.
        if (r.entry >= 0) {
            const Entry& e = entries[std::size_t(r.entry)];
            // "Maze\t12" shows as "Maze". Without a tab, find returns npos and substr keeps the
            // whole name.
            shown = e.name.substr(0, e.name.find('\t')) + "    " + e.date + (e.owner.empty() ? "" : "    " + e.owner);
        }
        auto* b = makeButton(content_, "Row " + std::to_string(i), shown, {0, rowH - 2});
        auto& br = *b->object().get<RectTransform>();
        br.setAnchors({0, 1}, {1, 1});
        br.setPivot({0.5f, 1});
        br.setSizeDelta({-4, rowH - 2});
        // Row 2 starts at -53 and is 24 tall, leaving a gap of 2 before row 3 at -79.
        br.setAnchoredPosition({0, -rowH * float(i) - 1});
        b->object().findPath("Text")->get<Text>()->setAlignment(text::Align::MiddleLeft);
        if (!r.date.empty()) {
            auto* d = makeText(&b->object(), "Date", r.date, {130, rowH - 2}, skin::fontSize, text::Align::MiddleRight);
            auto& dr = d->rectTransform();
            dr.setAnchors({1, 0.5f}, {1, 0.5f});
            dr.setPivot({1, 0.5f});
            dr.setAnchoredPosition({-6, 0});
            d->raycastTarget = false;
        }
        // Server rows have no date label, so the icon can use the right edge. A null texture from
        // the decoder just means no icon.
        if (r.entry >= 0 && iconDecoder) {
            if (auto tex = iconDecoder(entries[std::size_t(r.entry)].icon)) {
                Object* icon = makeElement(&b->object(), "Icon", {rowH - 4, rowH - 4});
                auto& ir = rectOf(*icon);
                ir.setAnchors({1, 0.5f}, {1, 0.5f});
                ir.setPivot({1, 0.5f});
                ir.setAnchoredPosition({-4, 0});
                auto* ri = icon->add<RawImage>();
                ri->texture = tex;
                ri->raycastTarget = false;
            }
        }
        b->onClick.addListener([this, i] { chooseRow(i); });
    }
}

void FileDialog::chooseRow(int i) {
    if (i < 0 || i >= int(rows_.size())) return;
    // A copy, because setFolder refills rows_ and a reference into it would dangle.
    Row r = rows_[std::size_t(i)];
    if (r.folder) {
        setFolder((fs::path(folder_) / r.name).string());
        return;
    }
    // Choosing a file only fills in the name; nothing is reported until select or remove runs.
    if (name_) {
        std::string n = r.name;
        if (r.entry >= 0) n = n.substr(0, n.find('\t'));
        name_->setText(n);
    }
}

// The callback is copied and the box closed first, so the callback may reset or reopen this dialog
// without destroying the function being run.
void FileDialog::finish(Result r) {
    auto cb = onSuccess;
    close();
    if (cb) cb(r);
}

void FileDialog::select() {
    std::string typed = name_ ? name_->text() : "";
    // An empty name is ignored and the box stays open.
    if (typed.empty()) return;
    Result r;
    if (serverList) {
        for (auto& e : entries) {
            // The name may be typed with or without its tab part. The first match wins, and the
            // result carries the entry's full name.
            if (e.name.substr(0, e.name.find('\t')) != typed && e.name != typed) continue;
            r.path = e.name;
            r.exists = true;
            r.id = e.id;
            // Without a userId no entry counts as read-only; with one, entries of another owner
            // do.
            r.ro = !userId.empty() && e.owner != userId;
            break;
        }
        // A name not in the list is passed on as a new one, with exists left as it was.
        if (!r.exists) r.path = typed;
        finish(r);
        return;
    }
    // The name stays inside the folder it was typed in.
    if (typed.find('/') != std::string::npos || typed == "." || typed == "..") return;
    std::error_code ec;
    // A folder's own name is that folder, not a new file beside it: the saver says why it cannot write there.
    const bool folder = fs::is_directory(fs::path(folder_) / typed, ec);
    // Saving "Maze" under ".map" gives "Maze.map", while "Maze.txt" keeps its own extension. The
    // filter "." stands for any file and adds nothing.
    if (save && !folder && !filters.empty() && fs::path(typed).extension().empty()) {
        int pick = filter_ ? filter_->value() : 0;
        std::string ext = filters[std::size_t(std::clamp(pick, 0, int(filters.size()) - 1))];
        if (ext != ".") typed += ext;
    }
    fs::path p = fs::path(folder_) / typed;
    r.path = p.string();
    // Checked after the extension is added, so exists speaks of the final path.
    r.exists = fs::exists(p, ec);
    if (!save && !r.exists) return;  // loading needs a file that is there
    if (r.exists) {
        auto perms = fs::status(p, ec).permissions();
        // Read-only means the owner's write bit is clear: mode 0444 sets ro, 0644 does not.
        r.ro = (perms & fs::perms::owner_write) == fs::perms::none;
    }
    finish(r);
}

// Erases nothing itself: it reports the name through onSuccess with del set, and the callback acts
// on it. A name that matches no entry is reported too, with exists unset.
void FileDialog::remove() {
    std::string typed = name_ ? name_->text() : "";
    if (typed.empty()) return;
    Result r;
    r.del = true;
    r.path = typed;
    for (auto& e : entries)
        if (e.name.substr(0, e.name.find('\t')) == typed || e.name == typed) {
            r.path = e.name;
            r.exists = true;
            r.id = e.id;
            r.ro = !userId.empty() && e.owner != userId;
        }
    finish(r);
}

void FileDialog::cancel() {
    // Copied before closing, so the callback can reset the dialog while it runs.
    auto cb = onCancel;
    close();
    if (cb) cb();
}

}  // namespace eng::widgets
