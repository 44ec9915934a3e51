#pragma once
// vantormain: the main scene's blackboard. The statics and request flags below are read and raised by every
// folder; each operation is defined in the folder that owns it:
//   mainscene/     the controller: the per-frame loop, run/stop/reset, panels, editors, dialogs
//   core/          the helpers the device model and the parts share (vantormain_shared.cpp)
//   blocks/        the questions about a device's programs (vantormain_programs.cpp)
//   storage/       push / pop (byte primitives), the stored-scene operations
//   localisation/  tolanguagespecific / tolanguagespecific2
// A folder below mainscene/ calls only operations defined at its level or below: what only the controller
// can do stays a request flag or a hook that the controller installs.
// Strings are UTF-8 std::string everywhere in the system; stored forms count UTF-16 units.
#include <array>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"

class xyz;
namespace eng {
struct Drive;
}
class wire;
class remote;
class misystems;
namespace eng {
class Material;
class Object;
namespace kit {
class EditKit;
class LibraryView;
}
}  // namespace eng

class vantormain : public eng::Component {
public:
    // --- App-wide statics. Initial values are set once per run; the main scene sets some again when it
    // starts. Other code raises a request flag or countdown; the per-frame routine executes it. ---

    // Request flags.
    static inline bool pleaseseteditmode = false, pleasestopsim = false, pleaserunsim = false;
    static inline bool pleaseexitscratch = false, pleaseexitpython = false, pleasequit = false;
    static inline bool pleasedisableinteract = false, pleaseenableinteract = false;
    static inline bool pleaseplayerscratchmode = false, pleasesetautosimulation = false, pleasesetautosim = false;

    // Countdowns (frames) and phases.
    static inline std::int32_t pleasereset = 0;               // frames of putting every device back
    static inline std::int32_t pleaserefreshpanelobject = 0;  // frames until the object panel is rebuilt
    static inline std::int32_t pleaseloaddefered = 0;
    static inline std::string pleaseloadsimulation;
    static inline std::int32_t loadanotherscenephase = -1;
    static inline std::int32_t loadcount = 0;
    static inline std::int32_t pleasestartplayer = 0;
    static inline std::int32_t firstloadcount = 0;  // tick (ms) before which physics stepping stays off
    static inline std::int32_t openscratchtime = 0;

    // Selection, modes and scene state.
    static inline std::vector<eng::Ref<eng::Object>> selectedObjects;
    static inline bool playermode = false;
    static inline bool inpythonedit = false;   // the Python editor has the keyboard
    static inline bool inscratchedit = false;  // the block editor is open
    static inline bool globalrun = false;      // the simulation is running
    static inline bool playmodeisrun = false;
    static inline bool interactdisabled = false;
    static inline bool scenechanged = false;
    static inline bool justloaded = false;
    static inline eng::Ref<eng::Object> fitthis;
    static inline std::int32_t lengthunit = 0;  // 0 metre, 1 centimetre, 2 millimetre
    static inline std::string lastsceneid;
    static inline std::int32_t lastsceneopentime = 0;
    static inline std::vector<eng::Ref<eng::Object>> loadedcustomdevices;
    // Placed devices of the last scene load in record order (an empty entry for a record that placed
    // nothing); none when no version-15+ scene was loaded, which is not the same as an empty list.
    static inline std::optional<std::vector<eng::Ref<eng::Object>>> lastinstanciatedgo;
    // Library device templates in library order (the scene-editing kit's libraries, each in order).
    static inline std::vector<eng::Ref<eng::Object>> librarytemplates;
    static inline std::int32_t scratchcycles = 0;
    static inline std::int32_t maxheap = 0;

    // Cables.
    static inline std::int32_t selectedwire = -1;
    static inline std::int32_t onvlinkui = 0;
    static inline float defpipew = 0.01f;
    static inline eng::Color defpipecolor{1, 1, 1, 1};
    static inline bool lastvsource = false;

    // Multi-user sessions.
    static inline bool waitformultiusersessionconnection = false;
    static inline std::int32_t multiuserclientconnected = 0;  // 0 none; >0 a client (5 running)
    static inline std::string multiuserclientsessionid;
    static inline std::int32_t gnremote = 0;
    static inline std::int32_t maxremoteclient = 8;
    // Per client slot s, the 41 key states last received, at [s * 41 + k] (key order of keystats).
    static inline std::array<std::uint8_t, 8 * 41> remotekeystats{};
    static inline std::array<std::uint8_t, 41> lastsentekeystats{};
    static inline std::int32_t networkkeyframedelay = 1000;
    static inline std::int32_t cmsgcount = 0;

    // File versions.
    static inline std::int32_t fileversion = 16;
    static inline std::int32_t progfileversion = 1;

    // Message codes: indexes of the banner's message panels.
    static constexpr std::int32_t MSG_LOADOK = 0, MSG_SAVEOK = 1, MSG_LOADERR = 2, MSG_SAVEERR = 3,
                                  MSG_LOADING = 4, MSG_SAVING = 5, MSG_CLONEOK = 6, MSG_DELETING = 7,
                                  MSG_DELETEOK = 8, MSG_DELETEERR = 9, MSG_REALUPLOADING = 10,
                                  MSG_REALUPLOAOK = 11, MSG_REALUPLOADERR = 12;

    // --- Byte primitives (defined in storage/) ---
    // Little-endian wire forms shared by every stored file and device payload. push appends exactly the
    // value's bytes; pop reads at pos and advances it, or returns false and leaves v and pos unchanged
    // (a failed string read leaves v empty and pos after the count and the units read so far).
    // colour: a, r, g, b; string: int32 count of UTF-16 units + the units; vector x, y, z; quaternion
    // x, y, z, w.
    static void push(eng::Bytes& buff, eng::Color32 v);
    static void push(eng::Bytes& buff, std::int32_t v);
    static void push(eng::Bytes& buff, bool v);
    static void push(eng::Bytes& buff, float v);
    static void push(eng::Bytes& buff, double v);
    static void push(eng::Bytes& buff, const std::string& v);
    static void push(eng::Bytes& buff, const char* v) { push(buff, std::string(v ? v : "")); }
    static void push(eng::Bytes& buff, const eng::vec3& v);
    static void push(eng::Bytes& buff, const eng::quat& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, eng::Color32& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, std::int32_t& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, bool& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, float& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, double& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, std::string& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, eng::vec3& v);
    static bool pop(const eng::Bytes& buff, std::int32_t& pos, eng::quat& v);

    // --- Stored scenes, programs and solutions (defined in storage/) ---
    // The one device enumeration every writer uses: roots carrying msystem in creation order, active and
    // inactive, never library or downloaded templates.
    static std::vector<eng::Object*> systems();
    // lastinstanciatedgo's list, nullptr when none.
    static const std::vector<eng::Ref<eng::Object>>* placeddevices();
    // The compressed scene of the current world (never fails).
    static eng::Bytes projecttobytes();
    // Reads a compressed scene: pass 1 (onlygetdependancies) decodes the whole file and hands back the id
    // lists; pass 2 places the devices. 0 or the scene file's negative code.
    static std::int32_t bytestoproject(const eng::Bytes& cbuff, std::vector<std::int32_t>& customdeviceids,
                                       std::vector<std::int32_t>& mediaids, bool onlygetdependancies);
    static std::vector<std::int32_t> getcustomdevicesids();
    static std::vector<std::int32_t> getmediasids() { return {}; }
    // Appends the cable block of the cables (the live ones while running, else those waiting to be
    // made) whose both ends resolve to devices of objs.
    static void pushvlinks(eng::Bytes& buff, const std::vector<eng::Ref<eng::Object>>& objs);
    // Reads a cable block at pos against the placed devices; 0 or -13 .. -18.
    static std::int32_t popvlinks(std::int32_t version, const eng::Bytes& buff, std::int32_t& pos,
                                  const std::vector<eng::Ref<eng::Object>>& instanciatedgo,
                                  bool deleteinitialwiresifsomewires);
    // The compressed program file of a device; none without msystem or without a program.
    static std::optional<eng::Bytes> programtobytes(eng::Object& o);
    static std::int32_t bytestoprogram(const eng::Bytes& cbuff, const std::vector<eng::Object*>& o);
    static eng::Bytes solutiontobytes();
    static std::int32_t bytestosolution(const eng::Bytes& b);
    static eng::Bytes solutiontobytesmultiuser(const std::string& slot);
    static std::int32_t bytestosolutionmultiuser(const eng::Bytes& b, const std::string& slot);

    // --- The main scene's controller (mainscene/vantormain*.cpp) ---
    // Published references, set when the main scene starts (none before).
    static inline vantormain* gvantormain = nullptr;
    static inline ::xyz* gxyz = nullptr;
    static inline ::wire* gwire = nullptr;
    static inline eng::Ref<eng::Object> gpipecolorimage;  // the cable panel's colour swatch
    static inline eng::Ref<eng::Object> gcolorpicker;     // the second colour picker object
    // The selection before the last change (filled by the selection handler).
    static inline std::vector<eng::Ref<eng::Object>> lastselectedObjects;

    // Instance fields, initial values at creation (declaration order is the order of the main scene's
    // description). Scene objects are set by the scene builder.
    ::xyz* xyz = nullptr;
    ::wire* wire = nullptr;
    ::remote* Remote = nullptr;
    ::misystems* MIS = nullptr;
    double deltaTime = 0;
    // Load drop-down: name, date, owner id, scene id. Save drop-down: name, date, owner id.
    std::vector<std::string> lddoptions, lddoptions2, lddoptions3, lddoptions4;
    std::vector<std::string> sddoptions, sddoptions2, sddoptions3;
    std::vector<std::int32_t> customdevicesids, mediasids;
    std::int32_t customdevicesidspos = 0, mediasidspos = 0;
    std::optional<eng::Bytes> loadbuffer;  // compressed scene of the load in progress
    std::int32_t afterloadscenephase = 0;  // 0 none, 1 wait for downloaded parts, 2 finish
    std::int32_t gpostloadcount = 0;
    // Banner: the panel shown (-1 none), its end tick, phase, travel so far; the waiting message.
    std::int32_t msg = -1;
    std::int32_t msgtime = 0, msgphase = 0, posmsg = 0;
    std::int32_t pleaseshowmsg = -1;
    double pleaseshowmsgduration = 0;
    std::string pleaseshowmsgtext;  // the waiting message keeps its own text
    std::vector<eng::Ref<eng::Object>> msgs;  // 13 panels, index = MSG_*
    std::int32_t overwire = -1;
    std::int32_t vlinkdrawingphase = 0;  // 0 idle, 1 drawing, 2 ending
    eng::Ref<eng::Object> vlinksourceo, vlinktargeto;
    eng::vec3 vlinkstartpoint{0.0f}, vlinkendpoint{0.0f};
    eng::Ref<eng::Object> temppipe;
    eng::Ref<eng::Object> pipeui, piperadiusslider, pipecolorimage, vlinkcursor, vlinkcursor2;
    std::int32_t loaddlgmode = 1, savedlgmode = 1;  // 1 file dialog, 0 drop-down panels
    bool inloaddlg = false, insavedlg = false, saving = false, loadprocessing = false;
    bool pleasehidesaveiospasparent = true;
    std::int32_t remoterefresfrate = 50, remoteclientdeltatime = 20;
    std::string remotesessionstat = "1", remoteserver = "127.0.0.1";
    std::string lastsavescenefilename, lastsaveprogfilename, lastloaded;
    std::vector<eng::Bytes> undos;
    std::int32_t maxundostacklen = 16;
    std::int32_t pleaseinitlanguage = 0;
    bool notfirst = false, remotenotfirst = false, remoteclientnotfirst = false;
    std::int32_t lasttimerefreshinrun = 0, lastdynamicrefreshtime = 0, lasttimeremotemaster = 0;
    std::int32_t lasttimeremoteclient = 0, remotelasttick = 0, remoteclientoffsettick = 0, playermodemanualtime = 0;
    std::string Stop0, Stop1, Run0, Run1, ug, tg, rg, sg;  // sprite names of the toolbar images
    std::string stopimage, runimage;                      // the sprites shown now
    bool pleasedeleteselectedobject = false, pleaseduplicate = false, pleasedosave = false;
    bool pleasedonewscene = false, pleaselaunchplayer = false, pleasereselect = false;
    std::int32_t pleaseopenscratch = 0, pleaseopenpython = 0, pleasefittoview = 0, pleasecloseremote = 0;
    std::int32_t pleasetakesnapshot = 0;
    std::optional<std::vector<eng::Ref<eng::Object>>> saveselectedObjects;
    std::int32_t restoreseltime = 0;
    eng::Ref<eng::Object> pleaseopendd;
    std::string pleasedosendreal, pleasedosendrealpython;
    std::int32_t _pleasedosendreal = 0, _pleasedosendrealpython = 0;
    std::int32_t playerscratchmodetime = 0;
    eng::Ref<eng::Object> pleasespawn;  // library placeholder
    std::vector<eng::Ref<eng::Object>> remotems;
    std::vector<std::int32_t> remotemsclients, remotemsstatus, remotemsprogchanged;
    std::vector<std::string> remotemsdisplayname;
    std::vector<std::optional<eng::Bytes>> remotemsinitialprog;
    std::int32_t isremotesession = 0;
    std::string remoteclientslot, remoteclientwssession;
    eng::Ref<eng::Object> warningquit, confirmerasecurrent, webicon;
    eng::Ref<eng::Object> ldd, sdd;
    std::string filename, filename2;
    eng::Ref<eng::Object> transitionoverlay, launchoverlay, objectpanel, userlabel, versionlabel;
    std::int32_t filemode = 0;
    bool dontdisabletransition = false;
    // Per-device repair retries (device object handle index -> count).
    std::vector<std::pair<eng::Ref<eng::Object>, std::int32_t>> repaircounts;
    // The stopsim/runsim and banner observers of the driver and tests (physics on/off, banner shown).
    static inline std::function<void(const std::string&)> trace;
    // Launched by an embedding host (it starts the physics after a reset pass and closes the app on quit).
    static inline bool hostlaunched = false;

    // --- Start-up, frame, physics step ---
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onDestroy() override;

    // --- Banner and interaction ---
    void showmsg(std::int32_t panel, double duration, const std::string& infos);
    void processmsgdisplay();
    void disablesceneinteract();
    void enablesceneinteract();

    // --- Run, stop, reset, programs ---
    void runsim();
    void stopsim();
    void resetsim();
    void startphysim();
    void stopphysim();
    static void restoreoneobject(eng::Object& o);
    static void restoreobjstransform();
    static std::int32_t hasprogram(eng::Object& o);
    static std::int32_t hasruningprogram(eng::Object& o);
    static std::int32_t runanyprogram(eng::Object& o);
    static std::int32_t stopanyprogram(eng::Object& o);
    static std::int32_t restartranyprogram(eng::Object& o);
    void runprog();
    void stopprog();
    // The programs of a run; a run asked for while physics is held back keeps them waiting
    // (devicesawaitphysics) until physics steps, with a banner saying so that leaves the scene usable.
    void startprograms();
    void startwaitingprograms();
    bool waitbanner() const;
    void endwaitbanner();
    bool devicesawaitphysics = false;
    // The Python editor's text becomes the program of the device being edited.
    void takeeditortext();
    // Client slot of a device name: "(REMOTE:n" with 1 <= n <= maxremoteclient gives n - 1, else -1.
    static std::int32_t remoteslot(const std::string& name);
    void masterremoteconnect(std::int32_t highestslot, const std::string& server);

    // --- Loading ---
    void loadentry(const eng::Bytes& image);
    void loadingpasses();
    void librarypawn();
    void downloadpass();
    void afterbuildphase();
    void sceneanswer();
    void programanswer();
    void repairpass();
    void freeloadedcustomdevices();
    // "*OKI*" followed by an even count of hex digits: the decoded bytes; anything else: none.
    static std::optional<eng::Bytes> decodeanswerbytes(const std::optional<std::string>& answer);
    // internalname + "#" + the smallest n >= 1 no other device of that internal name uses.
    static std::string uniquedisplayname(const std::string& internalname, const eng::Object* except = nullptr);
    // A device that came into the scene without a name (added from a device file): the internal name
    // from its midevice and a display name as a placed device gets; names it already has are kept.
    static void namedevice(eng::Object& root);
    // A session alias without what would shift the fields of a "*"-joined request ("*", "§", control
    // characters); empty: a random one.
    static std::string cleanalias(const std::string& alias);
    // A pupil's time on a scene as its solution's statistics: "(HH:MM:SS)" of whole seconds, from one day
    // on "(D.HH:MM:SS)"; a negative time counts as 0.
    static std::string playtimestats(std::int64_t ms);

    // --- Answers ---
    void answers();
    void sceneidanswer();
    void listanswer(const std::string& payload, bool programs);

    // --- Quit and new scene ---
    void quit();
    void quitok();
    void quitokfromtoolbar() { pleasequit = true; }
    void quitcancel();
    void newscene();
    void erasecurrentok();
    void erasecurrentcancel();
    void cancelload();
    void cancelsave();
    void donewscene();
    // The device part of a new scene (selection, block editor, stop, devices, waiting cables), shared with undo.
    void clearscenedevices();
    void applicationquit();

    // --- Cables ---
    void cablestep();

    // --- Storage dialogs (mainscene/vantormain_dialogs.cpp) ---
    void save();
    void load();
    // The scenes the user may load asked of the service, with the banner that says so.
    void askscenelist();
    void dosave();
    void doload();
    void _dosave(const std::string& path, bool exist, bool ro);
    void _doload(const std::string& path, const std::string& id, bool del, bool ro);
    void saveprog();
    void loadprog();
    void opensavedialog(bool programs);
    void openloaddialog(bool programs);
    void closedialog(bool saving);
    void savescenenow(const std::string& name);
    // The drop-down panels (dialog modes 0): lists, choices, OK / Cancel / Delete, their rows per frame.
    // A hidden panel under parent with the list's drop-down (rows with "filename" and "date" labels), the
    // name field and the buttons, bound to this controller; the drop-down's object.
    eng::Object* makefilepanel(eng::Object* parent, bool forload);
    void showpanel(const eng::Ref<eng::Object>& dd, const std::string& name);
    void toddfilelist(const eng::Ref<eng::Object>& dd, const std::string& s);
    void lddvaluechange();
    static bool pupilstatus();  // the signed-in account is a pupil's (status "5…" or "6…")
    void sddvaluechange();
    void savefilenamechange();
    void loadfilenamechange();
    void saveok();
    void savecancel();
    void loadok();
    void loadcancel();
    void deletefile();
    void filldropdownrows();
    static bool canbeaddedtosceneslist(const std::string& o);
    static bool savefilenameok(const std::string& name);

    // --- The editing side's operations this loop calls; until the editing side lands they do only what
    //     the loop relies on (mainscene/). ---
    void setplayermode();
    void seteditmode();
    void startplayer();
    void OnSelectionChanged();
    void itembeforespawned(eng::Object& o);
    void itemspawned(eng::Object& o);
    void setchanged();
    void docloneobject();
    void refreshpanelobject();
    void refreshobjecttoolbox();
    void showextra();
    void hideextra();
    void exitscratch();
    void exitpython();
    void openscratch();
    void openpython();
    void playerscratchmode();
    void mouseover3drender();
    void mousenotover3drender();
    void hidegizmos();
    void fittoview();
    void highlight(eng::Object* o, bool on);
    std::optional<eng::Bytes> getpreview();
    void endsnap();
    void endchange();
    void change();
    void _dosendreal();
    void _dosendrealpython();

    // --- Selection, gizmos, object operations and undo (mainscene/vantormain_selection.cpp, _objectops.cpp) ---
    eng::kit::EditKit* kit = nullptr;  // the scene-editing kit: selection, gizmos, duplication, focus
    eng::kit::EditKit* editkit();      // kit, looked up in the world while unset
    void wirekit();                    // the kit's drag and snap events to change, endchange, endsnap
    // The kit's adjustments for this scene on the kit and its library view: names and items of the
    // libraries (the server's devices among them), button pictures and labels, picks of devices only and
    // none while interaction is off, a tap selecting the device, the Shift hover highlight.
    void adjustkit(eng::kit::LibraryView& view);
    eng::kit::EditKit* kitwired_ = nullptr;  // the kit whose events reach this controller
    // A device root becomes pickable in the 3D view: a tap on any of its parts selects it. Every device
    // of this scene's world comes here when it starts (placed, loaded, pasted, added from a file).
    void registerpickable(eng::Object& root);
    std::string activeGizmo;           // the kit gizmo id that is on ("move", "rotate", ...), empty for none
    std::string gselectsprite;         // the sprite the gizmo-choice button shows (tg, rg, sg, ug)
    eng::Ref<eng::Object> ogselect, undobutton, objecttoolbox;
    std::vector<eng::Ref<eng::Object>> objecttabs, objecttabsbuttons;  // the toolbox's five tabs; 3 is I/O
    eng::Ref<eng::Object> hlo, savemsystem, saveioschild, saveiosparent;
    bool showlib = false, endoverlib = false;
    void cleanselection();
    void cleanselectionplayermode();
    void releaseios();
    void translate();
    void rotate();
    void scale();
    void universal();
    void showgizmo(const std::string& id, const std::string& sprite);
    void gizmoselect();
    bool canscaleselected() const;
    void unhighlight();
    void snapobject();
    void pushundo();
    void popundo();
    void cloneobject();
    void deleteobject();
    void onoverlibrary();
    void onexitoverlibrary();
    // The cable panel: delete the cable being drawn or the selected one; the radius slider.
    void deletevlink();
    void setvlinkradius();
    // Meshes of the object and its descendants replaced by their convex hulls (one that fails stays).
    static void toconvexhull(eng::Object& o);
    // --- Edit and player modes (mainscene/vantormain_playermode.cpp) ---
    eng::Ref<eng::Object> library, newlibrarybutton, edittoolbox, playtoolbox, onlyplaytoolbox, toolbox, splitslider;
    eng::Ref<eng::Object> maincamera, progcamera;
    eng::Ref<eng::Object> pmanualmode, pscratchmode, ppythonmode, pmanualmode2, pscratchmode2, ppythonmode2;
    eng::Ref<eng::Object> playerprogpanel, playerprogpanel2, saveiosparent2;
    eng::Ref<eng::Object> playplaymode, stopplaymode, playplayonlymode, stopplayonlymode;
    eng::Ref<eng::Object> stopbuttonfortuto, tutocanvas, saveparent;
    float splitpos = 0.5f, setsplitgoal = 0.5f;  // the split slider's value and its animated goal
    bool splithasbeenchangedmanually = false, autosplit = false, playermodemouseoverrender = false;
    bool inpythonplayermode = false, inios = false, pleasereactiveaddlibrarybutton = false;
    std::int32_t playerpanelmode = 0;  // 0 manual, 1 block, 2 Python
    void playerselectionchanged();
    void playermanualmode();
    void playerpythonmode();
    void ios();
    void exitios();
    void setsplit(float position);
    void fromsplit(float value);
    void playfromplaymode();
    void stopfromplaymode();
    // Per physics step: the split slider's move towards its goal and the library panel's slide.
    void splitstep();
    void libraryslide();
    // The pass's small steps: the transition overlay's fade, the timing probe (development build, F3
    // held), the block view's redraw tick.
    void fadestep();
    void probestep();
    void redrawtick();
    bool pleasefadeoffanddestroytransitionma = false;
    static inline bool developmentbuild =
#ifdef VANTOR_DEVELOPMENT_BUILD
        true;
#else
        false;
#endif
    std::int32_t pleasehidelib = 0;  // tick at which the library panel may start to go down
    float librarystart = 0, libraryrise = 0;  // its resting height and how far it has risen
    bool librarystartknown = false;
    // Per frame in player mode: is the pointer over the 3D view (right of the split)?
    void pointeroversplit();

    // --- Property toolbox and object panel (mainscene/vantormain_toolbox.cpp) ---
    // Fields of the toolbox's tabs: position x,y,z, angles, scale, size (0..11); mass, static and dynamic
    // friction, bounciness (0..3); the display name (0); the five player rights toggles.
    std::vector<eng::Ref<eng::Object>> tooloboxtransformsif, tooloboxphysicsif, tooloboxlabelsif, tooloboxplayermodetg;
    eng::Ref<eng::Object> scalerow, sizerow, massrow, frictionrow;  // rows shown with the device's rights
    eng::Ref<eng::Object> selectm, selectcm, selectmm;             // length unit toggles
    eng::Ref<eng::Object> temperatureknob, wetknob, lightknob;
    bool dontgetfromotb = false;  // set while the toolbox is filled: its handlers do nothing then
    // Object panel: name, clone button, program section.
    eng::Ref<eng::Object> panelobjectname, clonebutton, progpanel, progdropdownobj, progeditbutton;
    eng::Ref<eng::Object> progloadbutton, progsavebutton, progrunning, prognotrunning, render2ddiag;
    void refreshpanelobject(const std::vector<eng::Ref<eng::Object>>& list);
    void refreshobjecttoolbox(eng::Object& o);
    void setobjecttab(std::int32_t i);
    void settransformtab() { setobjecttab(0); }
    void setphysicstab() { setobjecttab(1); }
    void setlabeltab() { setobjecttab(2); }
    void setiotab() { setobjecttab(3); }
    void setplayermodetab() { setobjecttab(4); }
    void onm();
    void oncm();
    void onmm();
    void refreshunitselector();
    void ontransformchange();
    void onsizechange();
    void onphysicschange();
    void onlabelchange();
    void onplayermodechange();
    void ontemperaturechange(float v);
    void onwetchange(float v);
    void onlightchange(float v);
    void editprog();
    void progmodechange();
    void scratch();
    void python();
    void exitscratchbutton() { pleaseexitscratch = true; }
    // Scene units shown in the chosen length unit and back (0.1 m a unit); other units give 0.
    static double todist(double v);
    static double fromdist(double v);
    static double tomass(double v) { return v / 1000.0; }
    static double frommass(double v) { return v * 1000.0; }
    // A field's number: blanks, sign, point and exponent; anything else, or a value that is not finite,
    // is none.
    static std::optional<double> fieldnumber(const std::string& text);
    // Whether o or a descendant carries a component of that registered kind ("diagram").
    static bool hascomponentnamed(eng::Object& o, const char* kind);
    // The world size of a renderer's bounds measured unrotated (0 without a renderer).
    static eng::vec3 measuresize(eng::Object& o);

    // --- Program editors (mainscene/vantormain_editors.cpp) ---
    // The block editor and the Python editor (iseditor instances), their canvases and toolbars, the
    // wait sign of the block editor, the Python console's text and the label that shows it.
    eng::Ref<eng::Component> zeravuraeditor, pythoneditor;
    eng::Ref<eng::Object> scratchcanvas, scratchtoolbox, scratchwait, pythoncanvas, pythontoolbox, pconsolelabel;
    eng::Ref<eng::Object> pythoncodeeditor;  // the object holding the Python editor's code control
    eng::Ref<eng::Object> pythonsendbutton;  // sends the Python editor's text to the real robot
    std::string pconsole;
    eng::Ref<eng::Object> OSK;
    void virtualkeyboard();
    void editorcanvas(const eng::Ref<eng::Object>& canvas, const eng::Ref<eng::Object>& toolbar);
    // An editor's canvas holds its frame as first child (a bare frame is its own); the frame fills the
    // program camera's side in player mode, else takes its place over the screen.
    static eng::Object* editorframe(const eng::Ref<eng::Object>& canvas);
    static void editorpanellayout(eng::Object& panel, bool throughcamera);
    // Through the program camera: the block editor's canvas at the program area's scale and its frame
    // under the player's toolbar and the split slider (every frame in player mode: the split moves).
    void fitprogramarea();

    // --- Status overlay (mainscene/vantormain_overlay.cpp) ---
    // A client's view of its session: per slot the device, the member's name, the member's slot (below 0:
    // unused) and state (0 not connected; 1, 3, 4 connected).
    std::vector<eng::Ref<eng::Object>> remoteclientms;
    std::vector<std::string> remoteclientmsdisplayname;
    std::vector<std::int32_t> remotemsclientsclient, remotemsclientstatus;
    struct overlayitem {
        float x = 0, y = 0, w = 0, h = 0;  // pixels from the top left
        std::string text;
        std::int32_t style = 0;  // 0 the frame-time line, 1 a connected member, 2 a slot not connected
    };
    // What the overlay pass draws this frame for a screen of that size.
    std::vector<overlayitem> overlayitems(std::int32_t screenw, std::int32_t screenh) const;

    // The name with its trailing decimal number increased ("Robot" -> "Robot2", "Cube9" -> "Cube10").
    static std::string nextindice(const std::string& name);

    // Colour of a material (the Standard shader's modes follow the alpha); a near-equal colour or a
    // material without "_Mode" is left untouched.
    static void applymatcol(eng::Material& mat, float r, float g, float b, float a);
    static bool isdiff(const eng::vec3& a, const eng::vec3& b);
    static bool isdiff(const eng::quat& a, const eng::quat& b);

    // --- Block program export and import, send to a real robot (mainscene/vantormain_export.cpp) ---
    // The export button's handler ("export" is a C++ keyword).
    void exportscratchprog();
    void importscratchprog();
    void doexport(const std::string& path, bool exist, bool del, bool ro, std::int32_t id);
    void doimport(const std::string& path, bool exist, bool del, bool ro, std::int32_t id);
    void cancelexport();
    void cancelimport();
    void cancelsendtoreal();
    void cancelsendtoreal2();
    void cancelsendtorealpython();
    void dosendtoreal(const std::string& path, bool exist, bool del, bool ro, std::int32_t id);
    void dosendtoreal2(const std::string& path, bool exist, bool del, bool ro, std::int32_t id);
    void dosendtorealpython(const std::string& path, bool exist, bool del, bool ro, std::int32_t id);
    void share();
    void sendtoreal();
    void sendtorealpython();
    // The block editor's input lock, up while an export, import or send dialog is open.
    static void lockblockeditor(bool on);
    static bool blockeditorlocked();
    // The send countdown's loader step, and whether both loaders ended.
    void startsendloaders();
    static bool sendloadersdone();
    // Whether the device's program can be sent to a real robot (EV3, mBot, Arduino, micro:bit robot, car).
    static bool hasrealrobot(eng::Object& o);
    // The Python editor's text (the editor connects it); unset: the device's Python program.
    static inline std::function<std::string()> pythoneditortext;
    static std::vector<eng::Drive> getMicrobitDrives();
    static std::string getVolumeLabel(const eng::Drive& d);

    const eng::reflect::Type* reflectType() const override;

private:
    void opensenddialog(bool pythonroad);
    void sendgenerate(const std::string& path, bool pythonroad);
    static std::string pythoneditorsource(eng::Object& o);
    // The per-frame steps in the order the frame runs them.
    void step_loadanother();
    void step_reset();
    void step_deleteselected();
    void step_newscene();
    void step_objectpanel();
    std::int32_t tick() const;
    bool banner() const { return msg >= 0; }
    std::int32_t& repaircount(eng::Object* o);
    void setphysics(bool on);
    static void say(const std::string& line);
    void setvisible(const eng::Ref<eng::Object>& o, bool on);
    void setlabel(const eng::Ref<eng::Object>& o, const std::string& text);
    void openmessagebox(const std::string& title, const std::string& text, std::vector<std::string> buttons,
                        std::vector<std::function<void(const std::vector<std::string>&)>> actions,
                        const std::string& fieldlabel = "");
    void sessionjoin();
    void framestep(int n);

public:
    // --- Multi-user session loop (mainscene/vantormain_session.cpp) ---
    // The session part of the physics pass: transport events, client step and heartbeat, the pupil-status
    // and join answers, one master step.
    void sessionpass();
    void masterstep();
    void masterstatusanswer();
    void masterdataframe();
    void clientstep();
    void clientheartbeat();
    void clientkeyframe();
    void clientreplay();
    void clientmapsystems();
    void pupilstatusanswer();
    void joinanswer();
    void refusejoin(const std::string& reason);
    void newremote();
    // The relay's address for a typed server text: empty or "127.0.0.1" is the local service's relay.
    static std::string relayaddress(const std::string& typed);
    std::uint32_t remotesessionid = 0;
    std::string createanswer;            // the "0*" answer, consumed in state 1, read in state 5
    std::int32_t curslot32 = -1;         // client index whose solution is being fetched
    bool solutioninflight = false;
    std::int32_t remoteoffsettick = 0;
    std::string remoteclientserver;
    std::int32_t remoteclientslotnum = 0, remoteclientwssessionnum = 0;
    std::int32_t remoteclientfirsttimesttamp = 0;
    bool remoteclientfirstknown = false;
    std::int32_t lasttimekeyframe = 0;   // the client's last key frame, resent every 1000 ms
    std::string sessioncode;             // the master's code, once the session is open
    eng::Ref<eng::Object> webiconclient, playeronlyloadbutton, multiusercodeinputtext;
    ~vantormain() override;

public:

    // --- Multi-language names (defined in localisation/) ---
    static std::string tolanguagespecific(const std::string& s);
    static std::string tolanguagespecific2(const std::string& s);
};
