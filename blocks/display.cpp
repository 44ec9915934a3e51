#include "blocks/display.h"

#include "blocks/interpretor.h"

_iS display::duplicate(const _iS& I) {
    // Records are values here, so copying the record copies every list; written out so the rule that a
    // copy shares nothing stays visible if a list ever becomes a shared handle.
    _iS r = I;
    r._iVis = std::vector<_iVi>(I._iVis.begin(), I._iVis.end());
    r._iSis.clear();
    r._iSis.reserve(I._iSis.size());
    for (const _iSi& b : I._iSis) {
        _iSi c = b;
        c.values = clonelist(b.values);
        c.valuesblock = clonelist(b.valuesblock);
        c.pcvalues = clonelist(b.pcvalues);
        c.isnum = clonelist(b.isnum);
        c.pccvalues = clonelist(b.pccvalues);
        c.varindex = clonelist(b.varindex);
        r._iSis.push_back(std::move(c));
    }
    return r;
}

void display::propagetepreview(_iS& iS, std::int32_t pos) {
    // Iterative, with a visited mark: a damaged program with a cycle of links must not recurse forever.
    std::vector<std::int32_t> todo{pos};
    std::vector<char> seen(iS._iSis.size(), 0);
    while (!todo.empty()) {
        std::int32_t p = todo.back();
        todo.pop_back();
        if (p < 0 || std::size_t(p) >= iS._iSis.size() || seen[std::size_t(p)]) continue;
        seen[std::size_t(p)] = 1;
        _iSi& b = iS._iSis[std::size_t(p)];
        b.preview = 1;
        // Pushed in reverse so the marking order stays after, after2, after3, then the plugged blocks.
        for (auto it = b.valuesblock.rbegin(); it != b.valuesblock.rend(); ++it)
            if (*it != -1) todo.push_back(*it);
        for (std::int32_t l : {b.after3, b.after2, b.after})
            if (l != -1) todo.push_back(l);
    }
}

void display::propagetepreview(std::int32_t pos) {
    if (zeravura::INTER) propagetepreview(zeravura::INTER->myiS, pos);
}
