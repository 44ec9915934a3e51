#pragma once
// The custom objects of the example scenes: their gateways, vehicles and sensors, registered under their
// stored names. A gateway's published variables are exposed statics of its class (full type name = the
// class name), so programs reach them by name and reach nothing else.
namespace customobjects {
void registertypes();
}
