/*
 * Answers a scrambled, star-separated request protocol over HTTP and imports shipped items into
 * the store. serve() checks origin, path and cookie, fills a Call and unscrambles the fields;
 * dispatch() hands it by script to main(), sessions() or sharing(), and toHttp() turns the Reply
 * into a response. Sign-in sessions live in signedIn_, in recency lists in lru_ and in the store,
 * and addSession(), dropSession() and classCodeSignIn() keep the three in step. With a completion
 * given, password checks run on a work pool and their answers go out through poll(), so the caller
 * has to keep calling it. The import functions check a package in full before anything is written
 * under the global account.
 */
#include "server/service.h"

#include <sodium.h>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <chrono>
#include <map>
#include <cstdio>

#include "engine/core/text.h"
#include "engine/core/workpool.h"
#include "storage/framing.h"
#include "storage/landscodec.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"

namespace vsrv {

namespace {

// Refusal codes (documented in README.md).
const char* kNotFound = "*NO1*";
// Sent for a wrong password and for a missing account name alike, so the answer does not tell
// which of the two it was. Account codes and class codes that do not match get it too.
const char* kBadCredentials = "*NO2*";
const char* kNotSignedIn = "*NO3*";
// Covers two cases of the multi-user requests: the store gave no id for a new session, or a join
// found slots 1 to kSlots taken.
const char* kFull = "*NO4*";
const char* kDenied = "*NO5*";
const char* kBadName = "*NO6*";
const char* kMalformed = "*NO7*";
// Reached at the end of a handler when no letter matched. A pupil gets kDenied for such a letter
// instead, because pupilRefusal() runs before the handlers.
const char* kUnknown = "*NO8*";
const char* kTooMany = "*NO9*";
const char* kQuota = "*NO10*";
const char* kNameTaken = "*NO11*";

// Counted in characters of scrambled text, five bits each: 50,331,648 characters unpack to at most
// 30 MiB. The test comes before unscrambling, so an oversized request costs no more than its
// transfer.
constexpr std::size_t kMaxScrambled = std::size_t(48) << 20;
constexpr std::size_t kMaxFields = 32;
constexpr int kSlots = 8;
// Peers are 0 to 7 in most store calls but 1 to 8 in the requests "7", "8", "9", "A" and "C". The
// "B" request answers with the number counted from 0.
constexpr int kPeers = 8;
// sessions() hands the store a cut-off this far in the past on each request. A session's heartbeat
// is set when it is created and again by the master's "2" request, so a master has to send that
// more often than this.
constexpr std::int64_t kSessionExpiryMs = 60000;

// The wall clock rather than a steady one, because lastUsed is stored and compared again after a
// restart, when a steady clock may count from another origin.
std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// In UTC and with fixed-width parts from year down to second, so comparing two of these texts also
// compares their times.
std::string sqlDateTime() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Empty parts are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty part. The
// result therefore has at least one element, and callers that want none for an empty text test for
// that first.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return out;
        start = p + 1;
    }
}

std::optional<Id> parseId(const std::string& s) {
    // Eighteen digits reach 999,999,999,999,999,999, which fits in 64 signed bits, so stoll below
    // cannot throw. Signs and spaces are refused, while leading zeros pass: "007" gives 7.
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return Id(std::stoll(s));
}

// Names that can travel in requests and lists: no field or record separators, no control characters.
bool goodName(const std::string& s) {
    // The limit counts bytes, not characters: 100 two-byte letters already fill it.
    if (s.empty() || s.size() > 200) return false;
    // Read as unsigned: where char is signed, the bytes of a non-ASCII letter would be negative,
    // count as below 0x20 and get the name refused.
    for (unsigned char c : s)
        if (c == '*' || c == '%' || c == ';' || c == '^' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or code points past U+10FFFF.
bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The number of continuation bytes the lead byte announces; 9 marks a byte that cannot
        // begin a sequence.
        std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        // i + n is the index of the sequence's last byte, so it must lie below the size. A text
        // that ends after E2 82 has n = 2 and size 2, and is refused before the loop could read
        // past the end.
        if (n == 9 || (n > 0 && i + n >= s.size())) return false;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for n of 1, 2 or 3. For E2 82
        // AC it starts with 2, then 2 << 6 | 2 is 0x82, then 0x82 << 6 | 0x2C is 0x20AC.
        std::uint32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (std::size_t k = 1; k <= n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // Indexed by n, the smallest code point that needs that many continuation bytes. C0 80
        // decodes to 0 with n = 1, which lies below 0x80, so this overlong form is refused.
        static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// A list field never carries the list's own separators.
std::string field(const std::string& s) {
    // Separators are dropped, not escaped, since the lists have no escape: "a;b" goes out as "ab".
    // The "$" is among them because the multi-user slot list separates its records with it.
    std::string out;
    for (char c : s)
        if (c != '%' && c != ';' && c != '^' && c != '$') out += c;
    return out;
}

// A field of the group list, whose records are separated by "§" and fields by "^" (prefixes keep ";").
std::string groupField(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '^') out += c;
    // The search starts again from the beginning after each removal, because taking a pair out can
    // join its neighbours into a new one: C2 C2 A7 A7 becomes C2 A7, which must go as well.
    std::size_t p;
    while ((p = out.find("\xC2\xA7")) != std::string::npos) out.erase(p, 2);
    return out;
}

// Names sent back from a list may carry a tab and an extra part; the stored name is what comes before.
std::string beforeTab(const std::string& s) { return s.substr(0, s.find('\t')); }

// The answer to a redeemed token carries this letter, and the request that issues tokens reads "s"
// and "d" with the same meaning.
std::string kindLetter(Kind k) { return k == Kind::Scene ? "s" : k == Kind::Device ? "d" : "p"; }

Service::Reply framed(std::string t) { return {Service::Reply::Form::Framed, std::move(t), {}, {}}; }
Service::Reply plain(std::string t) { return {Service::Reply::Form::Plain, std::move(t), {}, {}}; }
Service::Reply raw(Bytes b) { return {Service::Reply::Form::Raw, {}, std::move(b), {}}; }
// The answer comes later, through the call's completion.
Service::Reply deferred() { return {Service::Reply::Form::Raw, "\x01later", {}, {}}; }
// raw() leaves the text empty, so an ordinary byte answer cannot be taken for the marker. serve()
// tests for it before toHttp(), which would otherwise send an empty body as the answer.
bool isLater(const Service::Reply& r) { return r.form == Service::Reply::Form::Raw && r.text == "\x01later"; }

}  // namespace

// On success there are at least two fields, the second possibly empty: "r*12" gives "r" and "12".
// On failure the fields may be empty and must not be used.
bool decodeRequest(const std::string& scrambled, std::vector<std::string>& fields) {
    fields.clear();
    if (scrambled.empty() || scrambled.size() > kMaxScrambled) return false;
    // The alphabet is checked over the whole text first, so DecryptString gets nothing but ASCII
    // letters and digits.
    for (unsigned char c : scrambled)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    std::string text;
    if (!xyzcrypt::DecryptString(scrambled, text)) return false;
    // The request letter is a single byte followed by a star. peekLetter() relies on the same
    // layout when it looks for the star in the second byte.
    if (text.size() < 2 || text[1] != '*') return false;
    // A bounded number of fields: the last keeps the rest of the text, separators included.
    std::size_t start = 0;
    while (true) {
        // Once 31 fields are stored, no further separator is looked for and the 32nd takes the
        // remaining text. The "P" request counts on those stars being kept when it joins its text
        // again.
        std::size_t p = fields.size() + 1 < kMaxFields ? text.find('*', start) : std::string::npos;
        fields.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return true;
        start = p + 1;
    }
}

namespace {

// One byte of a scrambled text's unpacked form, read in place (5-bit symbols, low bits first).
int unpackedByte(const std::string& s, std::size_t i) {
    int v = 0;
    for (int b = 0; b < 8; ++b) {
        // Byte i covers bits 8i to 8i + 7 of the symbol stream. For i = 1 the first bit is 8,
        // which is bit 3 of symbol 1, and the last is 15, bit 0 of symbol 3.
        std::size_t bit = i * 8 + std::size_t(b), j = bit / 5;
        int ch = static_cast<unsigned char>(s[j]);
        // Digits give 0 to 9 and "A" to "V" give 10 to 31. The mask folds everything else into
        // five bits, so "a" (97 - 55 = 42) gives 10 like "A".
        int sym = (ch > '9' ? ch - 55 : ch - 48) & 31;
        v |= ((sym >> (bit % 5)) & 1) << b;
    }
    return v;
}

// The request letter, read from the head and the key at the tail without unpacking the rest, so a request
// that needs a session is refused before any work that grows with its size. 0 when it cannot be read.
char peekLetter(const std::string& s) {
    std::size_t bytes = s.size() * 5 / 8;
    // Thirteen characters are the shortest that pass, as 13 * 5 / 8 is 8 and twelve give 7. With
    // that many, neither the tail indexes nor bytes - 6 below can go under zero.
    if (bytes < 8) return 0;
    // A sample from both ends; decodeRequest() checks the remaining characters if the request gets
    // that far.
    for (std::size_t k : {std::size_t(0), std::size_t(1), s.size() - 1, s.size() - 2, s.size() - 3}) {
        unsigned char c = static_cast<unsigned char>(s[k]);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return 0;
    }
    int key0 = unpackedByte(s, bytes - 6), key1 = unpackedByte(s, bytes - 5);
    // Only the low six bits of a key byte take part. With a key byte whose low bits are 0x12, the
    // stored byte 0x67 turns back into 0x75, the letter "u".
    int letter = unpackedByte(s, 0) ^ (key0 & 0x3F), star = unpackedByte(s, 1) ^ (key1 & 0x3F);
    // A result of 0 refuses nothing by itself: serve() then lets decodeRequest() judge the whole
    // text, and dispatch() tests for a session again.
    return star == '*' ? char(letter) : 0;
}

// Must name the same letters as the first test in dispatch(). A letter added only there would be
// refused in serve() for a caller without a session, before dispatch() is reached.
bool isSignInLetter(const std::string& script, char L) {
    return script == "xyz2" && (L == 'u' || L == 'U' || L == 'E' || L == 'C' || L == 'S');
}

// Host names of this machine's loopback; a browser page of another site resolved to 127.0.0.1 carries
// its own name and is refused.
std::string hostName(const std::string& h) {
    std::string v = h;
    for (char& ch : v) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // The bracket case comes first because an IPv6 address holds colons itself: "[::1]:8080" gives
    // "[::1]". Without a closing bracket, npos + 1 wraps to 0 and the result is empty.
    if (!v.empty() && v[0] == '[') return v.substr(0, v.find(']') + 1);
    return v.substr(0, v.find(':'));
}

// An unkeyed 32-byte hash as 64 hexadecimal characters. Sessions are stored and looked up under
// this form of the cookie value, so neither signedIn_ nor the store holds the value itself.
std::string hashHex(const std::string& text) {
    unsigned char h[32];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, h, sizeof h);
    return hex;
}

}  // namespace

// The key must have crypto_secretbox_KEYBYTES bytes, because seal() and unseal() pass its address
// to libsodium without a length.
Service::Service(Store& store, Bytes key, ServiceSettings settings)
    : store_(store), key_(std::move(key)), settings_(std::move(settings)) {
    // Has to come before the first use of random bytes or hashing. sodium_init() returns 1 when
    // the library is already running, so only a negative value means failure.
    if (sodium_init() < 0) std::fprintf(stderr, "libsodium did not start\n");
    // Sessions signed in before a restart, unless they went unused too long.
    std::int64_t now = wallMs();
    for (StoredSignIn& st : store_.signIns()) {
        if (now - st.lastUsed > settings_.sessionIdleMs) {
            store_.dropSignIn(st.hash);
            continue;
        }
        SignedIn v;
        v.account = st.account, v.pupilMode = st.pupilMode, v.pupilName = st.pupilName, v.pupilId = st.pupilId;
        v.code = st.code;
        // Both take the stored time, not the current one: a restart does not prolong a session,
        // and its first use more than a minute after that time is written back.
        v.lastUsed = v.persisted = st.lastUsed;
        // Goes through addSession() so that the recency lists, the count per kind and the cap hold
        // for restored sessions as for new ones. The stored hash is already the map's key and must
        // not be hashed again.
        addSession(st.hash, std::move(v));
    }
}

Service::~Service() = default;

std::string Service::randomToken(std::size_t bytes) const {
    // Upper-case letters and digits only, so a token travels in any request and can be typed.
    static const char a[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) out += a[randombytes_uniform(32)];
    return out;
}

// The result is the nonce, the authentication tag and the encrypted text, 40 bytes more than the
// input. A fresh nonce makes two seals of the same text differ, so sealed values cannot be
// compared; they have to be unsealed first.
Bytes Service::seal(const std::string& text) {
    Bytes out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + text.size());
    randombytes_buf(out.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(text.data()),
                          text.size(), out.data(), key_.data());
    return out;
}

std::optional<std::string> Service::unseal(const Bytes& sealed) {
    // Tested before the subtraction below, which is unsigned and would wrap to a huge length.
    // Exactly 40 bytes is valid and gives an empty text.
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    std::string out(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The tag is verified as part of opening, so a value sealed with another key or altered since
    // gives no text rather than a garbled one.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()), sealed.data() + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, sealed.data(), key_.data()) != 0)
        return std::nullopt;
    return out;
}

bool Service::createAccount(const std::string& name, const std::string& password, std::string& error) {
    // "unknow" is kept out because passwordSignIn() treats that name as missing, so an account
    // called that could not be signed in to.
    if (!goodName(name) || name == "unknow") {
        error = "the name must not be empty or hold * % ; ^ or control characters";
        return false;
    }
    if (password.empty()) {
        error = "the password must not be empty";
        return false;
    }
    // The text written here carries its own salt and cost settings. Verifying needs nothing else,
    // and a later change of the cost constants leaves stored hashes usable.
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        error = "out of memory while hashing";
        return false;
    }
    Account a;
    a.name = name;
    a.pwhash = hash;
    if (store_.addAccount(a) == 0) {
        error = "an account of that name exists";
        return false;
    }
    return true;
}

namespace {

// The package's header line and "key value" lines; false when the header is not `head` or the last line
// has no line break.
bool packageFields(const std::string& package, const std::string& head, std::map<std::string, std::string>& f,
                   std::string& error) {
    std::size_t pos = 0;
    bool header = false;
    while (pos < package.size()) {
        std::size_t end = package.find('\n', pos);
        // A last line without a break is still read here and refused after the loop, so a package
        // that is cut short is told apart from one of the wrong kind.
        if (end == std::string::npos) end = package.size();
        std::string line = package.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!header) {
            // Leaves the loop with header still false, which becomes the error below. The header
            // has to be the first line, with not even an empty one before it.
            if (line != head) break;
            header = true;
            continue;
        }
        if (line.empty()) continue;
        std::size_t sp = line.find(' ');
        // The first space splits key from value, so "name Red lamp" stores "Red lamp". Without a
        // space the whole line is the key and its value is empty; a repeated key keeps its last
        // value.
        f[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
    }
    // Comes before the line-break test because an empty package has no header either and returns
    // here, so back() is not called on an empty text.
    if (!header) {
        error = "not a package of this kind (" + head + ")";
        return false;
    }
    if (package.back() != '\n') {
        error = "the package ends in the middle of a line";
        return false;
    }
    return true;
}

}  // namespace

// Checks the package from the cheap fields to the full stream and returns the stored name. The
// global account is fetched after these checks, so a refused package does not create it.
std::optional<std::string> Service::importGlobalDevice(const std::string& package, std::string& error) {
    std::map<std::string, std::string> f;
    if (!packageFields(package, "vantor-global-device 1", f, error)) return std::nullopt;
    Item it;
    // Reading a key that is absent from the map yields an empty text, so a missing line and an
    // empty value are treated the same in the checks that follow.
    it.name = f["name"], it.category = f["category"], it.icon = f["icon"];
    // Shown to every account: plain names only, none of the service's own "#" names.
    if (!goodName(it.name) || (!it.category.empty() && !goodName(it.category))) {
        error = "the name or category must not be empty or hold * % ; ^ or control characters";
        return std::nullopt;
    }
    if (!validUtf8(it.name) || !validUtf8(it.category)) {
        error = "the name or category is not valid UTF-8";
        return std::nullopt;
    }
    if (it.name[0] == '#' || (!it.category.empty() && it.category[0] == '#')) {
        error = "the name or category begins with #, kept for the service's own names";
        return std::nullopt;
    }
    if (it.icon.find_first_of("%;^$*") != std::string::npos) {
        error = "the icon holds list separators";
        return std::nullopt;
    }
    if (!it.icon.empty()) {
        // The icon is a compressed text that must hold hexadecimal digits. Both layers are opened
        // as a test only; what gets stored is the text as it came in.
        auto icon = StringCompressor::DecompressString(it.icon);
        if (!icon || !xyzcrypt::fromHex(*icon)) {
            error = "the icon does not read";
            return std::nullopt;
        }
    }
    auto data = f["data"].empty() ? std::nullopt : xyzcrypt::fromHex(f["data"]);
    if (!data) {
        error = "the device data is missing or not hexadecimal";
        return std::nullopt;
    }
    // Read as the simulator reads a downloaded device, with its caps: whatever it could not place is refused
    // here rather than listed to everybody.
    auto stream = StringCompressor::Decompress(*data);
    if (!stream) {
        error = "the device data is not a whole Deflate stream, or inflates past " +
                std::to_string(StringCompressor::maxInflated >> 20) + " MiB";
        return std::nullopt;
    }
    static const char mark[8] = {'\0', 'V', 'B', 'L', 'K', 'v', '1', '\0'};
    // An optional trailer: n bytes of block program, n as four bytes low first, then this 8-byte
    // mark at the very end. It has to be cut off because the decoder below is given the device
    // part alone.
    if (stream->size() >= 8 && std::equal(mark, mark + 8, stream->end() - 8)) {
        std::uint32_t n = 0;
        // The size condition inside the loop matters for streams of 8 to 11 bytes, where the mark
        // fits but the length before it does not.
        for (int i = 0; i < 4 && stream->size() >= 12; ++i) n |= std::uint32_t((*stream)[stream->size() - 12 + std::size_t(i)]) << (8 * i);
        // The size test comes first since size - 12 is unsigned, and n is compared with what is
        // left rather than added to something, which could overflow.
        if (stream->size() < 12 || n > stream->size() - 12) {
            error = "the block program behind the device does not read";
            return std::nullopt;
        }
        // With a stream of 1000 bytes and n = 88, 900 bytes remain for the decoder.
        stream->resize(stream->size() - 12 - n);
    }
    landscodec::streamrecord rec;
    std::vector<std::string> log;
    if (!landscodec::decodestream(*stream, rec, log) || rec.objects.empty()) {
        error = "the device stream does not read" + (log.empty() ? std::string() : ": " + log.front());
        return std::nullopt;
    }
    // The compressed bytes are stored as delivered, block program included; the inflated and
    // shortened copy was for checking.
    it.data = std::move(*data);
    auto owner = globalOwner(error);
    if (!owner) return std::nullopt;
    it.owner = *owner;
    it.global = true;
    if (!store_.upsert(Kind::Device, it)) {
        error = "the device could not be stored";
        return std::nullopt;
    }
    return it.name;
}

std::optional<Id> Service::globalOwner(std::string& error) {
    auto owner = store_.accountByName(kGlobalAccount);
    if (!owner) {
        Account a;
        a.name = kGlobalAccount;
        a.global = true;  // no password hash: no sign-in
        store_.addAccount(a);
        // Read back after adding, so the test below judges the stored account whichever way it
        // came to exist.
        owner = store_.accountByName(kGlobalAccount);
    }
    // An ordinary account that happens to bear this name is refused: shipped items would otherwise
    // land among a user's own, and that user could sign in and change them.
    if (!owner || !owner->global || !owner->pwhash.empty()) {
        error = std::string("the account ") + kGlobalAccount + " exists and is not the global one";
        return std::nullopt;
    }
    return owner->id;
}

namespace {

// Walks a stored scene (inflated, "VNT1:" version 16 as the shipped scenes are written) up to its cables,
// calling `device` with the place of every device id (the list of custom devices, then each device's own),
// so that the ids can be checked and replaced in place. False with the reason when it does not read.
bool walkScene(Bytes& b, const std::function<bool(std::size_t at)>& device, std::string& error) {
    std::size_t pos = 0;
    // pos stays at or below the size, so this difference cannot wrap, whereas pos + n could
    // overflow for a large n.
    auto room = [&](std::size_t n) { return b.size() - pos >= n; };
    auto i32 = [&](std::int32_t& v) {
        if (!room(4)) return false;
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= std::uint32_t(b[pos + std::size_t(i)]) << (8 * i);
        v = std::int32_t(u);
        pos += 4;
        return true;
    };
    auto skip = [&](std::size_t n) {
        if (!room(n)) return false;
        pos += n;
        return true;
    };
    auto text = [&] {
        std::int32_t n = 0;
        // The length counts two-byte units. A negative one is refused before the conversion to
        // std::size_t would turn it into a huge number.
        return i32(n) && n >= 0 && skip(std::size_t(n) * 2);
    };
    static const char magic[] = "VNT1:";
    if (b.size() < 5 || !std::equal(magic, magic + 5, b.begin())) {
        error = "the scene is no stored scene";
        return false;
    }
    pos = 5;
    std::int32_t version = 0, n = 0;
    if (!i32(version) || version != 16) {
        error = "the scene is not of version 16";
        return false;
    }
    const std::string damaged = "the scene does not read";
    // Room for the whole list is checked once here, so the loop can hand out positions without
    // testing again that four bytes are there.
    if (!i32(n) || n < 0 || !room(std::size_t(n) * 4)) return (error = damaged, false);
    for (std::int32_t i = 0; i < n; ++i) {
        if (!device(pos)) return (error = "the scene names a device that is not a shipped one", false);
        pos += 4;
    }
    // Steps over a counted list of four-byte values and 28 fixed bytes, then reuses n for the
    // number of device records. The order of the terms is the order in the stream, and the first
    // failing term ends the walk.
    if (!i32(n) || n < 0 || !skip(std::size_t(n) * 4) || !skip(12 + 16) || !i32(n) || n < 0) return (error = damaged, false);
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t len = 0;
        // name, internal name, pose and scale, mass and frictions, five rights, the device id
        if (!text() || !text() || !skip(12 + 16 + 12 + 16 + 5) || !room(4)) return (error = damaged, false);
        // The callback may overwrite the four bytes at pos but must not change the length of b,
        // since the walk goes on from the same offsets.
        if (!device(pos)) return (error = "the scene names a device that is not a shipped one", false);
        pos += 4;
        // blocks, Python, display name, payload
        if (!text() || !text() || !text() || !i32(len) || len < 0 || !skip(std::size_t(len))) return (error = damaged, false);
    }
    // Bytes behind the last device record are neither read nor changed, so damage there goes
    // unreported by this function.
    return true;
}

bool bundleName(const std::string& name) {
    static const std::string suffix = "_2_android.bin";
    // The part before the 14-character suffix must have 1 to 128 characters, as in
    // "lamp_2_android.bin". With slashes and a leading dot refused below, an accepted name stays a
    // visible file directly in the bundle folder.
    if (name.size() <= suffix.size() || name.size() > 128 + suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '-' && ch != '.') return false;
    return name[0] != '.';
}

// The container of a content bundle: magic, version 1, the manifest, the blobs, nothing after (what each
// object holds is checked by the simulator that loads it).
bool bundleShape(const std::string& b, std::string& error) {
    // Starts behind the magic. That is in order for shorter input too, because the size test in
    // the first condition below runs before a lambda subtracts pos.
    std::size_t pos = 8;
    auto u32 = [&](std::uint32_t& v) {
        if (b.size() - pos < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(b[pos + std::size_t(i)])) << (8 * i);
        pos += 4;
        return true;
    };
    auto skip = [&](std::uint32_t n) {
        if (b.size() - pos < n) return false;
        pos += n;
        return true;
    };
    std::uint32_t v = 0, n = 0;
    if (b.size() < 8 || b.compare(0, 8, "VNTBUNDL") != 0 || !u32(v) || v != 1) {
        error = "not a content bundle";
        return false;
    }
    // n first holds the manifest's length and then the number of blobs. No blobs at all is
    // accepted, so the smallest bundle that passes has 21 bytes: magic 8, version 4, length 4, a
    // one-byte manifest and the count 4.
    if (!u32(n) || n == 0 || !skip(n) || !u32(n) || n > 256) {
        error = "the bundle's manifest or blob count does not read";
        return false;
    }
    // Each blob has two counted parts: the first of 1 to 128 bytes, the second possibly empty. len
    // is read again for the second, so the order of the terms must stay.
    for (std::uint32_t i = 0, len = 0; i < n; ++i)
        if (!u32(len) || len == 0 || len > 128 || !skip(len) || !u32(len) || !skip(len)) {
            error = "blob " + std::to_string(i) + " of the bundle does not read";
            return false;
        }
    if (pos != b.size()) {
        error = "bytes after the bundle's last blob";
        return false;
    }
    return true;
}

// HTTP wants the time in GMT with English day and month names. The names come from the process's
// time locale, which has to be the C locale for that.
std::string httpDate(std::time_t t) {
    char buf[64];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

}  // namespace

std::optional<std::string> Service::importGlobalScene(const std::string& package, std::string& error) {
    std::map<std::string, std::string> f;
    if (!packageFields(package, "vantor-global-scene 1", f, error)) return std::nullopt;
    Item it;
    it.name = f["name"];
    if (!goodName(it.name) || !validUtf8(it.name) || it.name[0] == '#') {
        error = "the name must be plain UTF-8 without * % ; ^, control characters or a leading #";
        return std::nullopt;
    }
    // Fetched this early, unlike in the device import, because the scene's device names are looked
    // up among this account's items.
    auto owner = globalOwner(error);
    if (!owner) return std::nullopt;
    // The content devices the scene's placeholders stand for, in order: -2 the first, -3 the second...
    std::vector<Id> ids;
    // The empty case is tested first because split() would give one empty name for it, and the
    // lookup of that name would fail the import.
    if (!f["devices"].empty())
        for (const std::string& name : split(f["devices"], ';')) {
            auto d = store_.byName(Kind::Device, *owner, name);
            if (!d) {
                error = "the scene's device " + name + " is not a global device (import it first)";
                return std::nullopt;
            }
            ids.push_back(d->id);
        }
    auto data = f["data"].empty() ? std::nullopt : xyzcrypt::fromHex(f["data"]);
    auto scene = data ? StringCompressor::Decompress(*data) : std::nullopt;
    if (!scene) {
        error = "the scene data is missing, not hexadecimal or not a whole Deflate stream";
        return std::nullopt;
    }
    // Called by walkScene() for each device id. It reads the four bytes, low first, finds the
    // store id they stand for and writes it over them; false makes the whole import fail.
    auto place = [&](std::size_t at) {
        std::int32_t v = 0;
        for (int i = 0; i < 4; ++i) v = std::int32_t(std::uint32_t(v) | std::uint32_t((*scene)[at + std::size_t(i)]) << (8 * i));
        // Left as it is, since -1 refers to no stored device.
        if (v == -1) return true;  // a library object
        std::optional<Id> to;
        // For -3 the index is -2 - (-3) = 1, the second device of the package's list. A value past
        // the end of the list finds nothing and is refused below.
        if (v <= -2 && std::size_t(-2 - std::int64_t(v)) < ids.size()) to = ids[std::size_t(-2 - std::int64_t(v))];
        else if (v >= 0)
            if (auto d = store_.byId(Kind::Device, Id(v)); d && d->global) to = d->id;
        // Stored scenes hold ids as signed 32-bit numbers, and a larger one would read back as
        // negative, which is a placeholder or a library object.
        if (!to || *to > 0x7fffffff) return false;
        for (int i = 0; i < 4; ++i) (*scene)[at + std::size_t(i)] = std::uint8_t(std::uint32_t(*to) >> (8 * i));
        return true;
    };
    if (!walkScene(*scene, place, error)) return std::nullopt;
    // Compressed again from the changed copy: the package's own data still holds the placeholders.
    it.data = StringCompressor::Compress(*scene);
    it.owner = *owner;
    it.global = true;
    if (!store_.upsert(Kind::Scene, it)) {
        error = "the scene could not be stored";
        return std::nullopt;
    }
    return it.name;
}

std::optional<std::string> Service::importGlobalBundle(const std::string& fileName, const std::string& bytes,
                                                       std::string& error) {
    if (!bundleName(fileName)) {
        error = "a bundle's file is named NAME_2_android.bin (letters, digits, . _ -)";
        return std::nullopt;
    }
    if (settings_.bundleDir.empty()) {
        error = "no bundle folder";
        return std::nullopt;
    }
    if (!bundleShape(bytes, error)) return std::nullopt;
    ::mkdir(settings_.bundleDir.c_str(), 0755);
    // Written under a second name and then renamed over the final one, so a request meets the
    // former file or the new one and not one still being written. The ".part" name fails
    // bundleName(), so serveBundle() does not hand it out.
    const std::string path = settings_.bundleDir + "/" + fileName, part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            error = "cannot write " + part;
            return std::nullopt;
        }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path;
        return std::nullopt;
    }
    // The returned name leaves out the 14 characters of the suffix: "lamp_2_android.bin" gives
    // "lamp".
    return fileName.substr(0, fileName.size() - std::string("_2_android.bin").size());
}

HttpResponse Service::serveBundle(const HttpRequest& r) {
    HttpResponse out;
    // Relies on serve() having matched the prefix; a shorter path would make substr() throw.
    const std::string name = r.path.substr(std::string("/bundles/").size());
    struct stat st{};
    // Only what an import put there: a plain name of the folder, nothing through it.
    if (settings_.bundleDir.empty() || !bundleName(name) ||
        ::stat((settings_.bundleDir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        out.status = 404;
        out.body = "not found";
        return out;
    }
    // Tested after the file itself, so a name that does not exist gives 404 whatever the method.
    if (r.method != "GET" && r.method != "HEAD") {
        out.status = 405;
        out.body = "method not allowed";
        return out;
    }
    std::ifstream in(settings_.bundleDir + "/" + name, std::ios::binary);
    out.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    out.contentType = "application/octet-stream";
    out.headers.emplace_back("Last-Modified", httpDate(st.st_mtime));
    out.headOnly = r.method == "HEAD";
    return out;
}

std::string Service::addressKey(const std::string& peer) {
    return peer.rfind("127.", 0) == 0 ? std::string("127.0.0.0/8") : peer;
}

// A look without side effects: unlike session() it neither refreshes lastUsed nor removes a
// session that has expired. It accepts the request if one of several vsid cookies matches, where
// cookieSid() keeps the last one.
bool Service::signedIn(const HttpRequest& head) const {
    auto cookie = head.header("cookie");
    if (!cookie) return false;
    for (const std::string& part : split(*cookie, ';')) {
        std::string p = part;
        // Browsers separate cookies with "; ", so parts after the first begin with a space. For a
        // part without other characters the search gives npos and the erase empties it.
        p.erase(0, p.find_first_not_of(' '));
        if (p.rfind("vsid=", 0) != 0 || p.size() > 5 + 64) continue;
        auto it = signedIn_.find(hashHex(p.substr(5)));
        if (it != signedIn_.end() && wallMs() - it->second.lastUsed <= settings_.sessionIdleMs) return true;
    }
    return false;
}

// The result can be dereferenced without a test: an answer is put off only when the call has a
// completion, and none is passed here.
HttpResponse Service::handle(const HttpRequest& r) { return *serve(r, nullptr); }

std::optional<HttpResponse> Service::handle(const HttpRequest& r, std::function<void(HttpResponse)> later) {
    if (!later) return serve(r, nullptr);
    // The pool is made at the first call that brings a completion. A program that uses only the
    // other overload gets no worker threads, and its password checks run inline.
    if (!pool_) {
        pool_ = std::make_unique<eng::WorkPool>(settings_.hashThreads);
        // What one password check takes on this machine, timed on the stand-in hash: the first missing
        // names are answered after it, before any real check has been timed.
        auto ms = std::make_shared<double>(0);
        // The measured time travels in ms, shared by both functions, so checkMs_ itself is written
        // in the completion and not in the work function.
        pool_->submit(
            [ms] {
                char hash[crypto_pwhash_STRBYTES];
                if (crypto_pwhash_str(hash, "stand-in", 8, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                      crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
                    return;
                // Started after the hash has been made, so that only the verification is measured.
                auto t0 = std::chrono::steady_clock::now();
                if (crypto_pwhash_str_verify(hash, "x", 1) == 0) return;  // never: the stand-in's password differs
                *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            },
            [this, ms] {
                if (*ms > 0) checkMs_ = *ms;
            });
    }
    return serve(r, std::move(later));
}

// Runs expired sessions, due delayed answers and finished pool work, in that order. True means
// that answers are still outstanding and it should be called again soon.
bool Service::poll() {
    std::int64_t now = wallMs();
    if (now - lastSweep_ > 60000) {
        lastSweep_ = now;
        // Collected first and dropped in a second loop, because dropSession() erases from
        // signedIn_ and would invalidate the iterator of the loop above.
        std::vector<std::string> idle;
        for (const auto& [h, v] : signedIn_)
            if (now - v.lastUsed > settings_.sessionIdleMs) idle.push_back(h);
        for (const std::string& h : idle) dropSession(h);
    }
    if (!delayed_.empty()) {
        std::vector<Delayed> due;
        // Puts the answers that are not yet due in front, so that the due ones form one tail to
        // cut off. The name hides the split() function within this block.
        auto split = std::partition(delayed_.begin(), delayed_.end(), [now](const Delayed& d) { return d.due > now; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(delayed_.end()));
        // The due answers leave the list before they are called: one of them may lead to a new
        // request that adds to delayed_, which would upset iterators still in use.
        delayed_.erase(split, delayed_.end());
        for (Delayed& d : due) d.answer();
    }
    if (!pool_) return !delayed_.empty();
    pool_->poll();
    return pool_->pending() > 0 || !delayed_.empty();
}

HttpResponse Service::toHttp(const Reply& reply) const {
    HttpResponse out;
    // Protocol answers are always 200: a non-2xx status makes the client keep "err" and lose the code.
    out.status = 200;
    if (!reply.setCookie.empty()) out.headers.emplace_back("Set-Cookie", reply.setCookie);
    // Answers carry lists, scenes and results of the signed-in account, so no cache may keep them,
    // a shared browser's included.
    out.headers.emplace_back("Cache-Control", "no-store");
    switch (reply.form) {
        case Reply::Form::Framed: out.body = xyzframe::frame(reply.text, 4096); break;
        case Reply::Form::Plain: out.body = reply.text; break;
        case Reply::Form::Raw:
            out.contentType = "application/octet-stream";
            // Lets the client tell a byte answer from a refusal code, since both arrive with
            // status 200.
            out.headers.emplace_back("X-Vantor-Answer", "bytes");
            out.body.assign(reply.bytes.begin(), reply.bytes.end());
            break;
    }
    return out;
}

// Only our own pages on this machine: a loopback or configured Host, and no other site's Origin.
bool Service::hostAllowed(const std::string& h) const {
    std::string n = hostName(h);
    if (n == "127.0.0.1" || n == "localhost" || n == "[::1]") return true;
    // Compared in the form hostName() gives, so configured entries must be lower case and without
    // a port.
    return std::find(settings_.hosts.begin(), settings_.hosts.end(), n) != settings_.hosts.end();
}

bool Service::originAllowed(const HttpRequest& r) const {
    if (auto host = r.header("host"); host && !hostAllowed(*host)) return false;
    if (auto origin = r.header("origin")) {
        const std::string& o = *origin;
        return o.rfind("http://", 0) == 0 && hostAllowed(o.substr(7, o.find('/', 7) - 7));
    }
    return true;
}

// Returns the last vsid value, or an empty text when there is none. The length is not limited
// here; both callers refuse more than 64 characters before hashing.
std::string Service::cookieSid(const HttpRequest& r) const {
    std::string sid;
    if (auto cookie = r.header("cookie")) {
        for (const std::string& part : split(*cookie, ';')) {
            std::string p = part;
            p.erase(0, p.find_first_not_of(' '));
            if (p.rfind("vsid=", 0) == 0) sid = p.substr(5);
        }
    }
    return sid;
}

std::optional<Service::RelayCaller> Service::relayCaller(const HttpRequest& r) {
    if (!originAllowed(r)) return std::nullopt;
    std::string sid = cookieSid(r);
    if (sid.empty() || sid.size() > 64) return std::nullopt;
    std::string h = hashHex(sid);
    // A relay connection counts as use: session() refreshes lastUsed and so puts off the idle
    // limit.
    SignedIn* v = session(h, wallMs());
    if (!v) return std::nullopt;
    return RelayCaller{h, !v->code};
}

std::optional<HttpResponse> Service::serve(const HttpRequest& r, std::function<void(HttpResponse)> later) {
    HttpResponse out;
    Call c;
    // The first test of all, because the browser attaches the session cookie by itself and the
    // requests below act on it.
    if (!originAllowed(r)) {
        out.status = 403;
        out.body = "forbidden";
        return out;
    }
    // Bundles are answered before the cookie is read: they need no sign-in session and no
    // scrambled request.
    if (r.path.rfind("/bundles/", 0) == 0) return serveBundle(r);
    if (r.path == "/relay") {
        // Reached only when the relay did not take the connection: not an upgrade request.
        out.status = 400;
        out.body = "websocket only";
        return out;
    }
    // xyz22.php is the device copier's address for the same requests.
    if (r.path == "/xyz/xyz2.php" || r.path == "/xyz/xyz22.php") c.script = "xyz2";
    else if (r.path == "/xyz/xyz5.php") c.script = "xyz5";
    else if (r.path == "/xyz/xyz7.php") c.script = "xyz7";
    else {
        out.status = 404;
        out.body = "not found";
        return out;
    }
    if (r.method != "GET" && r.method != "POST") {
        out.status = 405;
        out.body = "method not allowed";
        return out;
    }
    c.peer = addressKey(r.peer);
    std::int64_t now = wallMs();
    c.sid = cookieSid(r);
    if (!c.sid.empty() && c.sid.size() <= 64) {
        std::string h = hashHex(c.sid);
        if (SignedIn* v = session(h, now)) {
            c.sidHash = h;
            c.account = v->account;
            c.pupilMode = v->pupilMode;
            if (c.pupilMode) {
                // The stored pupil id is empty until a class code has been given. parseId() then
                // yields nothing and c.pupil is 0, which the permission checks read as no pupil.
                c.pupil = parseId(v->pupilId).value_or(0);
                c.pupilName = v->pupilName;
            }
        }
    }
    Reply reply;
    Form form;
    // Set when the scrambled text came in "r" instead of "datas". The letters u, U, E and O are
    // then refused even if the method is POST.
    bool fromQuery = false;
    std::string scrambled;
    if (!parseForm(r, form)) {
        reply = framed(kMalformed);
    } else {
        if (auto it = form.fields.find("datas"); it != form.fields.end()) scrambled = it->second;
        else if (auto q = form.fields.find("r"); q != form.fields.end()) scrambled = q->second, fromQuery = true;
        if (auto it = form.fields.find("icon"); it != form.fields.end()) c.icon = it->second;
        if (auto it = form.files.find("bindata"); it != form.files.end()) c.hasFile = true, c.bindata = it->second.data;
        c.post = r.method == "POST";
        char letter = peekLetter(scrambled);
        if (c.account == 0 && letter && !isSignInLetter(c.script, letter)) {
            // Not signed in: refused before the payload is unpacked or split.
            reply = framed(kNotSignedIn);
        } else if (!decodeRequest(scrambled, c.f)) {
            ++malformed_;
            reply = framed(kMalformed);
        } else if (c.script == "xyz2" && (c.f[0] == "u" || c.f[0] == "U" || c.f[0] == "E" || c.f[0] == "O") &&
                   (!c.post || fromQuery)) {
            // Credentials travel in a POST body only, never in an address that logs and histories keep.
            reply = framed(kDenied);
        } else {
            // The completion turns the late Reply into HTTP itself, since serve() has long
            // returned by then. It captures this, so the Service must outlive outstanding answers.
            if (later)
                c.later = [this, later](Reply rp) { later(toHttp(rp)); };
            reply = dispatch(c);
            // Empty tells the caller that the answer comes through the completion. The Call ends
            // with this function, so deferred work has to hold copies of what it needs from it.
            if (isLater(reply)) return std::nullopt;
        }
    }
    return toHttp(reply);
}

// Finds a live session and marks it as used. An expired one is removed on the spot, also from the
// store, and reported like an unknown one.
Service::SignedIn* Service::session(const std::string& hash, std::int64_t now) {
    auto it = signedIn_.find(hash);
    if (it == signedIn_.end()) return nullptr;
    if (now - it->second.lastUsed > settings_.sessionIdleMs) {
        dropSession(hash);
        return nullptr;
    }
    SignedIn& v = it->second;
    v.lastUsed = now;
    auto& list = lru_[lruKey(v)];
    // Moves the entry to the back without creating a new one, so v.lru stays valid. The front of a
    // list is thus its least recently used session, which addSession() relies on when it makes
    // room.
    list.splice(list.end(), list, v.lru);
    // The stored time follows at most once a minute: a restart may lose a minute of idle time, no more.
    if (now - v.persisted > 60000) {
        v.persisted = now;
        store_.touchSignIn(hash, now);
    }
    return &v;
}

void Service::persist(const std::string& hash, const SignedIn& v) {
    store_.saveSignIn(StoredSignIn{hash, v.account, v.pupilMode, v.pupilName, v.pupilId, v.lastUsed, v.code});
}

// The hash must not be in signedIn_ yet, since the list and the count grow in any case.
void Service::addSession(const std::string& hash, SignedIn v) {
    // A reference, so the decrement inside dropSession() is seen here: with a cap of 100 the count
    // goes from 100 to 99 and back to 100.
    std::size_t& count = sessionsOfKind_[v.code ? 1 : 0];
    if (count >= settings_.maxSessionsPerKind) {
        // Full: the least recently used session of the same kind goes, the same account's first. Code
        // sessions on which no pupil signed in go before those of pupils, so a flood of code sign-ins ends
        // its own sessions first. A code session never ends a password session.
        auto oldest = [&](bool sameAccount, int pupil) {
            // Compares only the fronts of the lists, because each list is ordered by use. A pupil
            // argument of -1 accepts both sorts of list; 0 and 1 pick those without and with a
            // signed-in pupil.
            std::list<std::string>* from = nullptr;
            std::int64_t t0 = 0;
            for (auto& [k, l] : lru_) {
                if (std::get<0>(k) != v.code || l.empty() || (sameAccount && std::get<1>(k) != v.account)) continue;
                if (pupil >= 0 && std::get<2>(k) != (pupil == 1)) continue;
                std::int64_t t = signedIn_[l.front()].lastUsed;
                if (!from || t < t0) from = &l, t0 = t;
            }
            return from;
        };
        std::list<std::string>* from = nullptr;
        if (v.code) {
            // Four searches from the least to the most costly loss: same account without a pupil,
            // other accounts without a pupil, same account with a pupil, then other accounts with
            // one. The first list found gives up its front.
            for (auto [same, pupil] : {std::pair{true, 0}, {false, 0}, {true, 1}, {false, 1}})
                if ((from = oldest(same, pupil))) break;
        } else if (!(from = oldest(true, -1))) {
            from = oldest(false, -1);
        }
        // Passes a copy, because dropSession() erases the very list entry front() refers to and
        // uses the hash again afterwards.
        if (from) dropSession(std::string(from->front()));
    }
    // Looked up after the eviction, which may have erased the emptied list for this same key.
    auto& list = lru_[lruKey(v)];
    list.push_back(hash);
    v.lru = std::prev(list.end());
    ++count;
    signedIn_[hash] = std::move(v);
}

// Removes a session from the list, the count, the map and the store; an unknown hash changes
// nothing. The argument must not refer into those containers, as it is still needed for the last
// step.
void Service::dropSession(const std::string& hash) {
    auto it = signedIn_.find(hash);
    if (it == signedIn_.end()) return;
    auto l = lru_.find(lruKey(it->second));
    if (l != lru_.end()) {
        l->second.erase(it->second.lru);
        // Empty lists go too, otherwise lru_ would keep one for each account that ever had a
        // session.
        if (l->second.empty()) lru_.erase(l);
    }
    --sessionsOfKind_[it->second.code ? 1 : 0];
    signedIn_.erase(it);
    store_.dropSignIn(hash);
}

const Service::Attempts* Service::FailureLog::find(const std::string& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second.first;
}

// Returns the entry for a key, making one if needed, and moves it to the back of the order. A full
// log forgets another key first, so a key just being counted is not the next to go.
Service::Attempts& Service::FailureLog::touch(const std::string& key, std::int64_t now) {
    auto it = map_.find(key);
    if (it != map_.end()) {
        order_.splice(order_.end(), order_, it->second.second);
        return it->second.first;
    }
    if (map_.size() >= cap_) {
        // The oldest key whose lock is over (within a few steps), else the oldest.
        auto victim = order_.begin();
        int steps = 0;
        // At most 64 entries are looked at, which keeps the cost fixed. Preferring those without a
        // running lock means that a stream of new keys does not end the locks at the front while
        // an unlocked entry is within reach.
        for (auto o = order_.begin(); o != order_.end() && steps < 64; ++o, ++steps)
            if (map_.at(*o).first.lockedUntil <= now) {
                victim = o;
                break;
            }
        // The map entry goes first, since *victim is the key text and lives in the list node
        // erased next.
        map_.erase(*victim);
        order_.erase(victim);
    }
    order_.push_back(key);
    return map_.emplace(key, std::make_pair(Attempts{}, std::prev(order_.end()))).first->second.first;
}

void Service::FailureLog::erase(const std::string& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return;
    order_.erase(it->second.second);
    map_.erase(it);
}

// Tests whether a key must wait, without counting anything. With free equal to lock, as for joins
// and class codes, the growing delay is not reached: attempts pass until the lock and then stop
// for its whole length.
bool Service::throttled(const FailureLog& m, const std::string& key, int free, int lock, std::int64_t now) const {
    const Attempts* a = m.find(key);
    if (!a) return false;
    if (now < a->lockedUntil) return true;
    if (now - a->last > settings_.attemptWindowMs) return false;
    // Placed after the lock test, so it applies once the lock has run out. The next attempt is let
    // through, and if it fails, fail() starts counting from 1 again.
    if (a->failures >= lock) return false;  // the lock has ended
    if (a->failures < free) return false;
    // A growing delay: 1 s after the free attempts, doubling up to 32 s.
    std::int64_t wait = std::int64_t(1000) << std::min(a->failures - free, 5);
    return now - a->last < wait;
}

bool Service::failedRecently(const FailureLog& m, const std::string& key, std::int64_t now) const {
    const Attempts* a = m.find(key);
    return a && (now < a->lockedUntil || now - a->last <= settings_.attemptWindowMs);
}

void Service::fail(FailureLog& m, const std::string& key, int lock, std::int64_t now, const char* what) {
    Attempts& a = m.touch(key, now);
    // Old failures are forgotten when the window has passed since the last one, or when the count
    // had reached a lock. A lock therefore takes the full number of failures each time.
    if (now - a.last > settings_.attemptWindowMs || a.failures >= lock) a.failures = 0;
    a.failures += 1;
    a.last = now;
    if (a.failures >= lock) {
        a.lockedUntil = now + settings_.signInLockMs;
        // The log line names the kind of key only; the account name or address itself is left out.
        std::fprintf(stderr, "vantor-server: %s locked for %lld s after %d failed attempts\n", what,
                     static_cast<long long>(settings_.signInLockMs / 1000), a.failures);
    }
}

// With take false it only tells whether one sign-in is left, so a caller can ask for two keys
// before charging either.
bool Service::allowCodeSignIn(const std::string& key, std::int64_t now, bool take) {
    // A steady allowance per minute, any of it usable at once: a class signing in together fits.
    const double perMinute = double(std::max(1, settings_.codeSignInsPerMinute));
    auto it = codeSignIns_.find(key);
    if (it == codeSignIns_.end()) {
        if (codeSignIns_.size() > 100000) {
            // Bounded: keys whose allowance is back in full say nothing.
            for (auto k = codeSignIns_.begin(); k != codeSignIns_.end();)
                k = double(now - k->second.last) * perMinute / 60000.0 + k->second.left >= perMinute ? codeSignIns_.erase(k)
                                                                                                   : std::next(k);
        }
        // A new key starts with the full minute's allowance, which is also the value at which the
        // clean-up above may forget a key without changing an outcome.
        it = codeSignIns_.emplace(key, Allowance{perMinute, now}).first;
    }
    Allowance& a = it->second;
    // Refills in proportion to the time passed: at 60 per minute, 30 seconds give back 30000 * 60
    // / 60000 = 30. The minimum keeps a long pause from saving up more than one minute's worth.
    a.left = std::min(perMinute, a.left + double(now - a.last) * perMinute / 60000.0);
    a.last = now;
    if (a.left < 1) return false;
    if (take) a.left -= 1;
    return true;
}

// Compares texts, so the request must carry the id exactly as the server writes it: "007" does not
// match account 7. Account 0, no session, matches nothing.
bool Service::userIs(const Call& c, const std::string& f) const {
    return c.account != 0 && f == std::to_string(c.account);
}

Service::Reply Service::dispatch(Call& c) {
    // Letters are reused between the scripts: "E" signs in on xyz2 but lists the joined slots on
    // xyz5. Hence the script is part of each test.
    const std::string& L = c.f[0];
    // Sign-in requests are the only ones served without a session.
    if (c.script == "xyz2" && (L == "u" || L == "U" || L == "E" || L == "C" || L == "S")) return main(c);
    if (c.account == 0) return framed(kNotSignedIn);
    if (c.pupilMode) {
        Reply r = pupilRefusal(c);
        // An empty text means the pupil may go on; it is a verdict for this place and is not sent
        // as an answer.
        if (!r.text.empty()) return r;
    }
    if (c.script == "xyz2") return main(c);
    if (c.script == "xyz5") return sessions(c);
    return sharing(c);
}

Service::Reply Service::pupilRefusal(const Call& c) {
    const std::string& L = c.f[0];
    // What a pupil's session may ask for, by script. Letters outside the lists are refused, so a
    // new request stays closed to pupils until it is added here. Saves such as X, x and z are in
    // the list too and are narrowed further down.
    static const std::string reads2 = "Y O 3 o ! r R y w W b B m M k K l c i g G A a I X x z";
    static const std::string reads5 = "1 3 4 7 8 9 A B C";
    static const std::string reads7 = "0 1 2 3 X 4 5 6 7";
    const std::string& allowed = c.script == "xyz2" ? reads2 : c.script == "xyz5" ? reads5 : reads7;
    bool listed = false;
    for (const std::string& a : split(allowed, ' ')) listed |= a == L;
    if (!listed) return framed(kDenied);
    auto it = signedIn_.find(c.sidHash);
    if (c.script == "xyz2" && (L == "G" || L == "o" || L == "A" || L == "a" || L == "I")) {
        // A pupil keeps only their own work.
        if (it == signedIn_.end() || it->second.pupilId.empty() || c.f.size() < 2 || c.f[1] != it->second.pupilId)
            return framed(kDenied);
    }
    if (c.script == "xyz2" && (L == "X" || L == "x" || L == "z")) {
        // Saves only under the signed-in pupil's group: "group:..." names.
        std::string pupil = it == signedIn_.end() ? std::string() : it->second.pupilName;
        // The pupil "4b:Ann" may save "4b:house" but not "4a:house", because the name must begin
        // with "4b:", colon included. A session on which no pupil has signed in has no colon and
        // cannot save.
        std::size_t colon = pupil.find(':');
        if (colon == std::string::npos || c.f.size() < 2 || c.f[1].rfind(pupil.substr(0, colon + 1), 0) != 0)
            return framed(kDenied);
    }
    return Reply{Reply::Form::Framed, "", {}, {}};
}

// Decides whether an item shows for this caller, for lists as well as for single reads. Reads
// answer a hidden item like a missing one, so a pupil does not learn that it exists.
bool Service::sees(const Call& c, const Item& it) {
    if (!c.pupilMode) return true;
    // Nothing of another account or shared: a pupil works within their teacher's items and the shipped
    // (global) scenes, nothing private.
    if (it.owner != c.account && !it.global) return false;
    // Pupils' saves are private to their author, even from pupils of the same group.
    if (it.author != 0) return it.owner == c.account && c.pupil != 0 && it.author == c.pupil;
    // The teacher's items: the group's ";"-separated name prefixes, compared ignoring case; an empty
    // prefix admits every name. Without a group or a prefix list only names starting with ":" show.
    std::string prefixes;
    // For the pupil "4b:Ann" this looks up the group "4b" of the teacher's account. If it is gone,
    // the prefixes stay empty and the rule for names starting with ":" applies.
    if (std::size_t colon = c.pupilName.find(':'); c.pupil != 0 && colon != std::string::npos)
        if (auto g = store_.groupByName(c.account, c.pupilName.substr(0, colon))) prefixes = g->prefixes;
    if (prefixes.empty()) return !it.name.empty() && it.name[0] == ':';
    // Cut and measured in UTF-16 units, so that upper and lower case forms which take different
    // numbers of UTF-8 bytes still line up, and no character is split at a byte position.
    const std::u16string name = eng::text::toUtf16(it.name);
    for (const std::string& part : split(prefixes, ';')) {
        const std::size_t n = eng::text::utf16Length(part);
        if (n > name.size()) continue;
        // With the prefixes "Lamp;Door" the name "lampshade" is cut to "lamp", equals "Lamp"
        // ignoring case and is shown. An empty part has length 0 and matches every name.
        if (eng::text::equalsIgnoreCase(eng::text::toUtf8(std::u16string_view(name).substr(0, n)), part)) return true;
    }
    return false;
}

bool Service::pupilMayWrite(const Call& c, Kind k, const Item& it) {
    if (!c.pupilMode) return true;
    // A pupil adds new items or replaces their own; the teacher's and other pupils' stay untouched.
    auto old = store_.byName(k, c.account, it.name, it.device);
    // What the teacher saves has author 0, and c.pupil is not 0 here, so the comparison fails for
    // the teacher's items as it does for those of other pupils.
    return c.pupil != 0 && (!old || old->author == c.pupil);
}

// Opens a session under a new random cookie value. pupilMode also sets code, which records how the
// session was opened and decides whose cap it counts against.
Service::Reply Service::signIn(const Account& a, bool full, bool pupilMode) {
    std::string sid = randomToken(32);
    SignedIn v;
    v.account = a.id, v.pupilMode = pupilMode, v.code = pupilMode;
    v.lastUsed = v.persisted = wallMs();
    std::string h = hashHex(sid);
    // Stored before addSession(), because v is moved away there.
    persist(h, v);
    addSession(h, std::move(v));
    Reply r = framed("*OKI*" + std::to_string(a.id) + "*" + a.name + "*" + a.status +
                     (full ? "*" + a.email + "*" + a.fullname : std::string()));
    // HttpOnly keeps scripts in the page from reading the cookie, and SameSite=Strict keeps the
    // browser from sending it along with requests that other sites start.
    r.setCookie = "vsid=" + sid + "; Path=/; HttpOnly; SameSite=Strict";
    return r;
}

Service::Reply Service::passwordSignIn(Call& c) {
    const auto& f = c.f;
    const std::string& L = f[0];
    // "u" carries the name in field 1 and "U" in field 2; both have the password in field 3.
    // main() has made sure that the fields exist.
    const std::string name = L == "u" ? f[1] : f[2];
    const std::string pw = f[3];
    std::int64_t now = wallMs();
    const std::string peerKey = "p:" + c.peer, nameKey = "a:" + name;
    const int free = settings_.signInFreeFailures, lock = settings_.signInLockFailures;
    // Addresses are shared by everyone on this machine: they get more room than one account, and a held-back
    // address stops only names that used up their own free attempts, so a flood from here locks nobody else out.
    const Attempts* own = signInFails_.find(nameKey);
    // The order of the terms matters: failedRecently() is true only if the name has an entry, so
    // own is not null when its failures are read. With 5 free failures, an address is held back
    // from 15 on.
    const bool heldBack = throttled(signInFails_, peerKey, free * 3, lock * 3, now) &&
                          failedRecently(signInFails_, nameKey, now) && own->failures >= free;
    // Sixteen pending checks are the limit: beyond that, attempts are turned away before hashing,
    // so the queue and the waiting time stay bounded.
    if (throttled(signInFails_, nameKey, free, lock, now) || heldBack || (pool_ && pool_->pending() >= 16))
        return framed(kTooMany);
    auto a = store_.accountByName(name);
    if (a && (name == "unknow" || a->pwhash.empty())) a.reset();  // no password: answered as a missing name
    bool full = L == "u";
    // Captures copies, as it may run from poll() long after the Call is gone. It is the one place
    // where the outcome is counted, for the inline and the deferred path alike.
    auto finish = [this, a, full, nameKey, peerKey, lock](bool ok) {
        std::int64_t t = wallMs();
        if (ok && a) {
            // Clears the name's failures and leaves those of the address, so a right password for
            // one account does not wipe out the count of guesses at others.
            signInFails_.erase(nameKey);
            return signIn(*a, full, false);
        }
        fail(signInFails_, nameKey, lock, t, "password sign-in of an account");
        fail(signInFails_, peerKey, lock * 3, t, "password sign-in from an address");
        return framed(kBadCredentials);
    };
    if (!c.later || !pool_) {
        // Inline: a missing name is checked against the stand-in hash, which costs what a real check costs.
        const std::string& hash = a ? a->pwhash : standInHash();
        return finish(a && crypto_pwhash_str_verify(hash.c_str(), pw.data(), pw.size()) == 0);
    }
    auto later = c.later;
    // finish(false) still counts the failure for name and address when the delayed answer goes
    // out, just as after a real check.
    if (!a) {
        // A missing name takes no hashing slot and no work: its answer comes when a check would have ended.
        delayed_.push_back({now + std::int64_t(checkMs_), [later, finish] { later(finish(false)); }});
        return deferred();
    }
    auto ok = std::make_shared<bool>(false);
    const std::string hash = a->pwhash;
    // The worker gets copies of hash and password and writes only *ok; the store and the failure
    // counts are left to the completion. There the estimate moves a fifth of the way to each new
    // time: 100 ms and a check of 200 ms give 120.
    pool_->submit([ok, hash, pw] { *ok = crypto_pwhash_str_verify(hash.c_str(), pw.data(), pw.size()) == 0; },
                  [this, ok, later, finish, now] {
                      // Missing names are answered after the time real checks take, queueing included.
                      checkMs_ = checkMs_ * 0.8 + double(wallMs() - now) * 0.2;
                      later(finish(*ok));
                  });
    return deferred();
}

// Made at the first call and then kept. If hashing ran out of memory the text stays empty and the
// next call tries again.
const std::string& Service::standInHash() {
    if (standIn_.empty()) {
        char h[crypto_pwhash_STRBYTES];
        const char pw[] = "stand-in";
        if (crypto_pwhash_str(h, pw, sizeof pw - 1, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0)
            standIn_ = h;
    }
    return standIn_;
}

// Turns the caller's existing session into that of a pupil. Field 2 is the pupil's full name, such
// as "4b:Ann", and field 3 the class code; a session is needed because the name is looked up in
// its account.
Service::Reply Service::classCodeSignIn(Call& c) {
    const auto& f = c.f;
    auto self = signedIn_.find(c.sidHash);
    std::int64_t now = wallMs();
    std::size_t colon = f[2].find(':');
    const std::string group = colon == std::string::npos ? std::string() : f[2].substr(0, colon);
    // The account id is part of both keys, so groups of the same name under two teachers, or two
    // classes behind one address, do not share a count.
    const std::string groupKey = "g:" + std::to_string(c.account) + ":" + group;
    const std::string peerKey = "p:" + std::to_string(c.account) + ":" + c.peer;
    const int perGroup = settings_.codeAttemptsPerGroup;
    // Wrong codes hold back the sessions that gave them: five each, none more for a group they helped
    // lock, none more from an address past three groups' worth. A classmate's session gave none and
    // signs in whatever the others tried.
    if (self != signedIn_.end()) {
        const SignedIn& v = self->second;
        if (v.codeFailures >= settings_.codeAttemptsPerSession) return framed(kTooMany);
        // A locked group refuses only sessions that guessed at it themselves, which is why the
        // wrong groups are remembered in the session.
        bool guessedHere = std::find(v.wrongGroups.begin(), v.wrongGroups.end(), group) != v.wrongGroups.end();
        if (guessedHere) {
            auto locks = store_.codeLocks(c.account);
            if (std::find(locks.begin(), locks.end(), group) != locks.end()) return framed(kTooMany);
        }
        // The count for the address matters only to a session that has given a wrong code itself.
        // Free and lock limits are equal, so there is no growing delay here.
        if (v.codeFailures > 0 && throttled(codeFails_, peerKey, perGroup * 3, perGroup * 3, now)) return framed(kTooMany);
    }
    auto p = store_.pupilByName(c.account, f[2]);
    auto pw = p ? unseal(p->pwsealed) : std::nullopt;
    // An unknown pupil has no pw and is answered like a wrong code. The lengths are compared first
    // because sodium_memcmp reads the same number of bytes from both sides; it takes the same time
    // wherever they differ.
    if (!pw || pw->size() != f[3].size() || sodium_memcmp(pw->data(), f[3].data(), pw->size()) != 0) {
        if (self != signedIn_.end()) {
            self->second.codeFailures += 1;
            auto& g = self->second.wrongGroups;
            // A group is remembered once, and 64 groups at most, so repeated guesses do not make
            // the session grow.
            if (std::find(g.begin(), g.end(), group) == g.end() && g.size() < 64) g.push_back(group);
        }
        fail(codeFails_, peerKey, perGroup * 3, now, "class codes from an address");
        // Counted here and not through fail(), because this lock has no end time: it is kept in
        // the store until the teacher clears it.
        Attempts& g = codeFails_.touch(groupKey, now);
        if (now - g.last > settings_.attemptWindowMs) g.failures = 0;
        g.failures += 1, g.last = now;
        if (g.failures >= perGroup) {
            // Shown to the teacher (N* lists, n* clears); it holds back the sessions that took part.
            store_.setCodeLock(c.account, group, true);
            // The count starts from nothing after the lock, so once the teacher has cleared it the
            // group has its full number of attempts again.
            codeFails_.erase(groupKey);
            std::fprintf(stderr, "vantor-server: class codes of a group locked after %d wrong attempts\n", perGroup);
        }
        return framed(kBadCredentials);
    }
    if (self != signedIn_.end()) {
        // From here the session has the pupil's rights, whichever sign-in opened it: a teacher's
        // rights come back only by signing in with the account's password again.
        SignedIn& v = self->second;
        // The list key depends on fields changed below, so the entry must leave its old list
        // first. Afterwards lruKey() would name another list, and erasing v.lru through that one
        // would corrupt both.
        auto old = lru_.find(lruKey(v));
        if (old != lru_.end()) {
            old->second.erase(v.lru);
            if (old->second.empty()) lru_.erase(old);
        }
        v.pupilMode = true;
        v.pupilName = p->name;
        v.pupilId = std::to_string(p->id);
        auto& list = lru_[lruKey(v)];
        list.push_back(self->first);
        v.lru = std::prev(list.end());
        // Stored at once, so that after a restart the session still has the pupil's rights and not
        // the former ones.
        persist(self->first, v);
    }
    return framed("*OKI*" + std::to_string(p->id));
}

bool Service::overQuota(Id owner, std::int64_t adding, std::int64_t replacing) {
    if (settings_.quotaBytes <= 0) return false;
    // Judges the total after the change: with a quota of 100, 95 in use and an item of 20 replaced
    // by one of 24, the sum is 99 and fits. Reaching the quota exactly is allowed.
    return store_.usedBytes(owner) - replacing + adding > settings_.quotaBytes;
}

// An item the user may not read gives the same empty result as one that does not exist, so callers
// answer both with the same code.
std::optional<Item> Service::readable(Kind k, Id id, Id user) {
    auto it = store_.byId(k, id);
    if (!it) return std::nullopt;
    if (it->owner == user || it->global || store_.grant(k, id, user).read) return it;
    return std::nullopt;
}

std::optional<Item> Service::findByName(Kind k, Id user, const std::string& name, bool writeOnly) {
    // Own first, then shared with the user, then global: the same order for dates and downloads, so the
    // cache key and the body always name the same device.
    if (auto own = store_.byName(k, user, name)) return own;
    // The flags stand for own, shared and global items, then for writable ones only. Shared items
    // are searched here, and the global ones below are left out when a writable item is wanted.
    for (const Item& it : store_.list(k, user, false, true, false, writeOnly))
        if (it.name == name) return store_.byId(k, it.id);
    if (!writeOnly)
        for (const Item& it : store_.list(k, user, false, false, true, false))
            if (it.name == name) return store_.byId(k, it.id);
    return std::nullopt;
}

// Searches the caller's own pupils, so the id of another teacher's pupil finds nothing even though
// the number is valid.
std::optional<Pupil> Service::pupilOf(const Call& c, const std::string& pupilId) {
    auto id = parseId(pupilId);
    if (!id) return std::nullopt;
    for (const Pupil& p : store_.pupils(c.account))
        if (p.id == *id) return p;
    return std::nullopt;
}

Service::Reply Service::main(Call& c) {
    const auto& f = c.f;
    const std::string& L = f[0];
    // need(n) means that f[n] exists. Requests come from outside with as many fields as they like,
    // so each branch has to ask before it reads a field beyond the first two.
    auto need = [&](std::size_t n) { return f.size() >= n + 1; };

    if (L == "u" || L == "U") {
        if (!need(3)) return framed(kMalformed);
        return passwordSignIn(c);
    }
    if (L == "E") {
        if (!need(1)) return framed(kMalformed);
        std::int64_t now = wallMs();
        // Code failures count under "c:" and password failures under "p:" in the same log, so
        // mistyped codes from an address do not use up its password attempts.
        const std::string peerKey = "c:" + c.peer;
        if (throttled(signInFails_, peerKey, settings_.signInLockFailures, settings_.signInLockFailures * 3, now))
            return framed(kTooMany);
        auto id = store_.code(f[1]);
        auto a = id ? store_.accountById(*id) : std::nullopt;
        if (!a) {
            fail(signInFails_, peerKey, settings_.signInLockFailures * 3, now, "code sign-in from an address");
            return framed(kBadCredentials);
        }
        // Right codes too, at what a class needs: a flood would only end other pupils' sessions.
        const std::string codeKey = "k:" + f[1], fromKey = "c:" + c.peer;
        // Both allowances are tested before either is charged; otherwise a refusal by the second
        // would still use up a sign-in of the first.
        if (!allowCodeSignIn(codeKey, now, false) || !allowCodeSignIn(fromKey, now, false)) return framed(kTooMany);
        allowCodeSignIn(codeKey, now, true);
        allowCodeSignIn(fromKey, now, true);
        // The session acts for the teacher's account in pupil mode, but no pupil is known yet.
        // That takes the "O" request with a class code.
        return signIn(*a, true, true);
    }
    if (L == "C" || L == "S") return framed(kDenied);  // accounts are made with --create-account
    if (L == "Y") {
        // Ends this one session; others of the same account go on. The cookie stays in the browser
        // but no longer matches anything.
        dropSession(c.sidHash);
        return framed("*OKI*");
    }
    if (L == "N") {
        // The groups whose class codes are locked after wrong attempts, ";"-separated.
        if (!need(1) || !userIs(c, f[1])) return framed(kDenied);
        std::string out = "*OKI*";
        for (const std::string& g : store_.codeLocks(c.account)) out += field(g) + ";";
        return framed(out);
    }
    if (L == "n") {
        if (!need(2) || !userIs(c, f[1])) return framed(kDenied);
        store_.setCodeLock(c.account, f[2], false);
        return framed("*OKI");
    }
    if (L == "e") {
        if (!need(1) || !userIs(c, f[1])) return framed(kDenied);
        // The code pupils hold stays until the teacher asks for a new one ("e*uid*new").
        if (!(need(2) && f[2] == "new"))
            if (auto current = store_.codeOf(c.account)) return framed("*OKI*" + *current);
        std::string code = randomToken(12);
        store_.addCode(code, c.account);
        return framed("*OKI*" + code);
    }
    if (L == "O") {
        if (!need(3)) return framed(kMalformed);
        if (!userIs(c, f[1])) return framed(kDenied);
        return classCodeSignIn(c);
    }
    if (L == "3") {
        if (!need(2)) return framed(kMalformed);
        if (!userIs(c, f[1])) return framed(kDenied);
        // A pupil reads their own group's rights only.
        if (c.pupilMode && c.pupilName.rfind(f[2] + ":", 0) != 0) return framed(kDenied);
        auto g = store_.groupByName(c.account, f[2]);
        if (!g) return framed(kNotFound);
        // Separated by "$" because the prefixes contain ";" themselves, as in
        // "*OKI$Lamp;Door$1$0".
        return framed("*OKI$" + g->prefixes + "$" + (g->sceneeditor ? "1" : "0") + "$" + (g->deviceeditor ? "1" : "0"));
    }
    // With an uploaded file the same letter saves a solution and is handled further down, so the
    // test for the file must stay in both places.
    if (L == "o" && !c.hasFile) {
        if (!need(1)) return framed(kMalformed);
        auto p = pupilOf(c, f[1]);
        if (!p) return framed(kDenied);
        store_.markPupilEnded(c.account, p->id);
        return framed("*OKI");
    }

    // --- Scenes ---
    if (L == "X") {
        if (!need(3)) return framed(kMalformed);
        if (!userIs(c, f[3])) return framed(kDenied);
        if (!goodName(f[1])) return framed(kBadName);
        auto data = xyzcrypt::fromHex(f[2]);
        if (!data) return framed(kMalformed);
        Item it;
        // The author is the pupil's id, or 0 for the teacher. sees() and pupilMayWrite() build on
        // this to keep the work of pupils apart.
        it.owner = c.account, it.name = f[1], it.data = std::move(*data), it.author = c.pupil;
        if (!pupilMayWrite(c, Kind::Scene, it)) return framed(kDenied);
        // A scene of that name shared with the user for writing is saved in place.
        auto before = store_.byName(Kind::Scene, c.account, it.name);
        if (!c.pupilMode && !before)
            if ((before = findByName(Kind::Scene, c.account, it.name, true))) it.owner = before->owner;
        // Charged to the item's owner, who is the sharing account when a shared scene is saved in
        // place. The former content is deducted, so saving a scene again at the same size fits
        // even a full quota.
        if (overQuota(it.owner, std::int64_t(it.data.size()), before ? std::int64_t(before->data.size()) : 0))
            return framed(kQuota);
        Id id = store_.upsert(Kind::Scene, it);
        return id ? framed("*OKI*" + std::to_string(id)) : framed(kMalformed);
    }
    if (L == "!") {
        if (!need(2)) return framed(kMalformed);
        if (!userIs(c, f[1])) return framed(kDenied);
        auto it = store_.byName(Kind::Scene, c.account, beforeTab(f[2]));
        if (!it || !sees(c, *it)) return framed(kNotFound);
        return plain("*OKI*" + xyzcrypt::toHex(it->data));
    }
    // "r" adds the global scenes to the account's own, "R" leaves them out. A record is name,
    // date, owner and id.
    if (L == "r" || L == "R") {
        if (!need(1)) return framed(kMalformed);
        if (!userIs(c, f[1])) return framed(kDenied);
        std::string out = "*OKI*";
        for (const Item& it : store_.list(Kind::Scene, c.account, true, false, L == "r", false))
            if (sees(c, it))
                out += field(it.name) + "%" + it.date + "%" + std::to_string(it.owner) + "%" + std::to_string(it.id) + ";";
        return plain(out);
    }
    if (L == "D") {
        if (!need(2)) return framed(kMalformed);
        if (!userIs(c, f[2])) return framed(kDenied);
        auto it = store_.byName(Kind::Scene, c.account, beforeTab(f[1]));
        if (!it) return framed(kNotFound);
        store_.remove(Kind::Scene, it->id);
        return framed("*OKI");
    }
    if (L == "2") {
        if (!need(2)) return framed(kMalformed);
        if (!userIs(c, f[1])) return framed(kDenied);
        std::optional<Item> src;
        // A text of up to 18 digits is an id, anything else is tried as a share token. Tokens have
        // 20 characters, so even one made of digits alone is not mistaken for an id.
        if (auto id = parseId(f[2])) {
            src = readable(Kind::Scene, *id, c.account);
        } else if (auto t = store_.token(f[2]); t && t->kind == Kind::Scene) {
            src = store_.byId(Kind::Scene, t->item);
        }
        if (!src) return framed(kNotFound);
        // The caller's own scene is already where the copy would go, so nothing is written and the
        // answer is success.
        if (src->owner == c.account) return framed("*OKI*");
        Item copy;
        copy.owner = c.account, copy.name = src->name, copy.data = src->data;
        auto before = store_.byName(Kind::Scene, c.account, copy.name);
        if (overQuota(c.account, std::int64_t(copy.data.size()), before ? std::int64_t(before->data.size()) : 0))
            return framed(kQuota);
        store_.upsert(Kind::Scene, copy);
        return framed("*OKI*");
    }

    // --- Programs ---
    if (L == "x") {
        if (!need(4)) return framed(kMalformed);
        if (!userIs(c, f[3])) return framed(kDenied);
        if (!goodName(f[1]) || !goodName(f[4])) return framed(kBadName);
        auto data = xyzcrypt::fromHex(f[2]);
        if (!data) return framed(kMalformed);
        Item it;
        it.owner = c.account, it.name = f[1], it.device = f[4], it.data = std::move(*data), it.author = c.pupil;
        if (!pupilMayWrite(c, Kind::Program, it)) return framed(kDenied);
        // A program is identified by its name together with its device, so two devices can each
        // have a program of the same name, and the lookup for the quota needs both.
        auto before = store_.byName(Kind::Program, c.account, it.name, it.device);
        if (overQuota(c.account, std::int64_t(it.data.size()), before ? std::int64_t(before->data.size()) : 0))
            return framed(kQuota);
        return store_.upsert(Kind::Program, it) ? framed("*OKI") : framed(kMalformed);
    }
    if (L == "y") {
        if (!need(3)) return framed(kMalformed);
        if (!userIs(c, f[1])) return framed(kDenied);
        // The account's own program comes first; a global one of the same name and device is tried
        // only when there is none.
        auto it = store_.byName(Kind::Program, c.account, beforeTab(f[2]), f[3]);
        if (!it) {
            for (const Item& g : store_.list(Kind::Program, c.account, false, false, true, false, f[3]))
                if (g.name == beforeTab(f[2])) it = store_.byId(Kind::Program, g.id);
        }
        if (!it || !sees(c, *it)) return framed(kNotFound);
        return framed("*OKI*" + xyzcrypt::toHex(it->data));
    }
    if (L == "w" || L == "W") {
        if (!need(2)) return framed(kMalformed);
        if (!userIs(c, f[1])) return framed(kDenied);
        std::string out = "*OKI*";
        for (const Item& it : store_.list(Kind::Program, c.account, true, false, L == "w", false, f[2]))
            if (sees(c, it))
                out += field(it.name) + "%" + it.date + "%" + std::to_string(it.owner) + ";";
        return framed(out);
    }
    if (L == "d") {
        if (!need(3)) return framed(kMalformed);
        if (!userIs(c, f[2])) return framed(kDenied);
        auto it = store_.byName(Kind::Program, c.account, beforeTab(f[1]), f[3]);
        if (!it) return framed(kNotFound);
        store_.remove(Kind::Program, it->id);
        return framed("*OKI");
    }
    if (L == "P") {
        if (!need(3)) return framed(kMalformed);
        std::string text = f[3];
        // Puts back the stars at which the request was split: "P*a*b*x*y" stores "x*y". Should the
        // text reach the field limit, the last field still holds its stars and the result is the
        // same.
        for (std::size_t i = 4; i < f.size(); ++i) text += "*" + f[i];
        store_.saveUserProg(c.account, f[1], f[2], text);
        return framed("*OKI");
    }
    if (L == "p") {
        if (!need(2)) return framed(kMalformed);
        return framed("*OKI*" + store_.userProg(c.account, f[1], f[2]));
    }

    // --- Devices ---
    if (L == "z") {
        if (!need(3)) return framed(kMalformed);
        if (!userIs(c, f[3])) return framed(kDenied);
        if (!goodName(f[1]) || (!f[2].empty() && !goodName(f[2]))) return framed(kBadName);
        Item it;
        // Icon and device data come as separate form parts, not in the scrambled text. The icon
        // goes through field() because the device lists send it between their separators.
        it.owner = c.account, it.name = f[1], it.category = f[2], it.icon = field(c.icon), it.data = c.bindata;
        it.author = c.pupil;
        if (!pupilMayWrite(c, Kind::Device, it)) return framed(kDenied);
        auto before = store_.byName(Kind::Device, c.account, it.name);
        if (!c.pupilMode && !before)
            if ((before = findByName(Kind::Device, c.account, it.name, true))) it.owner = before->owner;
        if (overQuota(it.owner, std::int64_t(it.data.size()), before ? std::int64_t(before->data.size()) : 0))
            return framed(kQuota);
        Id id = store_.upsert(Kind::Device, it);
        return id ? framed("*OKI*" + std::to_string(id)) : framed(kMalformed);
    }
    if (L == "F") {
        if (!need(1)) return framed(kMalformed);
        auto id = parseId(f[1]);
        auto it = id ? store_.byId(Kind::Device, *id) : std::nullopt;
        if (!it) return framed(kNotFound);
        if (it->owner != c.account && !store_.grant(Kind::Device, it->id, c.account).write) return framed(kDenied);
        // A user with a write grant replaces the content of someone else's device, so the owner's
        // quota is the one that counts.
        if (overQuota(it->owner, std::int64_t(c.bindata.size()), std::int64_t(it->data.size()))) return framed(kQuota);
        store_.replaceContent(Kind::Device, it->id, c.bindata);
        return framed("*OKI1*");
    }
    if (L == "0") {
        if (!need(1)) return framed(kMalformed);
        auto id = parseId(f[1]);
        auto it = id ? store_.byId(Kind::Device, *id) : std::nullopt;
        if (!it) return framed(kNotFound);
        if (it->owner != c.account) return framed(kDenied);
        store_.remove(Kind::Device, it->id);
        return framed("*OKI");
    }
    if (L == "b" || L == "B" || L == "m" || L == "M" || L == "k" || L == "K") {
        if (!need(1)) return framed(kMalformed);
        if (!userIs(c, f[1])) return framed(kDenied);
        // The letters form pairs: b is the account's own devices, m adds those shared with it, and
        // k adds only the shared ones it may write. The lower-case letter of a pair also lists the
        // global devices.
        bool global = L == "b" || L == "m" || L == "k";
        bool shared = L == "m" || L == "M" || L == "k" || L == "K";
        bool writeOnly = L == "k" || L == "K";
        std::string out = "*OKI*";
        for (const Item& it : store_.list(Kind::Device, c.account, true, shared, global, writeOnly))
            out += field(it.name) + "%" + it.date + "%" + std::to_string(it.owner) + "%" + std::to_string(it.id) + "%" +
                   field(it.category) + "%" + field(it.icon) + ";";
        return plain(out);
    }
    if (L == "l" || L == "c" || L == "i" || L == "g") {
        if (!need(2)) return framed(kMalformed);
        std::optional<Item> it;
        // "l" and "i" look a device up by name with the account id in field 1; "c" and "g" take an
        // id in field 1 and the account id in field 2. The first of each pair answers the date,
        // the second the content.
        if (L == "l" || L == "i") {
            if (!userIs(c, f[1])) return framed(kDenied);
            it = findByName(Kind::Device, c.account, beforeTab(f[2]), false);
        } else {
            if (!userIs(c, f[2])) return framed(kDenied);
            auto id = parseId(f[1]);
            if (id) it = readable(Kind::Device, *id, c.account);
        }
        if (!it) return framed(kNotFound);
        if (L == "l" || L == "c") return framed("*OKI*" + it->date);
        return raw(it->data);
    }

    // --- Solutions ---
    if (L == "G" || (L == "o" && c.hasFile)) {
        if (!need(2)) return framed(kMalformed);
        auto p = pupilOf(c, f[1]);
        if (!p) return framed(kDenied);
        // Starts from the stored solution, so that the level and the picture survive a new upload.
        // Only the data, the attempts and the date change, and the statistics when "G" brings
        // them.
        Solution s = store_.solution(p->id, f[2]).value_or(Solution{});
        s.data = c.bindata;
        if (L == "G" && need(3)) s.stats = f[3];
        s.attempts += 1;
        s.date = sqlDateTime();
        store_.saveSolution(p->id, f[2], s);
        return framed("*OKI");
    }
    if (L == "A" || L == "a" || L == "I") {
        if (!need(2)) return framed(kMalformed);
        auto p = pupilOf(c, f[1]);
        if (!p) return framed(kDenied);
        auto s = store_.solution(p->id, f[2]);
        if (L == "A") return s ? raw(s->data) : framed(kNotFound);
        // A level or picture may arrive before the work itself; it then creates the record,
        // without counting an attempt or setting a date.
        Solution v = s.value_or(Solution{});
        if (L == "a") {
            if (!need(3)) return framed(kMalformed);
            v.level = f[3];
        } else {
            v.png = c.bindata;
        }
        store_.saveSolution(p->id, f[2], v);
        return framed("*OKI");
    }

    // --- Pupils and groups of the teacher (administration screens) ---
    if (L == "J" || L == "j" || L == "5") {
        if (!need(1) || !userIs(c, f[1])) return framed(kDenied);
        std::vector<Pupil> all = store_.pupils(c.account);
        std::size_t start = 0, end = all.size();
        if (L == "j" && need(3)) {
            start = std::size_t(std::clamp<Id>(parseId(f[2]).value_or(0), 0, Id(all.size())));
            // The lower bound is start, so a reversed range becomes empty instead of running past
            // the list. With 30 pupils, "10" and "20" give the indexes 10 to 19; an unreadable end
            // means the whole rest.
            end = std::size_t(std::clamp<Id>(parseId(f[3]).value_or(Id(all.size())), Id(start), Id(all.size())));
        }
        std::string out = "*OKI*";
        bool first = true;
        for (std::size_t i = start; i < end; ++i) {
            const Pupil& p = all[i];
            if (L == "5" && need(2) && p.name.find(f[2]) == std::string::npos) continue;
            // Class codes go back only to their own teacher, who sets and exports them.
            std::string pw = unseal(p.pwsealed).value_or("");
            const std::string pid = std::to_string(p.id);
            // Pupil rows and result rows both have seven fields. The second is the pupil's name
            // here and empty in a result row, which tells the two apart.
            out += (first ? "" : "%") + pid + "^" + field(p.name) + "^" + field(pw) + "^" + pid + "^^^";
            first = false;
            // The pupil's results follow it: key, "", scene id, scene name, last attempt, attempts, level.
            for (const auto& [scene, sol] : store_.solutions(p.id)) {
                // Stays empty when the scene key is not a number, or when the scene is gone or no
                // longer readable for the teacher; the result row is still sent.
                std::string name;
                if (auto sid = parseId(scene))
                    if (auto it = readable(Kind::Scene, *sid, c.account)) name = it->name;
                out += "%" + pid + "^^" + field(scene) + "^" + field(name) + "^" + field(sol.date) + "^" +
                       std::to_string(sol.attempts) + "^" + field(sol.level);
            }
        }
        return framed(out);
    }
    if (L == "t") {
        if (!need(3) || !userIs(c, f[1])) return framed(kDenied);
        if (!goodName(f[2]) || !goodName(f[3])) return framed(kBadName);
        if (store_.pupilByName(c.account, f[2])) return framed(kNameTaken);
        Pupil p;
        p.owner = c.account, p.name = f[2], p.pwsealed = seal(f[3]);
        return store_.addPupil(p) ? framed("*OKI") : framed(kBadName);
    }
    if (L == "Q") {
        if (!need(3)) return framed(kMalformed);
        if (!goodName(f[2]) || !goodName(f[3])) return framed(kBadName);
        auto p = pupilOf(c, f[1]);
        if (!p) return framed(kDenied);
        // Finding the pupil itself under the name is fine: that is a change of code without a
        // change of name.
        if (auto other = store_.pupilByName(c.account, f[2]); other && other->id != p->id) return framed(kNameTaken);
        p->name = f[2], p->pwsealed = seal(f[3]);
        return store_.updatePupil(*p) ? framed("*OKI") : framed(kBadName);
    }
    if (L == "q") {
        if (!need(1)) return framed(kMalformed);
        auto id = parseId(f[1]);
        return id && store_.deletePupil(c.account, *id) ? framed("*OKI") : framed(kNotFound);
    }
    if (L == "4") {
        if (!need(1) || !userIs(c, f[1])) return framed(kDenied);
        store_.deletePupils(c.account);
        return framed("*OKI");
    }
    if (L == "6") {
        if (!need(1) || !userIs(c, f[1])) return framed(kDenied);
        std::string out = "*OKI*";
        bool first = true;
        for (const Group& g : store_.groups(c.account)) {
            out += std::string(first ? "" : "\xC2\xA7") + std::to_string(g.id) + "^" + groupField(g.name) + "^" +
                   groupField(g.prefixes) + "^" + (g.sceneeditor ? "1" : "0") + "^" + (g.deviceeditor ? "1" : "0");
            first = false;
        }
        return framed(out);
    }
    if (L == "7" || L == "8") {
        if (!need(5)) return framed(kMalformed);
        Group g;
        // "7" creates and has the account id in field 1, "8" edits and has the group id there.
        // g.id thus decides below whether a group found under the name is a clash or the group
        // being edited.
        if (L == "7") {
            if (!userIs(c, f[1])) return framed(kDenied);
        } else {
            auto id = parseId(f[1]);
            if (!id) return framed(kMalformed);
            g.id = *id;
        }
        if (!goodName(f[2])) return framed(kBadName);
        if (auto other = store_.groupByName(c.account, f[2]); other && other->id != g.id) return framed(kNameTaken);
        g.owner = c.account, g.name = f[2], g.prefixes = f[3], g.sceneeditor = f[4] == "1", g.deviceeditor = f[5] == "1";
        return store_.saveGroup(g) ? framed("*OKI") : framed(kNotFound);
    }
    if (L == "9") {
        if (!need(1)) return framed(kMalformed);
        auto id = parseId(f[1]);
        return id && store_.deleteGroup(c.account, *id) ? framed("*OKI") : framed(kNotFound);
    }
    return framed(kUnknown);
}

// Tells whether the account already belongs to the session as master, as holder of a slot or as a
// bound peer. Such callers are spared the test for guessed session numbers.
bool Service::holdsSession(const Call& c, const MSession& m) {
    if (m.master == c.account) return true;
    for (const MSlot& x : store_.slots(m.id))
        if (x.account == c.account) return true;
    for (int p = 0; p < kPeers; ++p)
        if (store_.peerAccount(m.id, p) == std::optional<Id>(c.account)) return true;
    return false;
}

// Free and lock limits are the same, so there is no growing delay: a sign-in session stops after
// joinMisses wrong numbers and an address after three times as many, 10 and 30 for example.
bool Service::joinRefused(const Call& c, std::int64_t now) const {
    const int misses = settings_.joinMisses;
    return throttled(joinFails_, "s:" + c.sidHash, misses, misses, now) ||
           throttled(joinFails_, "p:" + c.peer, misses * 3, misses * 3, now);
}

void Service::joinMissed(const Call& c, std::int64_t now) {
    const int misses = settings_.joinMisses;
    fail(joinFails_, "s:" + c.sidHash, misses, now, "multi-user session numbers of a sign-in session");
    fail(joinFails_, "p:" + c.peer, misses * 3, now, "multi-user session numbers from an address");
}

Service::Reply Service::sessions(Call& c) {
    const auto& f = c.f;
    const std::string& L = f[0];
    auto need = [&](std::size_t n) { return f.size() >= n + 1; };
    std::int64_t now = wallMs();
    // Done before the lookup, so that an expired session is not found by the very request that
    // should have ended it.
    store_.dropSessionsOlderThan(now - kSessionExpiryMs);

    // Creating is handled ahead of the other requests because it alone has no session number in
    // field 1.
    if (L == "0") {
        if (!need(3)) return framed(kMalformed);
        if (!userIs(c, f[1])) return framed(kDenied);
        auto scene = xyzcrypt::fromHex(f[3]);
        if (!scene) return framed(kMalformed);
        MSession m;
        m.master = c.account, m.server = f[2], m.scene = std::move(*scene), m.status = "1", m.heartbeat = now;
        Id id = store_.addSession(m);
        if (id && grants_) {
            auto it = signedIn_.find(c.sidHash);
            // Needs a session opened with a password: one opened with an account code can create a
            // multi-user session but is not entered as a relay master. grants_ may be null, and
            // then nothing is entered.
            if (it != signedIn_.end() && !it->second.code) grants_->addMaster(c.sidHash);
        }
        return id ? framed("*OKI*" + std::to_string(id)) : framed(kFull);
    }
    if (!need(1)) return framed(kMalformed);
    // Session numbers cannot be swept, and a mistyped number stops only the one who types it.
    auto sid = parseId(f[1]);
    auto m = sid ? store_.session(*sid) : std::nullopt;
    if (!m || !holdsSession(c, *m)) {
        // Tested before the answer depends on whether the session exists, so a caller who is held
        // back gets the same code for right and wrong numbers. Only a number without a session
        // counts as a miss.
        if (joinRefused(c, now)) return framed(kTooMany);
        if (!m) {
            joinMissed(c, now);
            return framed(kNotFound);
        }
    }
    // Empty when the field is missing, not a number or outside 1 to 8, so the callers need a
    // single test.
    auto slotNumber = [&](std::size_t i) -> std::optional<int> {
        if (!need(i)) return std::nullopt;
        auto n = parseId(f[i]);
        if (!n || *n < 1 || *n > kSlots) return std::nullopt;
        return int(*n);
    };
    // A pupil killed or cut off sends no status: its slot is left after slotIdleMs, so the master puts the
    // initial program back and another pupil may take it.
    auto leaveSilent = [&] {
        for (const MSlot& x : store_.slots(m->id)) {
            // A slot without a recorded time, for example after a restart, gets the current one
            // and a full idle period instead of being dropped at once.
            auto [seen, fresh] = slotSeen_.try_emplace({m->id, x.slot}, now);
            if (fresh || now - seen->second <= settings_.slotIdleMs) continue;
            store_.dropSlot(m->id, x.slot);
            slotSeen_.erase(seen);
            if (grants_) grants_->dropHolder(m->id, x.slot);
        }
    };
    // Describes the slots as eight records joined by "$". A record's position is its slot number,
    // so free slots are sent too: with "Ann" in slot 1 at status 3 and no counter, the text begins
    // "*OKI*3*Ann$0*$0*".
    auto pieces = [&](bool withCounter) {
        leaveSilent();
        std::vector<MSlot> slots = store_.slots(m->id);
        std::string out = "*OKI*";
        for (int s = 1; s <= kSlots; ++s) {
            MSlot v;
            for (const MSlot& x : slots)
                if (x.slot == s) v = x;
            if (s > 1) out += "$";
            out += (v.status.empty() ? "0" : v.status) + "*" + (withCounter ? std::to_string(v.counter) + "*" : "") +
                   field(v.alias);
        }
        return out;
    };

    if (L == "1") {
        if (!need(2)) return framed(kMalformed);
        if (!goodName(f[2])) return framed(kBadName);
        // Status "2" closes the session to newcomers, who get the same answer as for a wrong
        // number. Those already in a slot go on.
        if (m->status == "2") return framed(kNotFound);
        std::vector<MSlot> slots = store_.slots(m->id);
        for (int s = 1; s <= kSlots; ++s) {
            bool used = std::any_of(slots.begin(), slots.end(), [&](const MSlot& x) { return x.slot == s; });
            if (used) continue;
            MSlot v;
            v.slot = s, v.alias = f[2], v.status = "0", v.account = c.account;
            store_.saveSlot(m->id, v);
            // Overwrites whatever time a former holder of the slot left behind; an old value would
            // make leaveSilent() drop the newcomer straight away.
            slotSeen_[{m->id, s}] = now;
            // Records the sign-in session and not the account, since class-code pupils share one
            // account and the relay has to tell them apart.
            if (grants_) grants_->setHolder(m->id, s, c.sidHash);
            return framed("*OKI*" + std::to_string(s) + "*" + m->server + "*" + m->relay + "*" + xyzcrypt::toHex(m->scene));
        }
        return framed(kFull);
    }
    if (L == "2") {
        if (!need(3)) return framed(kMalformed);
        if (m->master != c.account) return framed(kDenied);
        // A relay id binds the session to the relay session this sign-in session opened, and no other.
        if (grants_) {
            auto relay = parseId(f[3]);
            // Anything that is not a number from 1 to 4294967295 names no relay session: it is
            // stored as text below but bound to nothing. The range makes the conversion to 32 bits
            // exact.
            if (relay && *relay > 0 && *relay <= 0xFFFFFFFFLL) {
                if (grants_->owner(std::uint32_t(*relay)) != std::optional<std::string>(c.sidHash)) return framed(kDenied);
                grants_->bind(std::uint32_t(*relay), m->id);
            }
        }
        m->status = f[2], m->relay = f[3], m->heartbeat = now;
        store_.updateSession(*m);
        // The master's list includes the counters: one that has risen means that the slot has a
        // new solution to fetch with "5".
        return framed(pieces(true));
    }
    if (L == "3" || L == "4") {
        auto s = slotNumber(2);
        if (!s || !need(3)) return framed(kMalformed);
        std::vector<MSlot> slots = store_.slots(m->id);
        auto it = std::find_if(slots.begin(), slots.end(), [&](const MSlot& x) { return x.slot == *s; });
        if (it == slots.end()) return framed(kNotFound);
        if (it->account != c.account) return framed(kDenied);  // only the account that joined into it
        it->status = f[3];
        // Both requests are signs of life, so a pupil who changes nothing has to go on sending "4"
        // to keep the slot.
        slotSeen_[{m->id, *s}] = now;
        // "3" brings a solution with the status, "4" the status alone. The counter moves only for
        // "3", so that plain status messages do not make the master fetch the solution again.
        if (L == "3") {
            it->solution = c.bindata;
            it->counter += 1;
        }
        store_.saveSlot(m->id, *it);
        return framed(pieces(false));
    }
    if (L == "5") {
        auto s = slotNumber(2);
        if (!s) return framed(kMalformed);
        if (m->master != c.account) return framed(kDenied);
        for (const MSlot& x : store_.slots(m->id))
            if (x.slot == *s) return raw(x.solution);
        return framed(kNotFound);
    }
    if (L == "D") {
        // The master drops a slot (a stranger who joined, a pupil who left).
        auto s = slotNumber(2);
        if (!s) return framed(kMalformed);
        if (m->master != c.account) return framed(kDenied);
        store_.dropSlot(m->id, *s);
        return framed(pieces(false));
    }
    if (L == "E") {
        // Who joined each slot, for the master: slot^alias^account name, "%"-separated.
        if (m->master != c.account) return framed(kDenied);
        std::string out = "*OKI*";
        bool first = true;
        for (const MSlot& x : store_.slots(m->id)) {
            auto a = store_.accountById(x.account);
            out += (first ? "" : "%") + std::to_string(x.slot) + "^" + field(x.alias) + "^" + (a ? field(a->name) : "");
            first = false;
        }
        return framed(out);
    }
    if (L == "7" || L == "8" || L == "9" || L == "A" || L == "C") {
        if (!need(2)) return framed(kMalformed);
        auto p = parseId(f[2]);
        if (!p || *p < 1 || *p > kPeers) return framed(kMalformed);
        // Kept as 1 to 8. The phase, account and free calls of the store take peer - 1, but
        // setSignal() and signal() take this number unchanged; writer and reader agree on that, so
        // neither can be changed alone.
        int peer = int(*p);  // peer slot + 1
        if (L == "7") return framed("*OKI*" + store_.peerPhase(m->id, peer - 1));
        // Writes: the master, or the account that took the peer slot.
        if (L != "A" && m->master != c.account && store_.peerAccount(m->id, peer - 1) != std::optional<Id>(c.account))
            return framed(kDenied);
        if (L == "8") {
            if (!need(3) || !parseId(f[3])) return framed(kMalformed);
            store_.setPeerPhase(m->id, peer - 1, f[3]);
            return framed("*OKI*");
        }
        if (L == "C") {
            store_.freePeer(m->id, peer - 1);
            return framed("*OKI*");
        }
        if (!need(3)) return framed(kMalformed);
        auto type = parseId(f[3]);
        // The type picks one of four signals of a peer. The range is checked once for the write
        // "9" and the read "A".
        if (!type || *type < 1 || *type > 4) return framed(kMalformed);
        if (L == "9") {
            store_.setSignal(m->id, peer, int(*type), c.bindata);
            return framed("*OKI*");
        }
        // A signal not yet written gives an empty byte answer, not a refusal, so the other side
        // can simply ask again.
        return raw(store_.signal(m->id, peer, int(*type)).value_or(Bytes{}));
    }
    if (L == "B") {
        // The peer a pupil gets is the one the master opened for its slot: slot - 1. The first free row
        // would not do, since the master's own phase writes create rows.
        std::optional<int> slot;
        // Class-code pupils share their teacher's account: the sign-in session tells them apart.
        if (grants_) slot = grants_->heldSlot(m->id, c.sidHash);
        else
            for (const MSlot& x : store_.slots(m->id))
                if (x.account == c.account) {
                    slot = x.slot;
                    break;
                }
        if (!slot || *slot < 1 || *slot > kPeers) return framed(kDenied);
        // Slot 3 gets peer 2. Binding the account is what lets it pass the ownership test above
        // for its later writes "8", "9" and "C".
        store_.bindPeer(m->id, *slot - 1, c.account);
        return framed("*OKI*" + std::to_string(*slot - 1));
    }
    return framed(kUnknown);
}

Service::Reply Service::sharing(Call& c) {
    const auto& f = c.f;
    const std::string& L = f[0];
    auto need = [&](std::size_t n) { return f.size() >= n + 1; };

    if (L == "0" || L == "1" || L == "2" || L == "3") {
        if (!need(1)) return framed(kMalformed);
        if (!userIs(c, f[1])) return framed(kDenied);
        // "0" lists own and shared scenes and "1" adds the global ones; "2" and "3" do the same
        // but keep only writable shared scenes.
        bool global = L == "1" || L == "3";
        bool writeOnly = L == "2" || L == "3";
        std::string out = "*OKI*";
        for (const Item& it : store_.list(Kind::Scene, c.account, true, true, global, writeOnly))
            if (sees(c, it))
                out += field(it.name) + "%" + it.date + "%" + std::to_string(it.owner) + "%" + std::to_string(it.id) + ";";
        return plain(out);
    }
    if (L == "X" || L == "4") {
        // "X" has the scene id in field 1 and no account id, "4" has the account id first and the
        // scene id in field 2.
        std::size_t at = L == "X" ? 1 : 2;
        if (!need(at)) return framed(kMalformed);
        if (L == "4" && !userIs(c, f[1])) return framed(kDenied);
        auto id = parseId(f[at]);
        auto it = id ? readable(Kind::Scene, *id, c.account) : std::nullopt;
        if (!it || !sees(c, *it)) return framed(kNotFound);
        return plain("*OKI*" + xyzcrypt::toHex(it->data));
    }
    if (L == "5" || L == "6" || L == "7") {
        if (!need(2)) return framed(kMalformed);
        if (!userIs(c, f[1])) return framed(kDenied);
        // "6" looks for a scene the caller may write, "5" and "7" for one that can be read. "7"
        // answers with the id alone, the others with the content.
        auto it = findByName(Kind::Scene, c.account, beforeTab(f[2]), L == "6");
        // The editor's list offers the shipped scenes beside the writable ones, so they open from it too
        // (saving one makes the user's own scene; the shipped one is never written).
        if (!it && L == "6")
            for (const Item& g : store_.list(Kind::Scene, c.account, false, false, true, false))
                if (g.name == beforeTab(f[2]) && (it = store_.byId(Kind::Scene, g.id))) break;
        if (!it || !sees(c, *it)) return framed(kNotFound);
        if (L == "7") return framed("*OKI*" + std::to_string(it->id));
        return plain("*OKI*" + xyzcrypt::toHex(it->data));
    }
    if (L == "S" || L == "V") {
        // Issuing a token and ending every share of an item (grants and tokens) are its owner's.
        if (!need(L == "S" ? 3 : 2)) return framed(kMalformed);
        // Letters other than "s" and "d" end up as Program, which the next line refuses: programs
        // are not shared by token.
        Kind k = f[1] == "s" ? Kind::Scene : f[1] == "d" ? Kind::Device : Kind::Program;
        if (k == Kind::Program) return framed(kMalformed);
        auto id = parseId(f[2]);
        auto it = id ? store_.byId(k, *id) : std::nullopt;
        if (!it) return framed(kNotFound);
        if (it->owner != c.account) return framed(kDenied);
        if (L == "V") {
            store_.revokeShares(k, it->id);
            return framed("*OKI*");
        }
        std::string token = randomToken(20);
        // The right is fixed when the token is made: "w" gives write access, and any other text in
        // the field gives read access only.
        store_.addToken(token, k, it->id, f[3] == "w", c.account);
        return framed("*OKI*" + token);
    }
    if (L == "T") {
        if (!need(1)) return framed(kMalformed);
        auto t = store_.token(f[1]);
        auto it = t ? store_.byId(t->kind, t->item) : std::nullopt;
        if (!it) return framed(kNotFound);
        // The owner needs no grant on their own item and still gets the normal answer. For others
        // the grant is what readable() and the lists go by from now on.
        if (it->owner != c.account) store_.setGrant(t->kind, it->id, c.account, t->write);
        return framed("*OKI*" + kindLetter(t->kind) + "*" + std::to_string(it->id) + "*" + it->name);
    }
    return framed(kUnknown);
}

}  // namespace vsrv
