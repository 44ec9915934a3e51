// The file dialog in local and server-list modes.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include <filesystem>
#include <fstream>

#include "engine/render/texture.h"
#include "engine/widgets/filedialog.h"
#include "engine/widgets/messagebox.h"
#include "tests/ui/uitest.h"

using namespace eng;
using namespace eng::ui;
using namespace eng::widgets;

TEST(FileDialogTest, LocalListsFoldersThenFilteredFilesAndSaveAppendsTheExtension) {
    namespace fs = std::filesystem;
    // The directory is wiped first because the listing is compared exactly, so a file left by an
    // earlier run would fail the test.
    fs::path dir = fs::path(::testing::TempDir()) / "vantor-fd";
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "b.ics") << "x";
    // The upper-case extension shows that the ".ics" filter ignores case; c.txt is there to be
    // filtered out.
    std::ofstream(dir / "A.ICS") << "x";
    std::ofstream(dir / "c.txt") << "x";
    UiWorld u;
    auto& fd = FileDialog::get(u.w);
    // A world has one dialog that keeps its settings between uses, hence the reset() before
    // setting it up.
    EXPECT_EQ(&fd, &FileDialog::get(u.w));
    fd.reset();
    fd.save = true;
    fd.filters = {".ics"};
    fd.startFolder = dir.string();
    fd.title = "Export d'un programme Scratch";
    FileDialog::Result got;
    fd.onSuccess = [&](const FileDialog::Result& r) { got = r; };
    fd.open();
    u.frame();
    EXPECT_TRUE(FileDialog::isOpen(u.w));
    EXPECT_EQ(fd.listedNames(), (std::vector<std::string>{"sub", "A.ICS", "b.ics"}));
    // Each row shows its last change, in local time, at its right.
    {
        // An age of 400 days tells the file's own time from the current one. The rows were already
        // built by open(), so the folder is set again to read the new time.
        fs::last_write_time(dir / "b.ics", fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
        fd.setFolder(dir.string());
        // The time is read back from the file, to compare with what the file system stored, and
        // cast because to_time_t takes only system_clock's own duration.
        std::time_t old = std::chrono::system_clock::to_time_t(
            std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(fs::last_write_time(dir / "b.ics"))));
        char want[32];
        std::strftime(want, sizeof want, "%Y-%m-%d %H:%M", std::localtime(&old));
        // Rows are numbered from 0 in listing order: sub, A.ICS, b.ics, so Row 2 is b.ics.
        Object* date = fd.nameField()->object().parent()->findPath("List/Viewport/Content/Row 2/Date");
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->get<Text>()->text(), want);
    }
    u.click(*fd.nameField()->object().parent()->findPath("Name"));
    u.type("prog");
    // Saving only reports a path: "prog" comes back as prog.ics, and no file is created, so the
    // row numbers below still hold.
    u.click(*fd.nameField()->object().parent()->findPath("Select"));
    EXPECT_EQ(got.path, (dir / "prog.ics").string());
    EXPECT_FALSE(got.exists);
    EXPECT_FALSE(FileDialog::isOpen(u.w));
    // Loading: a listed file fills the name; a folder opens.
    fd.save = false;
    fd.open();
    fd.chooseRow(2);
    EXPECT_EQ(fd.nameField()->text(), "b.ics");
    fd.select();
    EXPECT_TRUE(got.exists);
    fd.open();
    fd.chooseRow(0);
    EXPECT_EQ(fd.folder(), (dir / "sub").string());
    // The refused name leaves the dialog open, so it has to be cancelled by hand.
    fd.nameField()->setText("../escape.ics");
    fd.select();
    EXPECT_TRUE(FileDialog::isOpen(u.w));  // names stay in their folder
    fd.cancel();
    EXPECT_EQ(FileDialog::label("all", "ru"), "Все файлы");
    // An unknown language falls back to the English label.
    EXPECT_EQ(FileDialog::label("name", "xx"), "Name");
}

TEST(FileDialogTest, ServerListEntriesOwnersAndIds) {
    UiWorld u;
    auto& fd = FileDialog::get(u.w);
    fd.reset();
    fd.serverList = true;
    fd.filters = {"."};
    // Fields in order: name, date, id, owner, icon. Only the part of the name before the tab is
    // shown, while the result's path keeps all of it.
    fd.entries = {{"scene1\tgroupe", "2024-01-01", "12", "7", ""}, {"autre", "2024-02-02", "13", "8", ""}};
    // User 7 owns scene1, so its result has ro false; autre belongs to 8 and gives ro true.
    fd.userId = "7";
    fd.deleteLabel = "Supprimer";
    FileDialog::Result got;
    fd.onSuccess = [&](const FileDialog::Result& r) { got = r; };
    fd.open();
    u.frame();
    fd.chooseRow(0);
    EXPECT_EQ(fd.nameField()->text(), "scene1");
    fd.select();
    EXPECT_EQ(got.path, "scene1\tgroupe");
    EXPECT_TRUE(got.exists);
    EXPECT_FALSE(got.ro);
    EXPECT_EQ(got.id, "12");
    fd.open();
    fd.chooseRow(1);
    // Deletion arrives through onSuccess as well, and del tells it from an ordinary choice.
    fd.remove();
    EXPECT_TRUE(got.del);
    EXPECT_TRUE(got.ro);
    EXPECT_EQ(got.id, "13");
    fd.open();
    fd.nameField()->setText("nouveau");
    // A typed name that matches no entry is returned as it stands, with exists false.
    fd.select();
    EXPECT_FALSE(got.exists);
    EXPECT_EQ(got.path, "nouveau");
}

TEST(FileDialogTest, IconsThroughTheInstalledDecoderAndUndecodableOnesShowNone) {
    UiWorld u;
    auto& fd = FileDialog::get(u.w);
    fd.reset();
    fd.serverList = true;
    fd.entries = {{"good", "", "1", "", "icon:ok"}, {"bad", "", "2", "", "\x01garbage"}};
    // A null texture means the row gets no Icon child at all, not an empty one.
    fd.iconDecoder = [](const std::string& t) -> std::shared_ptr<Texture2D> {
        if (t != "icon:ok") return nullptr;
        return std::make_shared<Texture2D>(4, 4);
    };
    fd.open();
    u.frame();
    Object* list = fd.nameField()->object().parent()->findPath("List/Viewport/Content");
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list->child(0)->findChild("Icon"), nullptr);
    EXPECT_EQ(list->child(1)->findChild("Icon"), nullptr);
}

TEST(FileDialogTest, ASceneLoadClosesDialogsWithoutCallbacks) {
    UiWorld u;
    bool called = false;
    u.w.registerScene(1, "next", [](World&) {});
    MessageBox::show(u.w, "t", "x", {{"OK", [&](auto&) { called = true; }}});
    auto& fd = FileDialog::get(u.w);
    fd.reset();
    // Both dialogs share one flag, so a callback from either fails the test; closing by a scene
    // load must not count as a cancel.
    fd.onCancel = [&] { called = true; };
    fd.open();
    u.frame();
    EXPECT_TRUE(FileDialog::isOpen(u.w));
    u.w.loadScene(1);
    u.frame(2);
    EXPECT_EQ(MessageBox::openCount(u.w), 0);
    EXPECT_FALSE(FileDialog::isOpen(u.w));
    EXPECT_FALSE(called);
}
