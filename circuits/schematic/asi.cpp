/*
 * Holds the part of a schematic engine that everything else in it stands on: the table of symbol
 * classes, the memory for object data blocks, the keyed text lines, property access by object
 * number, and the lookup from a scene object to its symbols. Blocks are cut from chunks which go
 * to a process-wide pool when an engine is destroyed, so a later engine can take them over. Text
 * values are found through an index that has to follow every change of a line's key. The static
 * lookups at the end walk the engines supplied by enginediagrams and answer through each engine's
 * association index.
 */
#include "circuits/schematic/asi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "circuits/schematic/asi_alim.h"
#include "circuits/schematic/asi_battery.h"
#include "circuits/schematic/asi_contact.h"
#include "circuits/schematic/asi_led.h"
#include "circuits/schematic/asi_light.h"
#include "circuits/schematic/asi_mot.h"
#include "circuits/schematic/asi_virtuallink.h"

namespace asics {

namespace {
// One instance per symbol class gives the library table a plain function pointer, and the
// unique_ptr to T converts to one to asiobj on return.
template <class T>
std::unique_ptr<asiobj> makeof() {
    return std::make_unique<T>();
}
// An inherited init___ names the class that declares it: asiobj's does nothing.
template <class T>
constexpr asilibentry entry(const char* txtname, const char* classtype) {
    return {txtname, classtype, &makeof<T>, !std::is_same_v<decltype(&T::init___), void (asiobj::*)()>};
}
// Ends with '=', so asitext::find answers it from the index, and the text after it is the number
// itself.
constexpr std::string_view headerkey = "//ASIHEADER:NOBJECTS=";
}  // namespace

// The order is the library's and is stored in no file, but the reader's first-match rule depends on it.
const std::array<asilibentry, 8> asi::libasiobjs = {{
    entry<asi_alim0v>("alim0v.aco", "asi_alim0v"),
    entry<asi_alim24v>("alim24v.aco", "asi_alim24v"),
    entry<asi_contact>("contact.aco", "asi_contact"),
    entry<asi_light>("light.aco", "asi_light"),
    entry<asi_virtuallink>("virtualco.aco", "asi_virtuallink"),
    entry<asi_battery>("battery.aco", "asi_battery"),
    entry<asi_mot>("mot.aco", "asi_mot"),
    entry<asi_led>("diode.aco", "asi_led"),
}};

// These hooks start empty, and calling an empty std::function throws, so code using enginediagrams
// or tickclock tests it first.
std::function<std::vector<asi*>()> asi::enginediagrams;
std::function<std::vector<asicable>()> asi::cables;
std::function<std::uint32_t()> asi::tickclock;

asi::asi() = default;

// Block chunks of engines gone, kept for the next engine (a file read again, a schematic reloaded):
// its blocks land in memory the process already has instead of pages the system must clear again.
// Bounded: at most 16 MB stay.
#if defined(__SANITIZE_ADDRESS__)
#define ASI_KEEPCHUNKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested rather than joined to defined() with &&, because a preprocessor that lacks
// __has_feature could not parse the joined line.
#define ASI_KEEPCHUNKS 0
#endif
#endif
#ifndef ASI_KEEPCHUNKS
#define ASI_KEEPCHUNKS 1
#endif

// Gives a chunk aligned to at least 64 bytes. If the huge mapping fails, it falls through to the
// ordinary allocation, and the chunk's huge flag then says false, because freechunk picks the
// matching release by that flag.
asi::chunk asi::newchunk(std::size_t size, bool huge) {
#if ASI_KEEPCHUNKS && defined(__linux__)
    if (huge) {
        // Twice the size mapped, the part before the first 2 MB boundary and after the chunk given back.
        void* m = mmap(nullptr, 2 * hugechunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED) {
            auto at = reinterpret_cast<std::uintptr_t>(m);
            // Rounds up to the next 2 MB boundary. With at = 3 MB, start is 4 MB: the mapping
            // covers 3 to 7 MB, so 3 to 4 and 6 to 7 are unmapped and exactly 4 to 6 stays. If at
            // is already on a boundary, only the upper 2 MB go back.
            std::uintptr_t start = (at + hugechunk - 1) / hugechunk * hugechunk;
            if (start > at) munmap(m, start - at);
            if (start + hugechunk < at + 2 * hugechunk) munmap(reinterpret_cast<void*>(start + hugechunk), at + 2 * hugechunk - start - hugechunk);
            // Only a hint, so its result is not looked at: without huge pages the chunk works the
            // same on ordinary ones.
            madvise(reinterpret_cast<void*>(start), hugechunk, MADV_HUGEPAGE);
            return {reinterpret_cast<std::uint8_t*>(start), hugechunk, true};
        }
    }
#else
    (void)huge;
#endif
    // Left uninitialised: each block is filled when it is handed out.
    auto* p = static_cast<std::uint8_t*>(::operator new(size, std::align_val_t(64)));
    return {p, size, false};
}

// Memory from mmap and from operator new must each go back the way it came, and the aligned delete
// must name the same 64 as the new in newchunk.
void asi::freechunk(const chunk& c) {
#if ASI_KEEPCHUNKS && defined(__linux__)
    if (c.huge) {
        munmap(c.p, c.size);
        return;
    }
#endif
    ::operator delete(c.p, std::align_val_t(64));
}

// Free chunks shared by all engines of the process, under one mutex. Each list holds a single
// size, blockchunk in small and hugechunk in huge, so take can hand out any entry without
// comparing sizes. bytes counts both lists together.
struct asi::chunkpool {
    // None under AddressSanitizer: a block used after its engine is gone must still be caught.
    static constexpr std::size_t most = ASI_KEEPCHUNKS ? 16 * 1024 * 1024 : 0;
    std::mutex m;
    std::vector<chunk> small, huge;
    std::size_t bytes = 0;
    static chunkpool& get() {
        static chunkpool* p = new chunkpool;  // never destroyed: engines of static lifetime may outlive it
        return *p;
    }
    // A chunk with a null p means the list was empty, and newblock then allocates one. The chunk
    // taken still holds whatever its last engine wrote.
    static chunk take(bool huge) {
        chunkpool& p = get();
        std::lock_guard<std::mutex> lock(p.m);
        auto& list = huge ? p.huge : p.small;
        if (list.empty()) return {};
        chunk c = list.back();
        list.pop_back();
        p.bytes -= c.size;
        return c;
    }
};

// Objects are destroyed before the chunks are handed over. Once a chunk is in the pool another
// engine may take and overwrite it, so no span from newblock may be used after this.
asi::~asi() {
    // Objects go in order, each asked for a few ahead: a large schematic's objects are no longer cached.
    for (std::size_t i = 0; i < asiobjs.size(); ++i) {
        if (i + 4 < asiobjs.size()) prefetchobject(int(i + 4));
        asiobjs[i].reset();
    }
    chunkpool& p = chunkpool::get();
    std::lock_guard<std::mutex> lock(p.m);
    for (const chunk& c : blockchunks_) {
        // A chunk made for one oversized block, or a 2 MB one from the ordinary allocation, has
        // neither the flag nor the size its list promises, so it is freed. Eight huge chunks reach
        // the 16 MB limit. With a limit of 0 nothing is kept.
        bool keep = (c.huge || c.size == blockchunk) && p.bytes + c.size <= chunkpool::most;
        if (!keep) {
            freechunk(c);
            continue;
        }
        (c.huge ? p.huge : p.small).push_back(c);
        p.bytes += c.size;
    }
}

void asi::prefetchobject(int num) const {
    if (num < 0 || num >= int(asiobjs.size())) return;
    const char* p = reinterpret_cast<const char*>(asiobjs[std::size_t(num)].get());
    if (!p) return;
    // Covers the first 256 bytes. A prefetch does not fault, so the address may lie beyond the end
    // of a smaller object.
    for (int line = 0; line < 4; ++line) __builtin_prefetch(p + 64 * line);
}

// --- asivalue ----------------------------------------------------------------------------------------

bool asivalue::asint(std::int32_t& out) const {
    // The two integer kinds read as each other with the same bits: uint32 4294967295 gives -1. No
    // other kind converts, and on false out keeps its old value.
    if (k == kind::int32) out = i;
    else if (k == kind::uint32) out = std::int32_t(u);
    else return false;
    return true;
}
// The reverse of asint: int32 -1 gives 4294967295. This lets a property set with ofint, such as
// the selection flag, be read back as unsigned.
bool asivalue::asuint(std::uint32_t& out) const {
    if (k == kind::uint32) out = u;
    else if (k == kind::int32) out = std::uint32_t(i);
    else return false;
    return true;
}
bool asivalue::asfloat(float& out) const {
    if (k != kind::float32) return false;
    out = f;
    return true;
}
bool asivalue::asbool(bool& out) const {
    if (k != kind::boolean) return false;
    out = b;
    return true;
}
std::string asivalue::text() const {
    char buf[64];
    switch (k) {
    case kind::int32: return std::to_string(i);
    case kind::uint32: return std::to_string(u);
    // Nine significant digits are enough to get the same float back when the text is read: 0.1f is
    // written as 0.100000001.
    case kind::float32: std::snprintf(buf, sizeof buf, "%.9g", double(f)); return buf;
    case kind::boolean: return b ? "true" : "false";
    case kind::chars: return "\"" + s + "\"";
    case kind::none: break;
    }
    return "-";
}

// --- Text model --------------------------------------------------------------------------------------

std::string_view asitext::prefix(std::string_view line) {
    // "a=b=c" gives "a=", and a line without '=' is its own prefix. The result is a view into the
    // line, so it must not be used once that string is moved or changed.
    auto e = line.find('=');
    return e == std::string_view::npos ? line : line.substr(0, e + 1);
}

// Linear probing with wrap-around. It ends because append keeps at least half the slots empty, and
// the mask needs a power-of-two size. The table must not be empty here: size 0 would make the mask
// all ones and index nothing.
std::size_t asitext::probe(std::string_view key, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const slot& s = slots_[i];
        if (s.line == 0) return i;
        if (s.hash == hash && prefix(lines_[s.line - 1]) == key) return i;
    }
}

// "//ASIITEM___12:x=" gives k = 12 and rest = 3, the length of ":x=". Reading at most six digits
// keeps v from overflowing. Keys such as "012" or "70000" are refused and go to the hash table.
// Since append and find both decide through this function, a key is looked up in the same index it
// was stored in.
bool asitext::itemkey(std::string_view key, std::uint32_t& k, std::size_t& rest) {
    constexpr std::string_view head = "//ASIITEM___";
    if (key.size() <= head.size() || key.compare(0, head.size(), head) != 0) return false;
    std::size_t i = head.size(), e = i;
    std::uint32_t v = 0;
    while (e < key.size() && key[e] >= '0' && key[e] <= '9' && e - i < 6) v = v * 10 + std::uint32_t(key[e++] - '0');
    // A leading zero would give a second spelling of the same k.
    if (e == i || (key[i] == '0' && e - i > 1) || v > maxitem || (e < key.size() && key[e] >= '0' && key[e] <= '9'))
        return false;
    k = v;
    rest = key.size() - e;
    return true;
}

// Walks the chain of object k. Only the part after k is hashed, since k has already chosen the
// chain, and equal hashes are confirmed on the full key. When nothing matches, last is the chain's
// end, where append links the new item.
long asitext::itemline(std::uint32_t k, std::string_view key, std::size_t rest, std::uint32_t& last) const {
    const std::uint32_t h = std::uint32_t(std::hash<std::string_view>{}(key.substr(key.size() - rest)));
    last = 0;
    std::uint32_t at = k < itemfirst_.size() ? itemfirst_[k] : 0;
    while (at != 0) {
        const item& it = items_[at - 1];
        if (it.hash == h && prefix(lines_[it.line]) == key) return long(it.line);
        last = at;
        at = it.next;
    }
    return -1;
}

// Indexes the line before storing it, so lines_.size() is the index it is about to get. A prefix
// seen before is stored as a line but not indexed again, which keeps find answering the first one.
// The move must come last, because the prefix views point into line.
void asitext::append(std::string line) {
    std::uint32_t k;
    std::size_t rest;
    if (std::string_view p = prefix(line); itemkey(p, k, rest)) {
        std::uint32_t last = 0;
        if (itemline(k, p, rest, last) < 0) {
            items_.push_back({std::uint32_t(std::hash<std::string_view>{}(p.substr(p.size() - rest))), std::uint32_t(lines_.size()), 0});
            // Links count from one, so items_.size() after the push is the new item's link and 0
            // stays free to mean none.
            if (last != 0) {
                items_[last - 1].next = std::uint32_t(items_.size());
            } else {
                if (k >= itemfirst_.size()) itemfirst_.resize(std::size_t(k) + 1, 0);
                itemfirst_[k] = std::uint32_t(items_.size());
            }
        }
        lines_.push_back(std::move(line));
        return;
    }
    // The first use makes 64 slots. With 32 prefixes stored, 2 * 33 exceeds 64 and the table
    // doubles to 128. The stored prefixes all differ, so they are placed again by their saved
    // hashes without comparing any text.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const slot& s : old) {
            if (s.line == 0) continue;
            std::size_t i = s.hash & mask;
            while (slots_[i].line != 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::string_view p = prefix(line);
    std::size_t h = std::hash<std::string_view>{}(p);
    std::size_t i = probe(p, h);
    if (slots_[i].line == 0) {
        slots_[i] = {h, lines_.size() + 1};
        ++used_;
    }
    lines_.push_back(std::move(line));
}

// Takes the lines by value because replace passes lines_ itself: the parameter must own the
// strings before lines_ is cleared. The index is rebuilt from nothing by the appends.
void asitext::assign(std::vector<std::string> lines) {
    lines_.clear();
    slots_.clear();
    used_ = 0;
    itemfirst_.clear();
    items_.clear();
    lines_.reserve(lines.size());
    for (auto& l : lines) append(std::move(l));
}

long asitext::find(std::string_view key) const {
    // Keys name an item up to its '=': the index answers them. Other keys take the scan.
    auto e = key.find('=');
    // A key that ends at its first '=' begins exactly those lines whose prefix equals it, so the
    // index gives the same answer as the scan. A key like "a=b" or "//ASI" can end inside a value
    // or a name, which the index does not know.
    if (e != std::string_view::npos && e + 1 == key.size()) {
        std::uint32_t k;
        std::size_t rest;
        std::uint32_t last = 0;
        if (itemkey(key, k, rest)) return itemline(k, key, rest, last);
        // probe cannot work on a table without slots, which is the state until the first line that
        // is not an item.
        if (slots_.empty()) return -1;
        const slot& s = slots_[probe(key, std::hash<std::string_view>{}(key))];
        return s.line == 0 ? -1 : long(s.line - 1);
    }
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].size() >= key.size() && std::string_view(lines_[i]).substr(0, key.size()) == key) return long(i);
    return -1;
}

// The index stores line numbers and hashes, not text, so a line with an unchanged prefix can
// simply be swapped. A changed prefix may alter which line is first for two keys, so everything is
// indexed again, at a cost that grows with the whole text.
void asitext::replace(std::size_t i, std::string line) {
    if (i >= lines_.size()) return;
    bool same = prefix(line) == prefix(lines_[i]);
    lines_[i] = std::move(line);
    if (!same) assign(std::move(lines_));
}

// With "a=12", keep 2 and text "7", the '=' at 1 is kept and the line becomes "a=7" in place, with
// no index work. That is the path setvalue takes for keys ending in '='.
void asitext::replacetail(std::size_t i, std::size_t keep, std::string_view text) {
    if (i >= lines_.size()) return;
    std::string& l = lines_[i];
    keep = std::min(keep, l.size());
    // Unless the line's first '=' is kept, its prefix changes and the index with it.
    auto e = l.find('=');
    if (e == std::string::npos || e >= keep) {
        std::string line(l, 0, keep);
        line.append(text);
        replace(i, std::move(line));
        return;
    }
    l.replace(keep, std::string::npos, text);
}

// nullopt means no line begins with key, while a line that ends right after it gives an empty
// string.
std::optional<std::string> asi::getvalue(std::string_view key) const {
    long i = txt.find(key);
    if (i < 0) return std::nullopt;
    return txt.lines()[std::size_t(i)].substr(key.size());
}

// Changes the first matching line only and never adds one: a missing key answers false.
bool asi::setvalue(std::string_view key, std::string_view text) {
    long i = txt.find(key);
    if (i < 0) return false;
    txt.replacetail(std::size_t(i), key.size(), text);
    return true;
}

// The answer tells whether the key exists, not whether its text is a number. Without the key n is
// left alone. With it, n is 0 for text such as "", "+" or "12a", and the text is still returned.
std::optional<std::string> asi::getintvalue(std::string_view key, std::int32_t& n) const {
    auto v = getvalue(key);
    if (!v) return v;
    n = 0;
    // Decimal int32; anything else reads as 0.
    const std::string& s = *v;
    std::size_t p = 0;
    bool neg = false;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) neg = s[p++] == '-';
    if (p == s.size()) return v;
    long long acc = 0;
    for (; p < s.size(); ++p) {
        if (s[p] < '0' || s[p] > '9') return v;
        acc = acc * 10 + (s[p] - '0');
        // Checked after each digit, so acc cannot overflow however long the text is. The bound is
        // one above the largest int32 to let "-2147483648" through, and the check after the sign
        // turns away "2147483648" without a minus.
        if (acc > 2147483648LL) return v;
    }
    if (neg) acc = -acc;
    if (acc > 2147483647LL) return v;
    n = std::int32_t(acc);
    return v;
}

bool asi::setintvalue(std::string_view key, std::int32_t n) { return setvalue(key, std::to_string(n)); }

int asi::GetObjectNumber() {
    std::int32_t n = 0;
    if (!getintvalue(headerkey, n)) {
        if (txt.empty()) txt.append(std::string(headerkey) + "0");
        return 0;
    }
    return n;
}

int asi::objectnumber() const {
    std::int32_t n = 0;
    return getintvalue(headerkey, n) ? n : 0;
}

bool asi::SetObjectNumber(int n) { return setintvalue(headerkey, n); }

// Hands out the next whole cache lines of the current chunk: n = 100 takes 128 bytes. When the
// rest is too small a new chunk starts and that rest stays unused. With 64 KB chunks the first
// sixteen make 1 MB, so the seventeenth is a huge one. Blocks are not freed singly; they last as
// long as the engine.
std::span<std::uint8_t> asi::newblock(std::size_t n, bool zero) {
    if (n == 0) return {};
    constexpr std::size_t line = 64;
    const std::size_t slot = (n + line - 1) / line * line;
    if (slot > blockleft_) {
        const bool huge = blockbytes_ >= hugeafter;
        const std::size_t size = huge ? hugechunk : blockchunk;
        blockchunks_.reserve(blockchunks_.size() + 1);  // so the chunk is never lost
        chunk c;
        // A block larger than the usual chunk skips the pool, whose chunks would be too small, and
        // clears the huge flag, because the huge path of newchunk maps a fixed 2 MB whatever the
        // size asked.
        if (slot <= size) c = chunkpool::take(huge);
        if (!c.p) c = newchunk(std::max(slot, size), huge && slot <= size);
        blockchunks_.push_back(c);
        blockbytes_ += c.size;
        blocknext_ = c.p;
        blockleft_ = c.size;
    }
    std::span<std::uint8_t> b(blocknext_, n);
    // Neither a fresh chunk nor a pooled one is zero, so a caller passing false must write all n
    // bytes itself.
    if (zero) std::memset(b.data(), 0, n);
    blocknext_ += slot;
    blockleft_ -= slot;
    return b;
}

// image must hold block.size() bytes, and block must start where newblock put it: the streaming
// store requires 16-byte alignment and may write beyond n. For n = 100, six stores cover 96 bytes
// and the last one reaches 112, within the 128-byte slot.
void asi::fillblock(std::span<std::uint8_t> block, const std::uint8_t* image) {
    std::size_t n = block.size();
#if defined(__SSE2__)
    // Blocks start on a cache line and own their slot up to the next one, so the last 16 bytes may run
    // past n (padded with zeros, never read past the image).
    std::uint8_t* d = block.data();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + i)));
    if (i < n) {
        alignas(16) std::uint8_t last[16] = {};
        std::memcpy(last, image + i, n - i);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_load_si128(reinterpret_cast<const __m128i*>(last)));
    }
#else
    std::memcpy(block.data(), image, n);
#endif
}

// --- Object operations -------------------------------------------------------------------------------

bool asi::getprop(int o, std::uint32_t id, asivalue& v) const {
    // object answers none for a number out of range, so a bad number gives false here and in
    // setprop instead of an access outside asiobjs.
    asiobj* p = object(o);
    return p && p->getproperties___(id, v);
}

bool asi::setprop(int o, std::uint32_t id, const asivalue& v) {
    asiobj* p = object(o);
    return p && p->setproperties___(id, v);
}

// Property 5 is read as x, 6 as y and 4 as r, the same ids SetObjectPos writes. On false the
// values read before the failure stay and the rest are 0.
bool asi::GetObjectPos(int o, std::int32_t& x, std::int32_t& y, std::int32_t& r) const {
    x = y = r = 0;
    asivalue v;
    if (!getprop(o, 5, v) || !v.asint(x)) return false;
    if (!getprop(o, 6, v) || !v.asint(y)) return false;
    if (!getprop(o, 4, v) || !v.asint(r)) return false;
    return true;
}

bool asi::SetObjectPos(int o, std::int32_t x, std::int32_t y, std::int32_t r) {
    setprop(o, 4, asivalue::ofint(r));
    setprop(o, 5, asivalue::ofint(x));
    setprop(o, 6, asivalue::ofint(y));
    return true;
}

// Reads the two independently, so one may be set although the answer is false. Unlike in
// GetObjectPos, a value that cannot be read is left as the caller had it.
bool asi::GetObjectSize(int o, std::uint32_t& w, std::uint32_t& h) const {
    asivalue v;
    bool ok = true;
    if (getprop(o, 0, v) && v.asuint(w)) {} else ok = false;
    if (getprop(o, 1, v) && v.asuint(h)) {} else ok = false;
    return ok;
}

// With group set, the other members of num's group get the same state. num itself is written
// first, so it is selected even when it has no group.
bool asi::SelectThisObject(int num, bool sel, bool group) {
    setprop(num, 2, asivalue::ofint(sel ? 1 : 0));
    if (group) {
        int pos = 0;
        int g = getobjectgroup(num, pos);
        if (g >= 0)
            for (int other : grouplist[std::size_t(g)])
                if (other != num) setprop(other, 2, asivalue::ofint(sel ? 1 : 0));
    }
    return true;
}

bool asi::IsSelectedObject(int num) const {
    asivalue v;
    std::uint32_t s = 0;
    return getprop(num, 2, v) && v.asuint(s) && s != 0;
}

// Answers the first group in list order that holds o, with its place in pos. When there is none,
// pos is not written.
int asi::getobjectgroup(int o, int& pos) const {
    for (std::size_t g = 0; g < grouplist.size(); ++g)
        for (std::size_t i = 0; i < grouplist[g].size(); ++i)
            if (grouplist[g][i] == o) {
                pos = int(i);
                return int(g);
            }
    return -1;
}

// A negative number means every object; a number past the end does nothing.
void asi::asiinit(int num) {
    if (num >= 0) {
        if (asiobj* p = object(num)) p->init___();
        return;
    }
    for (auto& p : asiobjs) p->init___();
}

// The objects are initialised while runing still has its old value, and it turns true only after
// the last init___.
bool asi::gotorunmode() {
    asiinit(-1);
    runing = true;
    return true;
}

// --- Statics ------------------------------------------------------------------------------------------

std::uint32_t asi::GetTickCount() {
    // The steady clock's milliseconds are cut to 32 bits and start again at 0 after about 49.7
    // days, so compare two ticks by unsigned subtraction, not by which is larger.
    if (tickclock) return tickclock();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch()).count();
    return std::uint32_t(ms);
}

// The first entry may itself be none, so callers must be ready for null even when diagrams exist.
asi* asi::getasi() {
    if (!enginediagrams) return nullptr;
    auto list = enginediagrams();
    return list.empty() ? nullptr : list.front();
}

namespace {
// A symbol belongs to the part whose schematic brought it and to that part's device.
bool associated(const asiobj& s, const eng::Object* o) {
    // For a symbol linked to C, where A holds B and B holds C, this is true for C and for A but
    // not for B.
    eng::Object* l = s.linkedo.get();
    return o && l && (l == o || l->root() == o);
}
}  // namespace

// Each linked symbol is listed under its linked object and under that object's root, once if they
// are the same, so one lookup covers both cases of associated. Only a different object count
// triggers a rebuild here, so a changed linkedo can leave old entries, and callers test each
// candidate again. The pointer is valid until the next rebuild.
const std::vector<int>* asi::associatedindex(const eng::Object* o) {
    if (assoccount_ != asiobjs.size()) {
        assoc_.clear();
        for (std::size_t i = 0; i < asiobjs.size(); ++i)
            if (eng::Object* l = asiobjs[i]->linkedo.get()) {
                assoc_[l->root()].push_back(int(i));
                if (l != l->root()) assoc_[l].push_back(int(i));
            }
        assoccount_ = asiobjs.size();
    }
    auto it = assoc_.find(o);
    return it == assoc_.end() ? nullptr : &it->second;
}

std::vector<int> asi::associatedwith(const eng::Object* o) {
    std::vector<int> out;
    if (const auto* list = associatedindex(o))
        for (int i : *list)
            if (i < int(asiobjs.size()) && associated(*asiobjs[std::size_t(i)], o)) out.push_back(i);
    return out;
}

// Calls fn(symbol) for each symbol of e associated with o, in order, until it answers true.
template <class F>
static bool eachassociated(asi& e, const eng::Object* o, F fn) {
    const auto* list = e.associatedindex(o);
    if (!list) return false;
    for (int i : *list) {
        if (i >= int(e.asiobjs.size())) continue;
        asiobj& s = *e.asiobjs[std::size_t(i)];
        if (associated(s, o) && fn(s)) return true;
    }
    return false;
}

// Engines are asked in scene order and symbols in object order, and the first symbol that knows
// the property decides. setpropfromassociatedasi stops the same way, so it ends at the first
// symbol that accepts the value.
bool asi::getpropfromassociatedasi(const eng::Object* o, std::uint32_t id, asivalue& v) {
    if (!enginediagrams) return false;
    for (asi* e : enginediagrams()) {
        if (!e) continue;
        if (eachassociated(*e, o, [&](asiobj& s) { return s.getproperties___(id, v); })) return true;
    }
    return false;
}

bool asi::setpropfromassociatedasi(const eng::Object* o, std::uint32_t id, const asivalue& v) {
    if (!enginediagrams) return false;
    for (asi* e : enginediagrams()) {
        if (!e) continue;
        if (eachassociated(*e, o, [&](asiobj& s) { return s.setproperties___(id, v); })) return true;
    }
    return false;
}

std::vector<Voltaris::ElementPtr> asi::getvoltariselementfromassociatedasi(const eng::Object* o,
                                                                          std::string_view classname,
                                                                          int companions) {
    std::vector<Voltaris::ElementPtr> out;
    if (!enginediagrams) return out;
    for (asi* e : enginediagrams()) {
        if (!e) continue;
        // The callback always answers false so that the walk reaches every matching symbol.
        eachassociated(*e, o, [&](asiobj& s) {
            if (classname != s.classname()) return false;
            // With bit 0 set, all elements of a symbol are added, and a symbol without any adds
            // nothing. Otherwise each symbol gives exactly one entry, null if it has no element:
            // symbols holding {a, b} and {} give a, b in the first case and a, null in the second.
            if (companions & 1) out.insert(out.end(), s.voltaris.begin(), s.voltaris.end());
            else out.push_back(s.voltaris.empty() ? nullptr : s.voltaris.front());
            return false;
        });
    }
    return out;
}

}  // namespace asics
