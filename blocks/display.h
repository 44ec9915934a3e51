#pragma once
// display: the block view's statics that the rest of the system uses without the view: the repaint
// counter and the deep copies of programs (a cloned device, the view's saved copy around a drag preview).
#include <cstdint>
#include <string>
#include <vector>

#include "blocks/zeravura.h"

class display {
public:
    // Repaint requests: any change to what the block editor shows adds 1 or more.
    static inline std::int32_t pleaseinvalidate = 0;

    static std::vector<std::int32_t> clonelist(const std::vector<std::int32_t>& l) { return l; }
    static std::vector<double> clonelist(const std::vector<double>& l) { return l; }
    static std::vector<std::string> clonelist(const std::vector<std::string>& l) { return l; }
    // A program that shares no list with I.
    static _iS duplicate(const _iS& I);
    // Marks block pos of iS, its chain, its branches and its plugged blocks as preview.
    static void propagetepreview(_iS& iS, std::int32_t pos);
    // The same on the program of the VM open in the editor (zeravura::INTER).
    static void propagetepreview(std::int32_t pos);
};
