// vantormain: the editing side's operations that the main loop calls. Here each does only what the loop
// relies on (the mode flags, the selection list, the change mark and its undo snapshot, the library
// placement); the editors, menus, toolbox and player views complete them.
#include "core/misystems.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "localisation/language.h"


void vantormain::refreshpanelobject() {}
void vantormain::refreshobjecttoolbox() {}
void vantormain::showextra() {}
void vantormain::hideextra() {}
void vantormain::exitscratch() { inscratchedit = false; }
void vantormain::exitpython() { inpythonedit = false; }
void vantormain::openscratch() {}
void vantormain::openpython() {}
std::optional<eng::Bytes> vantormain::getpreview() { return std::nullopt; }
