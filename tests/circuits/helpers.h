/*
 * Reads netlist text into a circuit for tests; a read error fails the test but still returns.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "circuits/netlist/netlist.h"

namespace circuits_test {

inline Voltaris::Netlist load(const std::string& text) {
    Voltaris::Netlist n;
    std::string error;
    EXPECT_TRUE(Voltaris::readNetlist(text, n, error)) << error << "\n" << text;
    return n;
}

}  // namespace circuits_test
