// Reflection of the device model: the object stream and the inspector read these members by name, so the
// names are part of the stored format.
#include "core/contactmanager.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "engine/core/reflect.h"

namespace r = eng::reflect;

// Registers the seven device types in one go, whichever is asked for first. The strings are the
// stored keys and must stay as spelled, odd ones such as "diplayname" and "isruning" included:
// renaming a C++ member is harmless as long as its string stays, while changing the string breaks
// the match with data already stored. A member without an entry here is not reachable by name.
void msystem::registertypes() {
    static bool done = false;
    if (done) return;
    // Set before the definitions, so a nested call made while they run returns at once instead of
    // defining the types again.
    done = true;
    r::define<msystem>("msystem", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("defaulthigh", &msystem::defaulthigh)
        .field("ipos", &msystem::ipos)
        .field("irot", &msystem::irot)
        .field("iscale", &msystem::iscale)
        .field("imass", &msystem::imass)
        .field("isfriction", &msystem::isfriction)
        .field("idfriction", &msystem::idfriction)
        .field("ibouncing", &msystem::ibouncing)
        .field("internalname", &msystem::internalname)
        .field("displayname", &msystem::displayname).exposed()
        .field("ios", &msystem::ios)
        .field("ioscanvas", &msystem::ioscanvas)
        .field("monitoredios", &msystem::monitoredios)
        .field("miny", &msystem::miny)
        .field("remotenum", &msystem::remotenum)
        .field("msgdatas", &msystem::msgdatas)
        .field("msgfrom", &msystem::msgfrom)
        .field("cansetmove", &msystem::cansetmove)
        .field("cansetrotate", &msystem::cansetrotate)
        .field("cansetscale", &msystem::cansetscale)
        .field("cansetmass", &msystem::cansetmass)
        .field("cansetfixed", &msystem::cansetfixed)
        .field("cansetphysmat", &msystem::cansetphysmat)
        .field("resetneedreload", &msystem::resetneedreload)
        .field("playercanselect", &msystem::playercanselect)
        .field("playercanmove", &msystem::playercanmove)
        .field("playercanusescratch", &msystem::playercanusescratch)
        .field("playercanusepython", &msystem::playercanusepython)
        .field("playercanattachcamera", &msystem::playercanattachcamera)
        .field("playercanberemote", &msystem::playercanberemote)
        .field("saveo", &msystem::saveo)
        .field("EPSILONMASS", &msystem::EPSILONMASS)
        .field("pleaseclone", &msystem::pleaseclone)
        .field("pleaserun", &msystem::pleaserun)
        .field("G_G", &msystem::G_G)
        .field("miniconsole", &msystem::miniconsole)
        .field("miniconsolevisible", &msystem::miniconsolevisible)
        .field("isruning", &msystem::isruning).exposed();

    // "_visibility" and "visibility" are two separate names. The first is a field and reaches the
    // member directly, while the second is a property and goes through visibility() and
    // setvisibility(), so a write by that name also runs whatever the setter does.
    r::define<msubsystem>("msubsystem", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("internalname", &msubsystem::internalname)
        .field("diplayname", &msubsystem::diplayname)
        .field("ipos", &msubsystem::ipos)
        .field("irot", &msubsystem::irot)
        .field("iscale", &msubsystem::iscale)
        .field("hiddenfromlibrary", &msubsystem::hiddenfromlibrary)
        .field("ios", &msubsystem::ios)
        .field("treeitemcolor", &msubsystem::treeitemcolor)
        .field("treeitemtextcolor", &msubsystem::treeitemtextcolor)
        .field("_visibility", &msubsystem::_visibility)
        .field("savealpha", &msubsystem::savealpha)
        .property("visibility", &msubsystem::visibility, &msubsystem::setvisibility);

    // All three identifying members are plain fields, so reading or writing them by name runs no
    // code of midevice.
    r::define<midevice>("midevice", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("devicename", &midevice::devicename)
        .field("catname", &midevice::catname)
        .field("deviceid", &midevice::deviceid);
    r::define<misubdevice>("misubdevice", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("subdevicename", &misubdevice::subdevicename).exposed();
    // Registered without fields: the type can be found by name, but its entry offers no members of
    // its own to store or show.
    r::define<devicecache>("devicecache", r::Kind::Component).base<eng::Component>().component();
    // The pair counts in contacts_ are not registered, so the two lists can be restored by name
    // but the counts behind them cannot. They build up again from trigger events.
    r::define<contactmanager>("contactmanager", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("entered", &contactmanager::entered)
        .field("incontact", &contactmanager::incontact)
        .field("collider", &contactmanager::collider)
        .field("root", &contactmanager::root);
    // The flag is the type's whole state, and it is registered as the same integer that
    // collisionwith sets to 0 or 1.
    r::define<collisiondetection>("collisiondetection", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("collision", &collisiondetection::collision);
    // A device's two program components (the block VM and the Python runner) are defined where those
    // kinds are known: partlibrary::registertypes, which every reader of stored devices goes through.
}

namespace {
// Shared body of the reflectType overrides below. T must be one of the types defined in
// registertypes, as nothing else is registered on this path.
template <class T>
const r::Type* typeof_() {
    // Registration comes before the lookup, so the first reflectType call works even if nobody
    // called registertypes at startup. Later calls return at the done check.
    msystem::registertypes();
    return r::Registry::global().of<T>();
}
}  // namespace

// Each component type names itself here. A class derived from one of these needs its own override
// and its own definition, or its objects report the base type.
const r::Type* msystem::reflectType() const { return typeof_<msystem>(); }
const r::Type* msubsystem::reflectType() const { return typeof_<msubsystem>(); }
const r::Type* midevice::reflectType() const { return typeof_<midevice>(); }
const r::Type* misubdevice::reflectType() const { return typeof_<misubdevice>(); }
const r::Type* devicecache::reflectType() const { return typeof_<devicecache>(); }
const r::Type* contactmanager::reflectType() const { return typeof_<contactmanager>(); }
const r::Type* collisiondetection::reflectType() const { return typeof_<collisiondetection>(); }
