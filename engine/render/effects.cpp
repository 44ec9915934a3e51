#include "engine/render/register.h"
namespace eng {
void registerEffectTypes() {}
}
