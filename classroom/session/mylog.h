#pragma once
// mylog: the session's debug log panel (started with --debug-log). On start its text object becomes the
// one every add() writes to; the session's peers send their phase writes there.
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace eng {
class Object;
}

class mylog : public eng::Component {
public:
    static inline bool enabled = false;  // --debug-log: the main scene shows the panel
    static constexpr std::size_t kMaxChars = 16000;  // older lines go: a long session must not grow it for ever

    eng::Ref<eng::Object> mytext;  // the object whose Text shows the log
    static inline eng::Ref<eng::Object> gmytext;

    void start() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    // Appends a line when the panel exists.
    static void add(const std::string& t);
    static std::string text();
};
