/*
 * Brings the device part classes into the reflection registry through a single call. registertypes
 * runs the static registertypes of one class after another, the stub's first, and a flag local to
 * the function turns later calls into an immediate return. A new part class needs its header and
 * its own call in this list.
 */
#include "components/components.h"

#include "components/scratchinterface.h"
#include "components/substub.h"
#include "components/ioport.h"
#include "components/subbasicwheel.h"
#include "components/sub5x5matrix.h"
#include "components/sublight.h"
#include "components/sounds.h"
#include "components/concavehelper.h"
#include "components/subbasicbody.h"
#include "components/subbasicvehicle.h"
#include "components/subbasicsphere.h"
#include "components/subcustom.h"
#include "components/subgeometrycustom.h"
#include "components/subledonecolor.h"
#include "components/subledrgb.h"

#if __has_include("components/connection.h")
#include "components/connection.h"
#include "components/subbasicrotation.h"
#include "components/subbasictranslationex.h"
#include "components/conveyor.h"
#include "components/ghost.h"
#include "components/subbasicdoublefix.h"
#include "components/subbasicrotationex.h"
#endif

namespace components {

void registertypes() {
    // One flag for the whole process, not one per world: a second world finds the types already
    // registered.
    static bool done = false;
    if (done) return;
    // Set before the calls below, so a registration that came back into this function would return
    // instead of recursing.
    done = true;
    substub::registertypes();
    scratchinterface::registertypes();
    connection::registertypes();
    subbasicrotation::registertypes();
    subbasictranslationex::registertypes();
    conveyor::registertypes();
    ghost::registertypes();
    subbasicdoublefix::registertypes();
    subbasicdoublefix2::registertypes();
    subbasicrotationex::registertypes();
    subledonecolor::registertypes();
    subledrgb::registertypes();
    ioport::registertypes();
    subbasicwheel::registertypes();
    sub5x5matrix::registertypes();
    sublight::registertypes();
    sounds::registertypes();
    concavehelper::registertypes();
    subbasicbody::registertypes();
    subbasicvehicle::registertypes();
    subbasicsphere::registertypes();
    subcustom::registertypes();
    subgeometrycustom::registertypes();
}

}  // namespace components
