// Compiled into each program that builds devices: the part library then knows the ready robots' types.
#include "components/partlibrary.h"
#include "robots/robots.h"

namespace {
const bool added = (partlibrary::addregistrar(&robots::registertypes), true);
}
