#pragma once
// The administration scenes: 5 "setup" (home), 6 "pupils", 7 "groups", 8 "shop".
namespace eng {
class World;
}

void buildSetupHomeScene(eng::World& w);
void buildPupilsScene(eng::World& w);
void buildGroupsScene(eng::World& w);
void buildShopScene(eng::World& w);
void registerAdminScenes(eng::World& w);
