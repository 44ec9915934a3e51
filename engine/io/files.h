#pragma once
// The three folders the system reads and writes, and whole-file access.
//  - persistent data: $VANTOR_DATA_DIR, else --data-dir, else $XDG_DATA_HOME/vantor (~/.local/share/vantor);
//  - temporary: the system's temporary folder + "/vantor";
//  - shipped data: the project's data/ folder (found beside the executable or in the source tree).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/values.h"

namespace eng::files {

const std::string& persistentDataPath();
void setPersistentDataPath(std::string path);  // the command-line option
const std::string& temporaryPath();
const std::string& shippedDataPath();
void setShippedDataPath(std::string path);

std::optional<Bytes> readBytes(const std::string& path);
std::optional<std::string> readText(const std::string& path);  // UTF-8; a UTF-8 BOM is dropped
// UTF-16 files (with a BOM) are read too, as text lines converted to UTF-8.
std::optional<std::vector<std::string>> readLines(const std::string& path);
// Writes through a temporary file and a rename, so a crash never leaves half a file.
bool writeBytes(const std::string& path, const Bytes& data);
bool writeText(const std::string& path, std::string_view text);
bool exists(const std::string& path);
bool remove(const std::string& path);
bool makeDirs(const std::string& path);
// Splits text into lines at CR LF, LF or CR; a final line break gives no empty last line.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace eng::files
