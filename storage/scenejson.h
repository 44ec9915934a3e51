#pragma once
// JSON views of the stored-format records, as the vantor-scene harness prints them (--json).
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "storage/landscodec.h"
#include "storage/scenecodec.h"

namespace scenecodec {

// A reader's code as a sentence ("" for 0). format: "scene", "program", "solution" or "stream".
std::string codetext(const std::string& format, std::int32_t code);

// Every key of the record with defaults filled; fields a version lacks are null (camera below 8,
// frictions below 13, cables below 15).
nlohmann::json tojson(const scenerecord& s);
nlohmann::json tojson(const programrecord& p);
// Entries are shown with their program decoded (null when empty or unreadable).
nlohmann::json tojson(const solutionrecord& s);
nlohmann::json tojson(const cablerecord& c);

// The records of an object stream (counts of entries and component records per object).
nlohmann::json tojson(const landscodec::streamrecord& s);
// One stream value: plain values as JSON values, structured ones as {"kind", "members"} or arrays.
nlohmann::json tojson(const landscodec::value& v);

// Floats as the shortest decimal that reads back as the same float32.
nlohmann::json floatjson(float f);

}  // namespace scenecodec
