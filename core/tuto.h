#pragma once
// tuto: the tutorial's state (0 none, 1 shown, 2 close requested), which the block editor reads.
#include <cstdint>

class tuto {
public:
    static inline std::int32_t tutostat = 0;
};
