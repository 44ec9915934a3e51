/*
 * Checks how eng::Hook runs its handlers: in the order added, passing reference arguments along,
 * with the last result returned, or none from an empty hook.
 */
#include <gtest/gtest.h>

#include "engine/core/hook.h"

using eng::Hook;

TEST(HookTest, ByReferenceArgumentsPassFromOneHandlerToTheNext) {
    Hook<void(std::string&, std::string&)> h;
    h.add([](std::string& a, std::string&) { a += "1"; });
    h.add([](std::string& a, std::string& b) { b = a + "2"; });
    std::string a, b;
    h.invoke(a, b);
    EXPECT_EQ(a, "1");
    EXPECT_EQ(b, "12");
}

TEST(HookTest, ResultIsTheLastHandlersAndDefaultWhenEmpty) {
    Hook<int(bool)> h;
    EXPECT_FALSE(h.invoke(true).has_value());
    EXPECT_EQ(h.invokeOr(0, true), 0);
    auto first = h.add([](bool) { return 1; });
    h.add([](bool f) { return f ? 2 : 3; });
    EXPECT_EQ(h.invokeOr(0, true), 2);
    EXPECT_TRUE(h.remove(first));
    EXPECT_EQ(h.size(), 1u);
    EXPECT_EQ(h.invokeOr(0, false), 3);
    EXPECT_FALSE(h.remove(first));
}

TEST(HookTest, HandlersAddedOrRemovedDuringInvokeTakeEffectSafely) {
    Hook<void()> h;
    int calls = 0;
    eng::HookId second = 0;
    h.add([&] {
        ++calls;
        h.remove(second);                  // not run in this invocation
        h.add([&] { calls += 100; });      // runs from the next invocation
    });
    // The first handler captures second by reference, as the id exists only from here. The first
    // invoke adds 1, this handler being removed before its turn; the next adds 1 + 100, giving
    // 102, as the handler added meanwhile waits again.
    second = h.add([&] { calls += 10; });
    h.invoke();
    EXPECT_EQ(calls, 1);
    h.invoke();
    EXPECT_EQ(calls, 102);
}
