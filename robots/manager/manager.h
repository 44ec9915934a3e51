#pragma once
// manager: the challenge manager's switches other scenes set.
class manager {
public:
    static inline bool hidechronometers = false;  // every chronometer hidden; a run start clears it
};
