// THttpClient against a scripted loopback server: the exact bytes it sends, how it
// reads what comes back, and how it fails.
#include "TScriptedServer.h"

#include "update/EConnClosedGracefully.h"
#include "update/EHttpConvertError.h"
#include "update/EHttpError.h"
#include "update/EHttpReadTimeout.h"
#include "update/EProtocolReplyError.h"
#include "update/ESocketError.h"
#include "update/THttpClient.h"
#include "update/THttpMemoryStream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using Reply = TScriptedServer::Reply;

namespace {
std::string Response(const std::string& status, const std::string& body,
                     const std::string& headers = "")
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

Reply Answer(const std::string& status, const std::string& body, const std::string& headers = "")
{
    return {Response(status, body, headers)};
}

// The client as the update check and download set it up, aimed at server.
void AsProgram(THttpClient& client, const TScriptedServer& server)
{
    client.Request.UserAgent = "";
    client.HandleRedirects = true;
    client.Port = server.Port();
}

// A body sink that remembers whether anything was stored or reserved.
class TWatchStream : public THttpStream {
public:
    void Write(const char*, std::size_t size) override { Written += size; }
    std::uint64_t Position() const override { return 0; }
    void SetPosition(std::uint64_t) override {}
    void Truncate() override {}
    void Reserve(std::uint64_t additional) override { Reserved += additional; }
    std::uint64_t Written = 0;
    std::uint64_t Reserved = 0;
};
}  // namespace

TEST(HttpRequest, ProgramRequestIsThreeLinesAndTheEmptyLine)
{
    TScriptedServer server([](int, const std::string&) { return Answer("200 OK", "120\r\n1.2.0.120"); });
    THttpClient client;
    AsProgram(client, server);
    EXPECT_EQ(client.FetchText(server.Url("/pub/OVK/Build.upd#top")), "120\r\n1.2.0.120");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Bytes,
              "GET /pub/OVK/Build.upd HTTP/1.1\r\nHost: 127.0.0.1\r\n"
              "Accept: text/html, */*\r\n\r\n");
}

TEST(HttpRequest, DefaultsVersionAndEveryFieldInOrder)
{
    TScriptedServer server([](int, const std::string&) { return Answer("200 OK", ""); });
    THttpClient plain;
    plain.Port = server.Port();
    plain.FetchText(server.Url("/a?b=1"));
    EXPECT_EQ(server.Requests()[0].Bytes,
              "GET /a?b=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html, */*\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Setup)\r\n\r\n");

    THttpClient full;
    full.Port = server.Port();
    full.ProtocolVersion = pv1_0;
    THttpRequestHeader& r = full.Request;
    r.Accept = "a"; r.AcceptCharSet = "b"; r.AcceptEncoding = "c"; r.AcceptLanguage = "d";
    r.From = "e"; r.Referer = "f"; r.UserAgent = "g"; r.Connection = "h";
    r.ContentVersion = "i"; r.ContentEncoding = "j"; r.ContentLanguage = "k";
    r.ContentType = "l"; r.ContentLength = 5; r.Range = "0-9";
    r.Username = "Aladdin"; r.Password = "open sesame";
    r.ProxyUsername = "u"; r.ProxyPassword = "pw";
    r.CustomHeaders = {"X-One: 1"};
    full.FetchText(server.Url("/"));
    EXPECT_EQ(server.Requests()[1].Bytes,
              "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: a\r\nAccept-Charset: b\r\n"
              "Accept-Encoding: c\r\nAccept-Language: d\r\nFrom: e\r\nReferer: f\r\n"
              "User-Agent: g\r\nConnection: h\r\nContent-Version: i\r\n"
              "Content-Encoding: j\r\nContent-Language: k\r\nContent-Type: l\r\n"
              "Content-Length: 5\r\nRange: bytes=0-9\r\n"
              "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
              "Proxy-Authorization: Basic dTpwdw==\r\nX-One: 1\r\n\r\n");

    // A line break in a value must not become a header line of its own.
    THttpClient injected;
    injected.Port = server.Port();
    injected.Request.Referer = "x\r\nEvil: 1";
    EXPECT_THROW(injected.FetchText(server.Url("/")), EHttpError);
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(HttpRequest, LocalhostNameAndConnectionReuse)
{
    TScriptedServer server([](int, const std::string&) { return Reply{Response("200 OK", "x"), false}; });
    THttpClient client;
    std::string port = std::to_string(server.Port());
    client.FetchText("http://LocalHost:" + port + "/1");
    // Same host with the port named explicitly: the open connection is used again.
    client.FetchText("http://localhost:" + port + "/2");
    client.FetchText("http://127.0.0.1:" + port + "/3");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].Bytes.find("Host: LocalHost\r\n"), std::string::npos);
    EXPECT_EQ(requests[1].Connection, requests[0].Connection);
    EXPECT_NE(requests[2].Connection, requests[1].Connection);
}

TEST(HttpRedirect, FollowedOnNewConnectionWithOnlyTheFinalBody)
{
    TScriptedServer* self = nullptr;
    TScriptedServer server([&self](int index, const std::string&) {
        if (index == 0)
            return Answer("302 Found", "<a lengthy page about the move>",
                          "Location: " + self->Url("/pub/OVK/Other.upd") + "\r\n");
        return Answer("200 OK", "final");
    });
    self = &server;
    THttpClient client;
    AsProgram(client, server);
    THttpMemoryStream stream;
    stream.Write("keep", 4);
    client.FetchStream(server.Url("/pub/OVK/Build.upd"), stream);
    // The caller's bytes before the position survive; the long redirect page does not.
    EXPECT_EQ(stream.ToString(), "keepfinal");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Bytes.substr(0, 34), "GET /pub/OVK/Other.upd HTTP/1.1\r\nH");
    EXPECT_NE(requests[1].Connection, requests[0].Connection);
}

TEST(HttpRedirect, EndlessChainStopsAtFifteenWithoutError)
{
    TScriptedServer server([](int index, const std::string&) {
        return Reply{Response("302 Found", "body " + std::to_string(index + 1),
                              "Location: /again\r\n"), false};
    });
    THttpClient client;
    AsProgram(client, server);
    EXPECT_EQ(client.FetchText(server.Url("/")), "body 15");
    EXPECT_EQ(server.Requests().size(), 15u);

    THttpClient notFollowing;
    notFollowing.Port = server.Port();
    try {
        notFollowing.FetchText(server.Url("/"));
        FAIL() << "a redirect that is not followed must raise";
    } catch (const EProtocolReplyError& error) {
        EXPECT_EQ(error.Code(), 302);
        EXPECT_EQ(error.StatusLine(), "HTTP/1.1 302 Found");
    }
}

TEST(HttpRedirect, LocationOnSuccessAndBarePathKeepTheConnection)
{
    TScriptedServer server([](int index, const std::string&) {
        if (index == 0)
            return Reply{Response("200 OK", "not this", "Location: /next\r\n"), false};
        return Answer("200 OK", "this");
    });
    THttpClient client;
    AsProgram(client, server);
    EXPECT_EQ(client.FetchText(server.Url("/first")), "this");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Bytes.substr(0, 21), "GET /next HTTP/1.1\r\nH");
    EXPECT_EQ(requests[1].Connection, requests[0].Connection);
}

TEST(HttpRedirect, Http10ServerAndConnectionCloseGetANewConnection)
{
    for (std::string variant : {"HTTP/1.0 302 Moved\r\n", "HTTP/1.1 302 Moved\r\nConnection: close\r\n"}) {
        TScriptedServer server([variant](int index, const std::string&) {
            if (index == 0)
                return Reply{variant + "Location: /b\r\nContent-Length: 0\r\n\r\n", true};
            return Answer("200 OK", "done");
        });
        THttpClient client;
    AsProgram(client, server);
        EXPECT_EQ(client.FetchText(server.Url("/a")), "done") << variant;
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_NE(requests[1].Connection, requests[0].Connection);
    }
}

TEST(HttpBody, FramingByLengthChunksAndClose)
{
    TScriptedServer server([](int index, const std::string&) {
        switch (index) {
        case 0:
            return Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                         "1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n"};
        case 1:  // extensions, upper-case coding, a trailer, a pause mid-stream
            return Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n"
                         "3;ext=1\r\nabc\r\n2\r\nde\r\n0\r\nX-Trailer: 1\r\n\r\n", true, false, 30};
        case 2:
            return Reply{"HTTP/1.1 200 OK\r\n\r\nuntil the close", true, false, 30};
        case 3:  // an empty body on a kept-alive connection ends at once
            return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false};
        default:
            return Reply{"HTTP/1.1 204 No Content\r\n\r\n", false};
        }
    });
    THttpClient client;
    client.Port = server.Port();
    EXPECT_EQ(client.FetchText(server.Url("/")), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(client.FetchText(server.Url("/")), "abcde");
    EXPECT_EQ(client.FetchText(server.Url("/")), "until the close");
    client.ReadTimeout = 5000;
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(client.FetchText(server.Url("/")), "");
    EXPECT_EQ(client.FetchText(server.Url("/")), "");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}

TEST(HttpBody, ErrorStatusRaisesAfterItsBodyWasRead)
{
    TScriptedServer server([](int index, const std::string&) {
        if (index == 0)
            return Reply{Response("404 Not Found", "<html>missing</html>"), false};
        return Answer("200 OK", "after");
    });
    THttpClient client;
    AsProgram(client, server);
    try {
        client.FetchText(server.PortUrl("/pub/OVK/UpdateInfo.txt"));
        FAIL() << "404 must raise";
    } catch (const EProtocolReplyError& error) {
        EXPECT_EQ(error.Code(), 404);
        EXPECT_STREQ(error.what(), "HTTP/1.1 404 Not Found");
    }
    // The page was consumed: the next response on the same connection parses cleanly.
    EXPECT_EQ(client.FetchText(server.PortUrl("/again")), "after");
    EXPECT_EQ(server.Requests()[1].Connection, server.Requests()[0].Connection);
}

TEST(HttpFailure, SocketErrors)
{
    THttpClient client;
    try {
        client.FetchText("http://no-such-host.invalid/pub/OVK/Build.upd");
        FAIL() << "an unresolvable name must raise";
    } catch (const ESocketError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Socket Error # ", 0), 0u) << error.what();
        EXPECT_NE(std::string(error.what()).find('\n'), std::string::npos);
    }

    int handle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(handle, reinterpret_cast<sockaddr*>(&address), length), 0);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    close(handle);  // bound, never listened: the port refuses
    try {
        client.FetchText("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
        FAIL() << "a refused port must raise";
    } catch (const ESocketError& error) {
        EXPECT_EQ(error.Code(), ECONNREFUSED);
        EXPECT_STREQ(error.what(), "Socket Error # 111\nConnection refused");
    }
    EXPECT_THROW(client.FetchText("https://127.0.0.1/"), EHttpError);
    EXPECT_THROW(client.FetchText("http://127.0.0.1:99999/"), EHttpError);
}

TEST(HttpFailure, ClosedEarlyBadStatusAndSilence)
{
    TScriptedServer server([](int index, const std::string&) {
        switch (index) {
        case 0: return Reply{"HTTP/1.1 200 OK\r\nContent-Le"};
        case 1: return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort"};
        case 2: return Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc"};
        case 3: return Reply{"HTTP/1.1 OK fine\r\n\r\n"};
        case 4: return Reply{"", true, true};
        default: return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab", true, false, 1500};
        }
    });
    THttpClient client;
    client.Port = server.Port();
    try {
        client.FetchText(server.Url("/"));
        FAIL();
    } catch (const EConnClosedGracefully& error) {
        EXPECT_STREQ(error.what(), "Connection Closed Gracefully.");
    }
    EXPECT_THROW(client.FetchText(server.Url("/")), EConnClosedGracefully);
    EXPECT_THROW(client.FetchText(server.Url("/")), EConnClosedGracefully);
    EXPECT_THROW(client.FetchText(server.Url("/")), EHttpConvertError);

    client.ReadTimeout = 200;
    auto begin = std::chrono::steady_clock::now();
    EXPECT_THROW(client.FetchText(server.Url("/")), EHttpReadTimeout);
    // A server that stalls mid-body is caught by the same limit.
    EXPECT_THROW(client.FetchText(server.Url("/")), EHttpReadTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
}

TEST(HttpFailure, ConnectTimeLimit)
{
    // A listener whose queue is full and never accepts: further connects hang in SYN.
    int handle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(handle, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(handle, 0), 0);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), length);
        fillers.push_back(filler);
    }
    THttpClient client;
    client.ConnectTimeout = 300;
    auto begin = std::chrono::steady_clock::now();
    try {
        client.FetchText("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
        ADD_FAILURE() << "connect to a full queue must time out";
    } catch (const ESocketError& error) {
        EXPECT_EQ(error.Code(), ETIMEDOUT);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
    for (int filler : fillers)
        close(filler);
    close(handle);
}

TEST(HttpLimits, RefusedBeforeAnythingIsStored)
{
    const std::string huge = "HTTP/1.1 200 OK\r\nContent-Length: 1152921504606846976\r\n\r\n";
    const std::string many(1001, 'x');
    std::vector<std::string> replies = {
        huge,
        "HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n",                  // over a 100-byte limit
        "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nabcdef",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfff\r\n",     // over the limit
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n",
    };
    std::string headers = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 1001; ++i)
        headers += "X-" + std::to_string(i) + ": 1\r\n";
    replies.push_back(headers + "\r\n");
    TScriptedServer server([&replies](int index, const std::string&) { return Reply{replies[index]}; });
    THttpClient client;
    client.Port = server.Port();
    client.MaxStreamSize = 100;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        TWatchStream stream;
        EXPECT_THROW(client.FetchStream(server.Url("/"), stream), EHttpError) << "reply " << i;
        EXPECT_EQ(stream.Written + stream.Reserved, 0u) << "reply " << i;
    }

    // Text is limited to 1 MiB even when the server just keeps sending.
    TScriptedServer flood([](int, const std::string&) {
        return Reply{"HTTP/1.1 200 OK\r\n\r\n" + std::string((1 << 20) + 1, 'z')};
    });
    client.Port = flood.Port();
    EXPECT_THROW(client.FetchText(flood.Url("/")), EHttpError);
}
