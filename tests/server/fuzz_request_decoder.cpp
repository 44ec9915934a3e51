// Feeds arbitrary requests to the service: the HTTP form parsers, the request decoder and the dispatch
// over an in-memory database. Nothing may crash or hang; every answer is a protocol answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/service.h"
#include "server/store.h"
#include "storage/scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::string err;
    static std::unique_ptr<vsrv::Store> store = vsrv::openSqliteStore(":memory:", err);
    static vsrv::Service service(*store, vsrv::Bytes(32, 1));
    static std::string cookie = [] {
        std::string e;
        service.createAccount("f", "p", e);
        vsrv::HttpRequest r;
        r.method = "GET";
        r.path = "/xyz/xyz2.php";
        r.query = "r=" + xyzcrypt::CryptString("u*f**p");
        for (const auto& [k, v] : service.handle(r).headers)
            if (k == "Set-Cookie") return v.substr(0, v.find(';'));
        return std::string();
    }();
    std::string s(reinterpret_cast<const char*>(data), size);

    // The bytes as a plain request text, well scrambled, from a signed-in user: reaches every letter.
    {
        vsrv::HttpRequest r;
        r.method = "POST";
        r.path = size % 3 == 0 ? "/xyz/xyz2.php" : size % 3 == 1 ? "/xyz/xyz5.php" : "/xyz/xyz7.php";
        r.headers = {{"content-type", "multipart/form-data; boundary=B"}, {"cookie", cookie}};
        r.body = "--B\r\nContent-Disposition: form-data; name=\"datas\"\r\n\r\n" + xyzcrypt::CryptString(s) +
                 "\r\n--B\r\nContent-Disposition: form-data; name=\"bindata\"; filename=\"bindata\"\r\n\r\n" + s +
                 "\r\n--B--\r\n";
        service.handle(r);
    }

    std::vector<std::string> fields;
    vsrv::decodeRequest(s, fields);
    std::map<std::string, std::string> kv;
    vsrv::parseUrlEncoded(s, kv);
    vsrv::Form form;
    vsrv::parseMultipart("multipart/form-data; boundary=B", s, form);

    // The same bytes as a GET query, a URL-encoded body and a multipart body.
    vsrv::HttpRequest r;
    r.method = "GET";
    r.path = size % 3 == 0 ? "/xyz/xyz2.php" : size % 3 == 1 ? "/xyz/xyz5.php" : "/xyz/xyz7.php";
    r.query = "r=" + s;
    service.handle(r);
    r.method = "POST";
    r.query.clear();
    r.headers = {{"content-type", "application/x-www-form-urlencoded"}};
    r.body = "datas=" + s;
    service.handle(r);
    r.headers = {{"content-type", "multipart/form-data; boundary=B"}};
    r.body = s;
    service.handle(r);
    return 0;
}
