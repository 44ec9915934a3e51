#pragma once
// Device-definition built-ins (adb_*) and the shared text dictionary gvarp. adb_custreadvar and
// adb_custwritevar reach only static fields marked exposed in the reflection registry.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "python/value.h"

namespace Quenlet {

class Machine;

struct AdbFunction {
    // Shared by every program of the application run; never cleared.
    static inline std::map<std::string, std::string> gvarp;
    // Declarations of the device being defined, in call order (the device editor reads them).
    static inline std::vector<std::string> catlist;
    static inline std::vector<std::uint32_t> catcol;
    static inline std::vector<std::int32_t> blklist, blktype;
    static inline std::vector<std::uint32_t> blkbkcol, blktxcol;
    static inline std::vector<std::string> itemlist;
    static inline std::vector<std::int32_t> itemblk;
    static void clearLists();
    static double normalizedangle(double a);
    // Colour text (hex, optional 0x) of a value; a number is read through its decimal text.
    static std::uint32_t colour(const Value& v);
};

void bindAdbFunctions(Machine& m);
Value machineValue(Machine& m);  // __machine__: an inert host object with no members

}  // namespace Quenlet
