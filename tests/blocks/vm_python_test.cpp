// Block-interface blocks run by the device's own Python runner in step mode.
#include <gtest/gtest.h>

#include "blocks/devicelink.h"
#include "blocktestutil.h"
#include "python/ipython.h"

using namespace blocktest;

namespace {

// One Python program serves both block kinds: mode 2 computes a value block's result, mode 1 runs
// a block of the stack, and the variables they share carry arguments and answers.
TEST(BlockInterfacePython, RegularAndValueBlocksRunTheInterfaceProgram) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    auto* py = vm->object().add<ipython>();
    (void)py;
    std::unique_ptr<blockrunner> runner = devicelink::runnerof(vm->object());
    ASSERT_TRUE(runner);
    blockhost* h = sc.host(vm);
    // The host gets a bare pointer; the local unique_ptr keeps ownership, so it has to live
    // through the step.
    h->pyrunner = runner.get();
    h->programs = {
        "m = adb.readvar(\"mode\")\n"
        "if m == 1:\n"
        "    adb.writevar(\"seen\", adb.readvar(\"arg2\"))\n"
        "    adb.writevar(\"gotonext\", 1)\n"
        "if m == 2:\n"
        "    adb.writevar(\"result\", adb.readvar(\"arg2\") * 2)\n"};
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t blk = p.add(0x20000001);
    vm->myiS._iSis[std::size_t(blk)].name = "Noter {V}";
    vm->myiS._iSis[std::size_t(blk)].values = {"", ""};
    vm->myiS._iSis[std::size_t(blk)].valuesblock = {-1, -1};
    std::int32_t val = p.add(0x20000002, {});
    // This reference points into the block list, so it must not be used once a later add can grow
    // that list.
    _iSi& vb = vm->myiS._iSis[std::size_t(val)];
    vb.name = "Double de {V}";
    vb.type = zeravura::bt::value;
    vb.values = {"", "21"};
    vb.valuesblock = {-1, -1};
    p.plug(blk, 1, val);
    std::int32_t pr = p.add(blockid::print, {{1, "fini"}});
    p.stack({st, blk, pr});
    vm->run();
    sc.step();
    // Slot 1 arrives as arg2: the plugged block doubles 21, and the outer one stores that 42.
    EXPECT_EQ(blockgvarp()["seen"], "42");
    // Reached only because mode 1 set gotonext to 1.
    EXPECT_EQ(sc.console, "fini\n");
}

}  // namespace
