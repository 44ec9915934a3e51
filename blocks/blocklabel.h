#pragma once
// A block's label text, shared by the blocks that carry the same one: the labels of the blocks that name
// devices hold every device's name, and each program's copies of them made a scene's load and memory grow
// with the square of its devices. A label is never changed in place; giving it a new text replaces it.
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

class blocklabel {
public:
    blocklabel() = default;
    explicit blocklabel(std::string s) { assign(std::move(s)); }

    blocklabel& operator=(std::string s) {
        assign(std::move(s));
        return *this;
    }
    blocklabel& operator=(const char* s) { return *this = std::string(s); }
    blocklabel& operator=(std::string_view s) { return *this = std::string(s); }

    const std::string& str() const { return t_ ? *t_ : empty_(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    // The text's storage: the same for labels that share it, and kept alive by the pointer.
    const std::shared_ptr<const std::string>& shared() const { return t_; }

    bool empty() const { return str().empty(); }
    std::size_t size() const { return str().size(); }
    std::size_t length() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }
    const char* data() const { return str().data(); }
    char operator[](std::size_t i) const { return str()[i]; }
    std::string::const_iterator begin() const { return str().begin(); }
    std::string::const_iterator end() const { return str().end(); }
    template <class... A>
    std::size_t find(A&&... a) const {
        return str().find(std::forward<A>(a)...);
    }
    template <class... A>
    std::size_t rfind(A&&... a) const {
        return str().rfind(std::forward<A>(a)...);
    }
    template <class... A>
    std::size_t find_first_of(A&&... a) const {
        return str().find_first_of(std::forward<A>(a)...);
    }
    std::string substr(std::size_t pos = 0, std::size_t n = std::string::npos) const { return str().substr(pos, n); }
    template <class... A>
    int compare(A&&... a) const {
        return str().compare(std::forward<A>(a)...);
    }
    bool starts_with(std::string_view s) const { return std::string_view(str()).starts_with(s); }
    bool ends_with(std::string_view s) const { return std::string_view(str()).ends_with(s); }
    void clear() { t_.reset(); }

    friend bool operator==(const blocklabel& a, const blocklabel& b) { return a.t_ == b.t_ || a.str() == b.str(); }
    friend bool operator==(const blocklabel& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const blocklabel& a, const char* b) { return a.str() == b; }
    friend bool operator==(const blocklabel& a, std::string_view b) { return a.str() == b; }
    friend bool operator<(const blocklabel& a, const blocklabel& b) { return a.str() < b.str(); }
    friend std::string operator+(const blocklabel& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const blocklabel& b) { return a + b.str(); }
    friend std::string operator+(const blocklabel& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const char* a, const blocklabel& b) { return a + b.str(); }
    friend std::ostream& operator<<(std::ostream& o, const blocklabel& l) { return o << l.str(); }

private:
    void assign(std::string s) {
        if (s.empty())
            t_.reset();
        else
            t_ = std::make_shared<const std::string>(std::move(s));
    }
    static const std::string& empty_() {
        static const std::string e;
        return e;
    }
    std::shared_ptr<const std::string> t_;
};
