#pragma once
// Services of the desktop: the clipboard, opening an address, the mounted drives.
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Clipboard text: SDL's when a window is open, else kept in the process (headless runs and tests).
class Clipboard {
public:
    static void setText(std::string_view utf8);
    static std::string text();
};

// Percent-encodes, as UTF-8, what cannot stand in an address (blanks, controls, non-ASCII and
// " < > \ ^ ` { | } %-not-followed-by-two-hex-digits); reserved characters stay, so links keep their fields.
std::string encodeUrl(std::string_view address);

// Opens an http, https or mailto address with the desktop's opener (xdg-open, or the program named by
// VANTOR_URL_OPENER), run directly with the encoded address as its one argument, never through a shell.
// False (and a log line) for any other scheme or when the opener cannot start.
bool openUrl(std::string_view address);

struct Drive {
    std::string path;   // mount point
    std::string label;  // volume label, empty when none
    bool removable = false;
    std::string fileSystem;  // "FAT" for vfat and msdos, else the kernel's name
};
// Where the drives are read from (tests point them at a made-up machine).
struct DriveSources {
    std::string mounts = "/proc/mounts";
    std::string labels = "/dev/disk/by-label";  // links named by label (blanks as \x20) to device nodes
    std::string devices = "/dev";               // what a mount's "/dev/..." device names
    std::string sysBlock = "/sys/block";        // <disk>/removable holds 1 for a removable disk
};
// Mounted drives of the machine (real file systems only), from /proc/mounts and /dev/disk/by-label.
std::vector<Drive> mountedDrives(const DriveSources& from = {});
// A board's drives: those whose label starts with "MICROBIT"; with none, the first removable FAT drive.
std::vector<Drive> microbitDrives(const std::vector<Drive>& drives);

}  // namespace eng
