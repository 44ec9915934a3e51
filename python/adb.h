#pragma once
// Device-definition built-ins (adb_*), the shared text dictionary gvarp, and the allow-list of host
// static fields that adb_custreadvar / adb_custwritevar may reach.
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

// A public static field a program may read and write by type and field name. Only fields registered
// here are reachable: nothing else of the host is.
struct ExposedField {
    enum class Type { Bool, Text, Single, Other };
    Type type = Type::Other;
    std::function<Value()> get;
    std::function<void(const Value&)> set;  // given the converted value
};
void exposeStaticField(const std::string& typeFullName, const std::string& field, ExposedField f);
const ExposedField* findStaticField(const std::string& typeFullName, const std::string& field);

void bindAdbFunctions(Machine& m);
Value machineValue(Machine& m);  // __machine__: an inert host object with no members

}  // namespace Quenlet
