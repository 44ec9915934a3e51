#pragma once
// C text of a program for Arduino-class boards: every value is a pvar whose member d holds its number;
// _d( makes a pvar of a number, _s( of a text, d_( gives the number of a value.
#include <string>
#include <vector>

#include "python/ast.h"

namespace Quenlet {

struct CExport {
    std::vector<std::string>* declaredvars = nullptr;  // names already declared with "pvar "
    bool valueContext = false;  // a call's result is wanted as a number (wrapped in d_( ))
    bool isstring = false;      // the expression just written was a text
};

void toc(const Expr& e, std::string& out, CExport& x);
void toc(const Stmt& s, std::string& ccode, CExport& x);
// Whole sketch: the template (holding "// $INSERT$" where functions go), then setup() with the program's
// statements and an empty loop().
std::string pythontoc(const Stmt* program, const std::string& templ, std::vector<std::string>& declaredvars);

}  // namespace Quenlet
