#pragma once
// Host objects and types reached through the engine's reflection registry. Programs arrive in shared scenes
// and pupils' solutions, so they see only what is marked exposed to programs: exposed members and methods
// of classes and components, exposed static members, and the plain fields of value types (vectors,
// colours). Types with nothing exposed are invisible, non-exposed members do not exist for a program.
#include <any>
#include <string>
#include <vector>

#include "engine/core/reflect.h"
#include "python/objects.h"

namespace Quenlet {

Value fromAny(const std::any& v, const eng::reflect::Type* t);
// Converts a value to a registered type; an empty any when it does not convert.
std::any toAny(const Value& v, const eng::reflect::Type& t);

bool hostVisible(const eng::reflect::Type& t);
Value hostTypeValue(const eng::reflect::Type& t);
Value hostComponent(eng::Component* c);
// A module binding the visible types of a namespace under their short names; None when there is none.
Value importHostNamespace(const std::string& ns);

// Attribute read, write and method call on host values; false when the value is no host value.
bool hostGet(const Value& o, const std::string& name, Value& out);
bool hostSet(const Value& o, const std::string& name, const Value& v);
bool hostCall(const Value& o, const std::string& name, Args& args, Value& out);
// The names dir() lists for a host value or type (exposed members and methods, sorted); false when the
// value is no host value.
bool hostNames(const Value& o, std::vector<std::string>& out);
// Calling a host type: a new value of it, its fields set from the positional arguments in order.
Value hostConstruct(const Value& type, Args& args);

// An exposed static field by the type's full name and the exact field name (adb_custreadvar/writevar).
const eng::reflect::Member* exposedStaticField(const std::string& typeFullName, const std::string& field);
// Writes a program's value into such a field: a bool from a bool value or the texts "1" and "true" in
// any case, a text after its language tags are resolved, a float from the value's text ("." separator, 0
// when it does not read); other kinds are left as they are. Every road that writes these fields (Python
// and blocks) goes through here, so they agree.
void writeexposedstatic(const eng::reflect::Member& f, const Value& v);

}  // namespace Quenlet
