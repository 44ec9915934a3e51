// The engine HTTP client against the service's own HTTP server in this process, and the service's
// request handling called directly: decoding, refusals, pupils and groups, secrets at rest.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/core/text.h"
#include "engine/net/http.h"
#include "server/httpserver.h"
#include "server/service.h"
#include "server/store.h"
#include "storage/framing.h"
#include "storage/landscodec.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"

namespace {

using eng::net::HttpClient;
using eng::net::HttpRequest;

// An echo server: answers with what it understood of the request.
struct EchoServer {
    // The handler writes what parseForm() found as lines of text, so the tests can check the
    // client's encoding by searching the answer for a line.
    vsrv::HttpServer server{[](const vsrv::HttpRequest& r) {
        vsrv::HttpResponse out;
        vsrv::Form form;
        bool ok = vsrv::parseForm(r, form);
        std::ostringstream s;
        s << r.method << " " << r.path << " ok=" << ok << "\n";
        for (const auto& [k, v] : form.fields) s << "field " << k << "=" << v << "\n";
        for (const auto& [k, f] : form.files)
            s << "file " << k << " name=" << f.fileName << " type=" << f.contentType << " size=" << f.data.size() << "\n";
        // The line is written even without a cookie, so "cookie=\n" shows that none was sent.
        s << "cookie=" << r.header("cookie").value_or("") << "\n";
        if (r.path == "/setcookie") out.headers.emplace_back("Set-Cookie", "k=v1; Path=/");
        out.headers.emplace_back("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
        // Far beyond the 1000 bytes that the limit test allows.
        if (r.path == "/big") s << std::string(200000, 'x');
        out.body = s.str();
        return out;
    }};
    std::thread thread;
    int port = 0;
    EchoServer() {
        // listen() gives the real port before the thread starts, so url() is usable as soon as the
        // constructor returns.
        port = server.listen(0);
        thread = std::thread([this] { server.run(); });
    }
    ~EchoServer() {
        // run() has to be told to end first, or join() would wait for it forever.
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// Carries one request from start to answer. Callers that need status or headers pass out; the
// others get the body text, or "<timeout>" after 5 s.
std::string run(HttpClient& c, HttpRequest r, eng::net::HttpResponse* out = nullptr) {
    auto id = c.start(std::move(r));
    if (!c.wait(id, 5000)) return "<timeout>";
    // Progress is read before take() hands the answer over, while the client still holds the
    // request.
    EXPECT_EQ(c.progress(id), 1.0f);
    auto resp = c.take(id);
    if (out) *out = *resp;
    return resp->text();
}

}  // namespace

TEST(HttpClient, MethodsFormsAndHeaders) {
    EchoServer echo;
    HttpClient c;
    HttpRequest get;
    // The plus sign stands for a space in a query, so the server is expected to report "two
    // words".
    get.url = echo.url("/x?a=1&b=two+words");
    eng::net::HttpResponse r;
    std::string body = run(c, get, &r);
    EXPECT_NE(body.find("GET /x ok=1"), std::string::npos);
    EXPECT_NE(body.find("field b=two words"), std::string::npos);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.contentLength(), std::int64_t(r.body.size()));
    EXPECT_EQ(r.header("last-modified"), std::optional<std::string>("Wed, 21 Oct 2015 07:28:00 GMT"));

    // HEAD has the same headers as GET but no body: the text is empty while the announced length
    // stays above zero.
    HttpRequest head = get;
    head.method = HttpRequest::Method::Head;
    body = run(c, head, &r);
    EXPECT_TRUE(body.empty());
    EXPECT_GT(r.contentLength(), 0);

    HttpRequest form;
    form.method = HttpRequest::Method::Post;
    form.url = echo.url("/f");
    // The first value holds the characters that separate and escape form fields, so it arrives
    // whole only if the client escapes it. The second is one accented letter as two UTF-8 bytes.
    form.fields = {{"datas", "A B&C=D%"}, {"icon", "\xC3\xA9"}};
    body = run(c, form);
    EXPECT_NE(body.find("field datas=A B&C=D%\n"), std::string::npos) << body;
    EXPECT_NE(body.find("field icon=\xC3\xA9\n"), std::string::npos);

    // Multipart with a file field of no bytes and its declared type.
    form.file = eng::net::HttpFile{};
    form.file->contentType = "multipart/form-data";
    body = run(c, form);
    EXPECT_NE(body.find("field datas=A B&C=D%\n"), std::string::npos) << body;
    // Neither a field name nor a file name was set, and both arrive as "bindata". The empty file
    // is still sent as a part with size 0.
    EXPECT_NE(body.find("file bindata name=bindata type=multipart/form-data size=0"), std::string::npos) << body;
    // More than 64 KiB, so the upload does not fit in a single buffer of that size.
    form.file->data = eng::Bytes(70000, 0xAB);
    form.file->contentType = "application/octet-stream";
    body = run(c, form);
    EXPECT_NE(body.find("type=application/octet-stream size=70000"), std::string::npos) << body;
}

TEST(HttpClient, CookiesPerClientManyInFlightLimitsAndFailures) {
    EchoServer echo;
    // Two clients, to show that a cookie set for one is not sent by the other.
    HttpClient a, b;
    HttpRequest set;
    set.url = echo.url("/setcookie");
    run(a, set);
    HttpRequest get;
    get.url = echo.url("/y");
    EXPECT_NE(run(a, get).find("cookie=k=v1"), std::string::npos);
    EXPECT_NE(run(b, get).find("cookie=\n"), std::string::npos);  // another client, another jar

    // The requests are started together before the first wait, then matched to their answers by
    // id. The space after the number in the search keeps "/n1" from matching "/n10".
    std::vector<eng::net::RequestId> ids;
    for (int i = 0; i < 20; ++i) {
        HttpRequest r;
        r.url = echo.url("/n" + std::to_string(i));
        ids.push_back(a.start(r));
    }
    EXPECT_GT(a.inFlight(), 0u);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(a.wait(ids[std::size_t(i)], 5000));
        EXPECT_NE(a.take(ids[std::size_t(i)])->text().find("GET /n" + std::to_string(i) + " "), std::string::npos);
    }

    // An answer beyond the body limit fails instead of filling memory.
    a.setMaxBodyBytes(1000);
    HttpRequest big;
    big.url = echo.url("/big");
    auto id = a.start(big);
    // wait() is true for a request that ended in failure too; completed and error tell the two
    // apart.
    ASSERT_TRUE(a.wait(id, 5000));
    auto r = a.take(id);
    EXPECT_FALSE(r->completed);
    EXPECT_EQ(r->error, "answer too large");

    // A peer that accepts the connection and never answers: the time-out ends it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::listen(fd, 4);
    // The socket was bound with port 0, so the port the kernel chose has to be read back before a
    // URL can name it.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    HttpRequest slow;
    slow.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    // Well below the 5 s given to wait(), so a true result there means the client's own time-out
    // ended the request.
    slow.timeoutSeconds = 0.3;
    id = b.start(slow);
    ASSERT_TRUE(b.wait(id, 5000));
    r = b.take(id);
    EXPECT_FALSE(r->completed);
    EXPECT_FALSE(r->ok());
    // Cancelled: nothing to take afterwards.
    slow.timeoutSeconds = 0;
    // Started and cancelled at once. The listening socket stays open until the end, so the request
    // could not have failed for want of a peer.
    id = b.start(slow);
    b.cancel(id);
    EXPECT_FALSE(b.take(id));
    ::close(fd);
}

namespace {

// Calls the service directly, without sockets, on a fresh database. SetUp() creates the account
// "t" and signs in, leaving its cookie and id in the members. raw() sends whatever cookie holds at
// that moment, so tests change identity by clearing or replacing it, and go back to the teacher by
// restoring a saved copy.
struct ServiceTest : testing::Test {
    std::string dir;
    std::unique_ptr<vsrv::Store> store;
    std::unique_ptr<vsrv::Service> service;
    std::string cookie;
    std::string id;

    void SetUp() override {
        dir = testing::TempDir() + "/vantor_service_" + std::to_string(::getpid());
        // A folder left by an earlier run with the same process id would bring its accounts along,
        // so it is removed before the new one is made.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string err;
        store = vsrv::openSqliteStore(dir + "/db", err);
        ASSERT_TRUE(store) << err;
        vsrv::ServiceSettings settings;
        settings.bundleDir = dir + "/bundles";
        service = std::make_unique<vsrv::Service>(*store, vsrv::Bytes(32, 9), settings);
        ASSERT_TRUE(service->createAccount("t", "pw", err)) << err;
        // The member cookie is still empty here, so this request goes out without one and the
        // answer supplies it.
        vsrv::HttpResponse r = raw("xyz2", "u*t**pw");
        // Keeps the name=value part alone: "k=v1; Path=/" becomes "k=v1", which is the form raw()
        // puts into its cookie header.
        for (const auto& [k, v] : r.headers)
            if (k == "Set-Cookie") cookie = v.substr(0, v.find(';'));
        std::string a;
        xyzframe::unframe(r.body, a);
        id = eng_split(a);
    }
    void TearDown() override {
        // The service was built on *store, so it is released first; the files go last, once the
        // store is closed.
        service.reset();
        store.reset();
        std::filesystem::remove_all(dir);
    }
    // Takes the id out of a sign-in answer: "*OKI*12*x" gives "12", and so does "*OKI*12" since a
    // missing star takes the rest. A refusal gives an empty string, which the tests check with
    // ASSERT_FALSE(id.empty()).
    static std::string eng_split(const std::string& a) {
        // "*OKI*id*..."
        if (a.rfind("*OKI*", 0) != 0) return "";
        return a.substr(5, a.find('*', 5) - 5);
    }
    // Builds the request as the HTTP server would hand it over, with the scrambled text in the
    // form field "datas". The whole response is returned for tests that need its headers, mainly
    // for Set-Cookie.
    vsrv::HttpResponse raw(const std::string& script, const std::string& text) {
        vsrv::HttpRequest r;
        r.method = "POST";
        r.path = "/xyz/" + script + ".php";
        r.body = "datas=" + xyzcrypt::CryptString(text);
        r.headers.emplace_back("content-type", "application/x-www-form-urlencoded");
        if (!cookie.empty()) r.headers.emplace_back("cookie", cookie);
        return service->handle(r);
    }
    // Returns the unframed text, or the body as it stands when it is not framed. The response
    // headers are dropped, so a sign-in made through call() does not change the cookie member.
    std::string call(const std::string& text, const std::string& script = "xyz2") {
        std::string body = raw(script, text).body, a;
        if (!xyzframe::unframe(body, a)) return body;
        return a;
    }
};

}  // namespace

TEST(RequestDecoder, Table) {
    std::vector<std::string> f;
    EXPECT_TRUE(vsrv::decodeRequest(xyzcrypt::CryptString("u*a**b"), f));
    // Two stars in a row enclose an empty field, which must be kept: dropping it would move "b"
    // into the wrong position.
    EXPECT_EQ(f, (std::vector<std::string>{"u", "a", "", "b"}));
    // The scrambled text is lower-cased as a whole and must still decode to the same fields, with
    // the command's capital "R" intact.
    EXPECT_TRUE(vsrv::decodeRequest([] { std::string s = xyzcrypt::CryptString("R*1"); for (char& ch : s) ch = char(std::tolower(ch)); return s; }(), f));
    EXPECT_EQ(f, (std::vector<std::string>{"R", "1"}));
    // Among the refused inputs are an empty one, a command without its star, a two-letter command
    // and a scrambled text that has lost its first two characters.
    for (std::string bad : {std::string(), std::string("!!!"), xyzcrypt::CryptString("u"), xyzcrypt::CryptString("uu*"),
                            xyzcrypt::CryptString("R*1").substr(2), std::string("ZZZZZZZZZZ")})
        EXPECT_FALSE(vsrv::decodeRequest(bad, f)) << bad;
}

TEST_F(ServiceTest, SecretsAreNeverStoredInTheClear) {
    ASSERT_FALSE(id.empty());
    // Creates the pupil "ann" of group "g" with a class code, the first of the two secrets looked
    // for in the file below.
    EXPECT_EQ(call("t*" + id + "*g:ann*classcode42"), "*OKI");
    // The teacher sees and exports the class code; the file on disk holds neither secret.
    EXPECT_NE(call("J*" + id).find("^g:ann^classcode42^"), std::string::npos);
    EXPECT_EQ(call("O*" + id + "*g:ann*wrong"), "*NO2*");
    EXPECT_EQ(call("O*" + id + "*g:ann*classcode42").substr(0, 5), "*OKI*");
    EXPECT_EQ(call("J*" + id), "*NO5*");  // the session now has the pupil's rights
    // Both are released before the file is read, so the search runs on the database as it is left
    // on disk.
    store.reset();
    service.reset();
    std::ifstream db(dir + "/db", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("classcode42"), std::string::npos);
    EXPECT_NE(all.find("$argon2"), std::string::npos);  // a hash is there ...
    EXPECT_EQ(all.find("*t*pw"), std::string::npos);  // ... never the password
}

TEST_F(ServiceTest, RefusalsAndAdministration) {
    ASSERT_FALSE(id.empty());
    // The rows run from top to bottom on one session, and the order matters: the "7*" row creates
    // the group that the "3*" row reads back. The rest are refusals that must not disturb it.
    struct Row {
        std::string text, script, answer;
    } rows[] = {
        {"u*t**bad", "xyz2", "*NO2*"},
        {"u*unknow**unknow", "xyz2", "*NO2*"},
        {"C*1*x*y", "xyz2", "*NO5*"},
        {"X*a%b*00*" + id, "xyz2", "*NO6*"},
        {"X*ok*0G*" + id, "xyz2", "*NO7*"},  // not hex
        {"X*ok*00*999", "xyz2", "*NO5*"},   // another user's id
        {"D*nothing*" + id, "xyz2", "*NO1*"},
        {"R", "xyz2", "*NO7*"},
        {"V*1", "xyz2", "*NO8*"},
        {"q*999", "xyz2", "*NO1*"},
        {"7*" + id + "*g*lesson;maze*1*0", "xyz2", "*OKI"},
        {"3*" + id + "*g", "xyz2", "*OKI$lesson;maze$1$0"},
        {"1*12345*al", "xyz5", "*NO1*"},
        {"S*s*1*r", "xyz7", "*NO1*"},
        {"T*NOPE", "xyz7", "*NO1*"},
    };
    for (const Row& r : rows) EXPECT_EQ(call(r.text, r.script), r.answer) << r.text;
    std::string groups = call("6*" + id);
    EXPECT_NE(groups.find("^g^lesson;maze^1^0"), std::string::npos) << groups;
    // The id lies between "*OKI*" and the first "^": "*OKI*3^g^..." gives "3".
    std::string gid = groups.substr(5, groups.find('^') - 5);
    // Changes the group by id, name included, so the next line has to ask for "g2" and gets the
    // new list and flags.
    EXPECT_EQ(call("8*" + gid + "*g2*x*0*1"), "*OKI");
    EXPECT_EQ(call("3*" + id + "*g2"), "*OKI$x$0$1");
    EXPECT_EQ(call("9*" + gid), "*OKI");
    // Signed out: refused again.
    EXPECT_EQ(call("Y*" + id), "*OKI*");
    EXPECT_NE(call("R*" + id).substr(0, 5), "*OKI*");
    // The cookie is still sent, but signing out ended its session, so the refusal differs from the
    // *NO5* given for missing rights.
    EXPECT_EQ(call("6*" + id), "*NO3*");
    // The other refused rows were well formed and do not count as malformed.
    EXPECT_EQ(service->malformedCount(), 1u);  // "R" without its "*"
}

TEST_F(ServiceTest, ConnectionCodesSignIn) {
    std::string code = call("e*" + id);
    ASSERT_EQ(code.substr(0, 5), "*OKI*");
    // Without the teacher's cookie, the code alone has to open the session.
    cookie.clear();
    // Compares as many characters as "*OKI*" and the id take, ignoring whatever follows them in
    // the answer.
    EXPECT_EQ(call("E*" + code.substr(5)).substr(0, 5 + id.size()), "*OKI*" + id);
    EXPECT_EQ(call("E*WRONGCODE"), "*NO2*");
}

TEST_F(ServiceTest, ConnectionCodeSessionsHaveAPupilsRights) {
    // The setting for the checks below: two pupils in one group, a group whose entry "lesson"
    // admits the scene "lesson one", and a second scene that it does not admit.
    ASSERT_EQ(call("t*" + id + "*g1:ann*cc1"), "*OKI");
    ASSERT_EQ(call("t*" + id + "*g1:bob*cc2"), "*OKI");
    ASSERT_EQ(call("7*" + id + "*g1*lesson*0*0"), "*OKI");
    ASSERT_EQ(call("X*teacher scene*00*" + id).substr(0, 4), "*OKI");
    ASSERT_EQ(call("X*lesson one*00*" + id).substr(0, 4), "*OKI");
    std::string code = call("e*" + id).substr(5);
    std::string teacher = cookie;
    // Opens a new session from the code. The old cookie is cleared first so that the request does
    // not carry the previous identity, and the result tells whether a new cookie came back.
    auto codeSession = [&] {
        cookie.clear();
        for (const auto& [k, v] : raw("xyz2", "E*" + code).headers)
            if (k == "Set-Cookie") cookie = v.substr(0, v.find(';'));
        return !cookie.empty();
    };
    ASSERT_TRUE(codeSession());
    // Bob signs in just to learn his pupil id. The second codeSession() then starts afresh, so the
    // refusals that follow are tested with no pupil signed in.
    std::string bob = call("O*" + id + "*g1:bob*cc2").substr(5);
    ASSERT_TRUE(codeSession());
    // Before the pupil's own sign-in: no group, so no group's scenes, and no writes.
    EXPECT_EQ(call("!*" + id + "*lesson one"), "*NO1*");
    // Includes saving under "g1:mine", which is allowed further down once ann has signed in. The
    // refusal here therefore comes from the missing pupil, not from the name.
    for (std::string denied : {"J*" + id, "t*" + id + "*g1:eve*x", "e*" + id, "D*teacher scene*" + id, "4*" + id,
                               "X*g1:mine*00*" + id})
        EXPECT_EQ(call(denied), "*NO5*") << denied;
    std::string ann = call("O*" + id + "*g1:ann*cc1");
    ASSERT_EQ(ann.substr(0, 5), "*OKI*");
    ann = ann.substr(5);
    // Reading the group's scenes and playing, yes; the teacher's other scenes, administration and deletions, no.
    EXPECT_EQ(call("!*" + id + "*lesson one"), "*OKI*00");
    EXPECT_EQ(call("!*" + id + "*teacher scene"), "*NO1*");
    // The same request as in the refused list above, now accepted because the session has a pupil
    // of group "g1".
    EXPECT_EQ(call("X*g1:mine*00*" + id).substr(0, 5), "*OKI*");
    EXPECT_EQ(call("X*teacher scene*01*" + id), "*NO5*");
    EXPECT_EQ(call("G*" + ann + "*7*(00:00:05)"), "*OKI");
    EXPECT_EQ(call("G*" + bob + "*7*(00:00:05)"), "*NO5*");  // another pupil's work
    cookie = teacher;
    EXPECT_EQ(call("!*" + id + "*teacher scene"), "*OKI*00");  // unchanged
    // The pupil's scene was saved under the teacher's id, so the teacher can load it by name.
    EXPECT_EQ(call("!*" + id + "*g1:mine"), "*OKI*00");
}

TEST_F(ServiceTest, AReadOnlyShareRefusesEveryWrite) {
    std::string err;
    ASSERT_TRUE(service->createAccount("o", "pw2", err)) << err;
    std::string teacher = cookie;
    // The owner's device and scene. Their ids are kept because the reader addresses the shared
    // items by id, while saving and deleting scenes goes by name.
    std::string dev = call("z*motor**" + id).substr(5);
    std::string scene = call("X*track*0A0B*" + id).substr(5);
    ASSERT_FALSE(dev.empty());
    ASSERT_FALSE(scene.empty());
    std::string devToken = call("S*d*" + dev + "*r", "xyz7").substr(5), sceneToken = call("S*s*" + scene + "*r", "xyz7").substr(5);
    // The device's date before the second account touches anything, compared again at the end to
    // show that the device was not written.
    std::string date = call("c*" + dev + "*" + id).substr(5);
    // Signs in as the second account by hand, since call() would lose the Set-Cookie header.
    cookie.clear();
    vsrv::HttpResponse r = raw("xyz2", "u*o**pw2");
    for (const auto& [k, v] : r.headers)
        if (k == "Set-Cookie") cookie = v.substr(0, v.find(';'));
    std::string a;
    xyzframe::unframe(r.body, a);
    std::string other = eng_split(a);
    // Redeeming a token is what gives this account access; the letter after "*OKI*" tells a device
    // from a scene.
    ASSERT_EQ(call("T*" + devToken, "xyz7").substr(0, 7), "*OKI*d*");
    ASSERT_EQ(call("T*" + sceneToken, "xyz7").substr(0, 7), "*OKI*s*");
    ASSERT_EQ(call("g*" + dev + "*" + other), "");  // readable: the (empty) bytes
    struct Row {
        std::string text, script, answer;
    } rows[] = {
        {"F*" + dev, "xyz2", "*NO5*"},           // content replacement
        {"0*" + dev, "xyz2", "*NO5*"},           // deleting the device
        {"S*d*" + dev + "*w", "xyz7", "*NO5*"},  // passing it on
        {"S*s*" + scene + "*r", "xyz7", "*NO5*"},
        {"V*d*" + dev, "xyz7", "*NO5*"},         // ending others' shares
        {"D*track*" + other, "xyz2", "*NO1*"},   // deleting the scene by name: only one's own
    };
    // The device and scene ids in these rows are valid and readable for this account, so *NO5* is
    // about the right to write. The last row uses a name and finds nothing of the reader's own.
    for (const Row& row : rows) EXPECT_EQ(call(row.text, row.script), row.answer) << row.text;
    // Saving under the shared names makes the reader's own copies and leaves the owner's items alone.
    std::string mine = call("z*motor**" + other).substr(5);
    EXPECT_NE(mine, dev);
    std::string myScene = call("X*track*FF*" + other).substr(5);
    EXPECT_NE(myScene, scene);
    cookie = teacher;
    // Back as the owner: the date is the one noted earlier, and the scene still holds 0A0B and not
    // the reader's FF.
    EXPECT_EQ(call("c*" + dev + "*" + id), "*OKI*" + date);
    EXPECT_EQ(call("!*" + id + "*track"), "*OKI*0A0B");
}

TEST_F(ServiceTest, GlobalDevicesImportedOfflineAreListedPlaceableAndReadOnly) {
    const std::string icon = StringCompressor::CompressString("0A0B0C");
    // Writes the package text that the importer reads: a first line with kind and version, then
    // one "key value" line per item. The refused packages below use it too, so they differ from a
    // good one in a single value.
    auto package = [&](const std::string& name, const std::string& data) {
        return "vantor-global-device 1\nname " + name + "\ncategory [FR]Robots[EN]Robots\nicon " + icon + "\ndata " + data +
               "\n";
    };
    // Two device bodies: a stream of one object named "a" or "b", packed as the export packs it.
    auto body = [](const char* name) {
        landscodec::streamrecord rec;
        rec.haslist = true;
        rec.objects.push_back({});
        rec.objects.back().internalname = name;
        return StringCompressor::Compress(landscodec::encodestream(rec));
    };
    // Two bodies with different content, so the test can tell a replaced device from one left as
    // it was.
    const eng::Bytes first = body("a"), second = body("b");
    const std::string firstText(first.begin(), first.end()), secondText(second.begin(), second.end());
    std::string err;
    // A successful import returns the name it stored; a failed one returns nothing and gives its
    // reason in err.
    ASSERT_EQ(service->importGlobalDevice(package("[FR]Voiture[EN]Car", xyzcrypt::toHex(first)), err), "[FR]Voiture[EN]Car") << err;
    std::string list = call("b*" + id);
    auto at = list.find("[FR]Voiture[EN]Car%");
    ASSERT_NE(at, std::string::npos) << list;
    EXPECT_EQ(call("B*" + id).find("Voiture"), std::string::npos);  // own items only
    // name%date%owner%id%category%icon
    std::vector<std::string> f;
    // Cuts the record at "%" and ";" until six fields are found. From "Car%d%o%12%c%i;" come
    // "Car", "d", "o", "12", "c" and "i", so f[3] is the id. The icon needs a separator behind it
    // to be counted.
    for (std::size_t p = at, q; (q = list.find_first_of("%;", p)) != std::string::npos && f.size() < 6; p = q + 1)
        f.push_back(list.substr(p, q - p));
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[4], "[FR]Robots[EN]Robots");
    EXPECT_EQ(f[5], icon);
    const std::string gid = f[3];
    // Fetched by name and then by id, the device gives the same bytes.
    EXPECT_EQ(call("i*" + id + "*[FR]Voiture[EN]Car"), firstText);
    EXPECT_EQ(call("g*" + gid + "*" + id), firstText);

    // Importing again replaces the device: the same id, one record, the new bytes.
    ASSERT_TRUE(service->importGlobalDevice(package("[FR]Voiture[EN]Car", xyzcrypt::toHex(second)), err)) << err;
    list = call("b*" + id);
    // The first and last places of the name agree only if it occurs once, so the second import has
    // not added a record.
    EXPECT_EQ(list.find("Voiture"), list.rfind("Voiture")) << list;
    EXPECT_NE(list.find("%" + gid + "%"), std::string::npos);
    EXPECT_EQ(call("g*" + gid + "*" + id), secondText);

    // Read-only for every account; a save under its name makes the user's own device.
    EXPECT_EQ(call("F*" + gid), "*NO5*");
    EXPECT_EQ(call("0*" + gid), "*NO5*");
    // The same name is allowed for a user's own device, which gets an id of its own; the next line
    // shows the global one still has its bytes.
    EXPECT_NE(call("z*[FR]Voiture[EN]Car**" + id).substr(5), gid);
    EXPECT_EQ(call("g*" + gid + "*" + id), secondText);
    // The owning account has no password: nothing signs in as it.
    cookie.clear();
    // Tried with an empty and a non-empty password; neither answer may begin with "*OKI".
    EXPECT_EQ(call("u*#global**").rfind("*OKI", 0), std::string::npos);
    EXPECT_EQ(call("u*#global**x").rfind("*OKI", 0), std::string::npos);

    // From the top: no text, a wrong first line, an empty name, a name with the star that
    // separates request fields, an odd number of hex digits, a character that is not hex, no data,
    // and an icon with the semicolon that separates list records.
    const std::string bad[] = {
        "",
        "garbage\nname a\ndata 00\n",
        package("", "00"),
        package("a*b", "00"),
        package("odd", "0"),
        package("nothex", "0G"),
        package("empty", ""),
        "vantor-global-device 1\nname x\nicon a;b\ndata 00\n",
    };
    for (const auto& p : bad) EXPECT_FALSE(service->importGlobalDevice(p, err)) << p;
}

// A stored scene as the simulator writes it (version 16): the custom devices' ids, then one system per id.
std::string storedScene(const std::vector<std::int32_t>& custom, const std::vector<std::int32_t>& systems, bool cut = false) {
    // Five bytes of signature come before the first number, which is why the offsets checked in
    // the test below start from 5.
    vsrv::Bytes b{'V', 'N', 'T', '1', ':'};
    // Writes four bytes, lowest first: 16 becomes 10 00 00 00, and -2 becomes FE FF FF FF.
    auto i32 = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    };
    // A text is its length in characters, then two bytes for each, the second being zero. "dev"
    // therefore takes 4 + 6 = 10 bytes. This holds for the plain ASCII texts used here.
    auto text = [&](const std::string& t) {
        i32(std::int32_t(t.size()));
        for (char ch : t) b.push_back(std::uint8_t(ch)), b.push_back(0);
    };
    i32(16);
    i32(std::int32_t(custom.size()));
    for (auto v : custom) i32(v);
    i32(0);                          // media
    b.insert(b.end(), 28, 0);        // camera
    i32(std::int32_t(systems.size()));
    for (auto v : systems) {
        text("dev"), text("dev");
        // 61 zero bytes stand between the two names and the device id. The test below counts on
        // this number, so both must change together.
        b.insert(b.end(), 12 + 16 + 12 + 16 + 5, 0);
        i32(v);
        text(""), text("print(1)"), text("Pilote");
        i32(2), b.push_back(7), b.push_back(8);  // payload
    }
    i32(0);  // cables
    // Nine bytes remove the cable count and reach five bytes into the last system's payload,
    // leaving one byte of its length. The cut comes before compression, so the data still unpacks
    // and the scene itself is what is incomplete.
    if (cut) b.resize(b.size() - 9);
    return xyzcrypt::toHex(StringCompressor::Compress(b));
}

// The shipped example scenes: imported offline with the content devices they name, the ids of those put in
// place of the package's placeholders; listed to and loadable by every account, pupils through their group's
// scene names; their content bundles served read-only, to anyone, by name only.
TEST_F(ServiceTest, ShippedScenesAndBundlesAreImportedOfflineAndOpenToPupils) {
    // Both devices get the same minimal body, a stream with one object; the test is about their
    // ids, not their content.
    landscodec::streamrecord rec;
    rec.haslist = true;
    rec.objects.push_back({});
    const eng::Bytes body = StringCompressor::Compress(landscodec::encodestream(rec));
    std::string err;
    ASSERT_TRUE(service->importGlobalDevice("vantor-global-device 1\nname Parcours\ndata " + xyzcrypt::toHex(body) + "\n", err)) << err;
    ASSERT_TRUE(service->importGlobalDevice("vantor-global-device 1\nname Pilote\ndata " + xyzcrypt::toHex(body) + "\n", err)) << err;
    std::string devices = call("b*" + id);
    // Finds a device's id in the list by reading four fields from its name on: name, date, owner,
    // id. An absent name gives -100, which the check for a positive id below would catch.
    auto idOf = [&](const std::string& name) {
        auto at = devices.find(name + "%");
        std::vector<std::string> f;
        for (std::size_t p = at, q; at != std::string::npos && (q = devices.find_first_of("%;", p)) != std::string::npos && f.size() < 4; p = q + 1)
            f.push_back(devices.substr(p, q - p));
        return f.size() == 4 ? std::stoi(f[3]) : -100;
    };
    const int parcours = idOf("Parcours"), pilote = idOf("Pilote");
    ASSERT_GT(parcours, 0);
    auto scene = [](const std::string& name, const std::string& list, const std::string& data) {
        return "vantor-global-scene 1\nname " + name + "\ndevices " + list + "\ndata " + data + "\n";
    };
    // Placeholders count down from -2 through the device list: -2 is "Parcours" and -3 is
    // "Pilote". The system with -1 in between names no listed device and has to keep its value.
    ASSERT_EQ(service->importGlobalScene(scene("Parcours rover 1", "Parcours;Pilote", storedScene({-2, -3}, {-2, -1, -3})), err),
              "Parcours rover 1")
        << err;
    // This scene has an empty device list and already carries the real id of a global device,
    // which is accepted as well.
    ASSERT_TRUE(service->importGlobalScene(scene("Atelier", "", storedScene({pilote}, {pilote})), err)) << err;
    // Placeholders become the devices' ids, in the list and in each device; the rest of the file as it was.
    std::string loaded = call("5*" + id + "*Parcours rover 1", "xyz7");
    ASSERT_EQ(loaded.rfind("*OKI*", 0), 0u) << loaded;
    // The scene comes back as hex of compressed bytes, so both layers are undone before looking at
    // single positions.
    auto inflated = StringCompressor::Decompress(*xyzcrypt::fromHex(loaded.substr(5)));
    ASSERT_TRUE(inflated);
    // Reads a number as storedScene() wrote it, lowest byte first, and turns it back into a signed
    // value so that -1 can be compared.
    auto at = [&](std::size_t pos) {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= std::uint32_t((*inflated)[pos + std::size_t(i)]) << (8 * i);
        return std::int32_t(u);
    };
    // The id list starts at 5 + 4 + 4 = 13, after signature, version and count; the second id
    // follows four bytes later.
    EXPECT_EQ(at(13), parcours);
    EXPECT_EQ(at(17), pilote);
    // The systems start at 57: signature 5, version 4, count 4, two ids 8, media 4, camera 28,
    // system count 4. Within a system the id lies at 81, after two names of 10 bytes and 61 zero
    // bytes, so the first one is at 138.
    const std::size_t first = 5 + 4 + 4 + 8 + 4 + 28 + 4, rec1 = 4 + 6 + 4 + 6 + 61;
    EXPECT_EQ(at(first + rec1), parcours);
    // One whole system is 131 bytes: 81 up to the id, the id 4, the three texts 4, 20 and 16, and
    // the payload 4 + 2. The second id is thus at 57 + 131 + 81 = 269 and the third at 400.
    const std::size_t len1 = rec1 + 4 + 4 + 4 + 16 + 4 + 12 + 4 + 2;
    EXPECT_EQ(at(first + len1 + rec1), -1);
    EXPECT_EQ(at(first + 2 * len1 + rec1), pilote);
    EXPECT_NE(call("1*" + id, "xyz7").find("Parcours rover 1%"), std::string::npos);
    // The editor's Load list (the writable one) offers the shipped scenes too, and opens them.
    EXPECT_NE(call("3*" + id, "xyz7").find("Parcours rover 1%"), std::string::npos);
    EXPECT_EQ(call("6*" + id + "*Parcours rover 1", "xyz7"), loaded);

    const std::string refused[] = {
        scene("a", "Absent", storedScene({-2}, {-2})),           // a device that is not a global one
        scene("b", "Parcours", storedScene({-3}, {-2})),         // a placeholder with no device
        scene("c", "", storedScene({}, {9999})),                 // an id of no global device
        scene("d", "Parcours", storedScene({-2}, {-2}, true)),   // cut short
        scene("#e", "", storedScene({}, {})),
        scene("f;g", "", storedScene({}, {})),
        "vantor-global-scene 1\nname h\ndata 00",                // no line break at the end
        scene("i", "", "00"),
    };
    // The scenes are built to fail for one reason each, and err is not compared, just the refusal
    // itself.
    for (const auto& p : refused) EXPECT_FALSE(service->importGlobalScene(p, err)) << p;
    // A refused import must leave nothing behind, so the name of the first one is unknown.
    EXPECT_EQ(call("5*" + id + "*a", "xyz7"), "*NO1*");

    // Pupils: the shipped scenes their group's scene names admit, no others.
    ASSERT_EQ(call("t*" + id + "*g1:ann*cc1"), "*OKI");
    // The group's entry is in lower case and shorter than the scene's name, yet it has to admit
    // "Parcours rover 1". "Atelier" matches no entry and stays hidden.
    ASSERT_EQ(call("7*" + id + "*g1*parcours*0*0"), "*OKI");
    std::string code = call("e*" + id).substr(5);
    cookie.clear();
    for (const auto& [k, v] : raw("xyz2", "E*" + code).headers)
        if (k == "Set-Cookie") cookie = v.substr(0, v.find(';'));
    EXPECT_EQ(call("5*" + id + "*Parcours rover 1", "xyz7"), "*NO1*");  // no pupil signed in yet
    ASSERT_EQ(call("O*" + id + "*g1:ann*cc1").substr(0, 5), "*OKI*");
    EXPECT_EQ(call("5*" + id + "*Parcours rover 1", "xyz7"), loaded);
    // The pupil's list must agree with what the pupil can load: the admitted scene is in it, the
    // other is neither listed nor opened.
    const std::string list = call("1*" + id, "xyz7");
    EXPECT_NE(list.find("Parcours rover 1%"), std::string::npos) << list;
    EXPECT_EQ(list.find("Atelier%"), std::string::npos) << list;
    EXPECT_EQ(call("5*" + id + "*Atelier", "xyz7"), "*NO1*");

    // Bundles: a VNTBUNDL container named NAME_2_android.bin, served by name with its size and date.
    std::string bundle = std::string("VNTBUNDL") + std::string("\1\0\0\0\2\0\0\0{}\0\0\0\0", 14);
    // The result is the file name without "_2_android.bin". The container's length is given
    // explicitly above because it holds zero bytes, at which a plain C string would end.
    ASSERT_EQ(service->importGlobalBundle("rover1_2_android.bin", bundle, err), "rover1") << err;
    // Refused in turn: a file cut after its signature, one with a byte too many, another kind of
    // file, a name without the expected ending, a name leading to another folder and one starting
    // with a dot.
    for (auto [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"x_2_android.bin", "VNTBUNDL"},
             {"x_2_android.bin", bundle + "!"},
             {"x_2_android.bin", "PK\3\4 a zip"},
             {"x.bin", bundle},
             {"../x_2_android.bin", bundle},
             {".x_2_android.bin", bundle}})
        EXPECT_FALSE(service->importGlobalBundle(name, bytes, err)) << name << " " << bytes.size();
    cookie.clear();  // nobody signed in
    // Hands the path to the service as written, with no cookie header and no client that might
    // tidy it first, so the ".." paths below arrive unchanged.
    auto get = [&](const std::string& method, const std::string& path) {
        vsrv::HttpRequest r;
        r.method = method, r.path = path;
        return service->handle(r);
    };
    auto g = get("GET", "/bundles/rover1_2_android.bin");
    EXPECT_EQ(g.status, 200);
    EXPECT_EQ(g.body, bundle);
    auto h = get("HEAD", "/bundles/rover1_2_android.bin");
    EXPECT_EQ(h.status, 200);
    // For HEAD the service returns the full body with this flag set, which is how the length can
    // still be announced.
    EXPECT_TRUE(h.headOnly);
    EXPECT_EQ(h.body.size(), bundle.size());  // announced, not sent
    bool dated = false;
    // The pattern is the HTTP date form, such as "Wed, 21 Oct 2015 07:28:00 GMT"; one matching
    // Last-Modified header is enough.
    for (const auto& [k, v] : h.headers) dated |= k == "Last-Modified" && std::regex_match(v, std::regex("[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT"));
    EXPECT_TRUE(dated);
    EXPECT_EQ(get("POST", "/bundles/rover1_2_android.bin").status, 405);
    // An unknown bundle, paths that leave the folder in plain and escaped form, a longer name than
    // the stored one, and no name: the answer is 404 for each.
    for (const char* p : {"/bundles/x_2_android.bin", "/bundles/../db", "/bundles/rover1_2_android.bin.part", "/bundles/",
                          "/bundles/%2e%2e/db"})
        EXPECT_EQ(get("GET", p).status, 404) << p;
}

TEST_F(ServiceTest, ClassCodeStaysUntilRenewed) {
    std::string first = call("e*" + id), again = call("e*" + id);
    ASSERT_EQ(first.substr(0, 5), "*OKI*");
    EXPECT_EQ(again, first);  // opening the pupils screen twice keeps the pupils' code
    // The extra field "new" asks for a different code; without it the current one is returned.
    std::string renewed = call("e*" + id + "*new");
    ASSERT_EQ(renewed.substr(0, 5), "*OKI*");
    EXPECT_NE(renewed, first);
    EXPECT_EQ(call("e*" + id), renewed);
    // Both sign-ins below go out without a session, so the code alone decides: the old one is
    // refused from the moment of renewal.
    cookie.clear();
    EXPECT_EQ(call("E*" + first.substr(5)), "*NO2*");
    EXPECT_EQ(call("E*" + renewed.substr(5)).substr(0, 5), "*OKI*");
}

TEST_F(ServiceTest, PupilListCarriesPupilIdsAndResults) {
    ASSERT_EQ(call("t*" + id + "*g:ann*cc1"), "*OKI");
    ASSERT_EQ(call("t*" + id + "*g:bob*cc2"), "*OKI");
    // The scene is made by the teacher, whose list later has to show the pupil's result for it
    // under this id and name.
    std::string scene = call("X*maze one*00*" + id);
    ASSERT_EQ(scene.substr(0, 5), "*OKI*") << scene;
    std::string sceneid = scene.substr(5);
    std::string list = call("J*" + id);
    // "*OKI*key^g:ann^cc1^key^^^%key^g:bob^cc2^key^^^"
    auto recs = eng::text::split(list.substr(5), '%');
    ASSERT_EQ(recs.size(), 2u) << list;
    auto ann = eng::text::split(recs[0], '^');
    // Seven fields even without a result, since the last three are present but empty.
    ASSERT_EQ(ann.size(), 7u);
    EXPECT_EQ(ann[1], "g:ann");
    EXPECT_EQ(ann[3], ann[0]);
    EXPECT_EQ(ann[4] + ann[5] + ann[6], "");
    const std::string pupil = ann[3];

    // The teacher's cookie is set aside, because the results have to be written in a session where
    // the pupil has signed in.
    std::string teacher = cookie, code = call("e*" + id).substr(5);
    cookie.clear();
    for (const auto& [k, v] : raw("xyz2", "E*" + code).headers)
        if (k == "Set-Cookie") cookie = v.substr(0, v.find(';'));
    ASSERT_EQ(call("O*" + id + "*g:ann*cc1"), "*OKI*" + pupil);  // what the pupil id is
    ASSERT_EQ(call("G*" + pupil + "*" + sceneid + "*(00:00:05)"), "*OKI");
    // The 3 sent here comes back as the last field of the result record checked below.
    ASSERT_EQ(call("a*" + pupil + "*" + sceneid + "*3"), "*OKI");
    cookie = teacher;

    // The list's pupil id reads the pupil's solution (its bytes: none were sent with G* here).
    EXPECT_EQ(call("A*" + pupil + "*" + sceneid), "");
    EXPECT_EQ(call("A*" + pupil + "*999"), "*NO1*");
    recs = eng::text::split(call("J*" + id).substr(5), '%');
    // Ann, her one result, then bob: a result is a record of its own that follows its pupil.
    ASSERT_EQ(recs.size(), 3u);
    auto result = eng::text::split(recs[1], '^');
    // A result has seven fields like a pupil, but its name field is empty, which tells the two
    // kinds apart. After it come scene id, scene name and time.
    ASSERT_EQ(result.size(), 7u) << recs[1];
    EXPECT_EQ(result[1], "");
    EXPECT_EQ(result[2], sceneid);
    EXPECT_EQ(result[3], "maze one");
    EXPECT_TRUE(std::regex_match(result[4], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << result[4];
    EXPECT_EQ(result[5], "1");
    EXPECT_EQ(result[6], "3");
    // The filtered and ranged lists carry the results as well.
    EXPECT_EQ(eng::text::split(call("5*" + id + "*ann").substr(5), '%').size(), 2u);
    // Two records in both lists, ann and her result; bob is left out.
    EXPECT_EQ(eng::text::split(call("j*" + id + "*0*1").substr(5), '%').size(), 2u);

    // A deleted pupil's results go with it.
    EXPECT_EQ(call("q*" + pupil), "*OKI");
    // Asked of the store directly, since a list without the pupil would not show whether the
    // solution itself was still there.
    EXPECT_FALSE(store->solution(std::stoll(pupil), sceneid));
    EXPECT_EQ(eng::text::split(call("J*" + id).substr(5), '%').size(), 1u);
}

TEST_F(ServiceTest, DuplicateNamesAreTheirOwnRefusal) {
    ASSERT_EQ(call("t*" + id + "*g:ann*cc1"), "*OKI");
    ASSERT_EQ(call("t*" + id + "*g:bob*cc2"), "*OKI");
    ASSERT_EQ(call("7*" + id + "*g*maze*1*0"), "*OKI");
    ASSERT_EQ(call("7*" + id + "*h*race*0*0"), "*OKI");
    // The key of the record naming `name` in a list answer.
    auto key = [](const std::string& list, const std::string& name) {
        // The carets on both sides make the whole field match, so looking for "h" does not stop
        // inside a longer name.
        std::size_t at = list.find("^" + name + "^");
        if (at == std::string::npos) return std::string();
        // The key starts after the nearest separator before the name. In
        // "*OKI*3^g:ann^...%4^g:bob^..." the search for g:bob goes back to "%" and gives "4"; for
        // g:ann it goes back to the star and gives "3".
        std::size_t from = list.find_last_of("%\xA7*", at) + 1;
        return list.substr(from, at - from);
    };
    std::string bob = key(call("J*" + id), "g:bob");
    std::string h = key(call("6*" + id), "h");
    ASSERT_FALSE(bob.empty());
    ASSERT_FALSE(h.empty());
    EXPECT_EQ(call("t*" + id + "*g:ann*other"), "*NO11*");
    EXPECT_EQ(call("Q*" + bob + "*g:ann*cc2"), "*NO11*");
    // A record must not count as a duplicate of itself, or a pupil's code could not be changed
    // without changing the name.
    EXPECT_EQ(call("Q*" + bob + "*g:bob*new"), "*OKI");  // its own name again
    EXPECT_EQ(call("7*" + id + "*g*x*0*0"), "*NO11*");
    EXPECT_EQ(call("8*" + h + "*g*race*0*0"), "*NO11*");
    // The same rule for groups: the name stays while the scene list and both flags change.
    EXPECT_EQ(call("8*" + h + "*h*race;maze*1*1"), "*OKI");
}

TEST_F(ServiceTest, ACodeSessionIsRefusedTheAdministration) {
    ASSERT_EQ(call("t*" + id + "*g:ann*cc1"), "*OKI");
    ASSERT_EQ(call("7*" + id + "*g*maze*1*0"), "*OKI");
    // The teacher reads the pupil's key first, so the requests on "Q*" and "q*" below name a pupil
    // that exists and are refused for lack of rights.
    std::string pupil = call("J*" + id).substr(5);
    pupil = pupil.substr(0, pupil.find('^'));
    std::string code = call("e*" + id).substr(5);
    cookie.clear();
    for (const auto& [k, v] : raw("xyz2", "E*" + code).headers)
        if (k == "Set-Cookie") cookie = v.substr(0, v.find(';'));
    ASSERT_FALSE(cookie.empty());
    // The same requests run twice in one session: first with the code alone, then after ann has
    // signed in, which must not open the administration either. The cookie stays the same, as
    // call() does not replace it.
    for (bool signedPupil : {false, true}) {
        if (signedPupil) {
            ASSERT_EQ(call("O*" + id + "*g:ann*cc1").substr(0, 5), "*OKI*");
        }
        // Requests starting with "S" go to the other script. The expected answer is *NO5*
        // throughout, including for group 1, so the refusal gives no hint whether the group
        // exists.
        for (std::string t : {"J*" + id, "j*" + id + "*0*10", "5*" + id + "*a", "t*" + id + "*g:eve*x",
                              "Q*" + pupil + "*g:ann*y", "q*" + pupil, "4*" + id, "6*" + id, "7*" + id + "*k*x*0*0",
                              std::string("8*1*g*x*1*1"), std::string("9*1"), "e*" + id, "e*" + id + "*new", std::string("S*s*1*r")})
            EXPECT_EQ(call(t, t[0] == 'S' ? "xyz7" : "xyz2"), "*NO5*") << t << (signedPupil ? " after O*" : "");
    }
}
