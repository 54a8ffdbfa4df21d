#include "core/url.h"

#include "core/service_request.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Url, EachPartAsWritten) {
    struct Case {
        const char* text;
        const char *scheme, *user, *password, *host, *port, *path, *query, *hostPort;
        int portNumber;
    };
    const Case cases[] = {
        {"HTTPS://Ana:p%40ss@DB.Example:6543/team?sslmode=require#x", "https", "Ana", "p%40ss",
         "db.example", "6543", "/team", "sslmode=require", "db.example:6543", 6543},
        {"postgresql://ana:p@ss@db/team", "postgresql", "ana", "p@ss", "db", "", "/team", "", "db",
         5432},
        {"http://[::1]:8080", "http", "", "", "::1", "8080", "", "", "[::1]:8080", 8080},
        {"https://serpapi.com/search.json?a=1/2@3", "https", "", "", "serpapi.com", "",
         "/search.json", "a=1/2@3", "serpapi.com", 443},
        {"http://h", "http", "", "", "h", "", "", "", "h", 80},
    };
    for (const Case& c : cases) {
        const auto u = ParseUrl(c.text);
        ASSERT_TRUE(u) << c.text;
        EXPECT_EQ(u->scheme, c.scheme) << c.text;
        EXPECT_EQ(u->user, c.user) << c.text;
        EXPECT_EQ(u->password, c.password) << c.text;
        EXPECT_EQ(u->host, c.host) << c.text;
        EXPECT_EQ(u->port, c.port) << c.text;
        EXPECT_EQ(u->path, c.path) << c.text;
        EXPECT_EQ(u->query, c.query) << c.text;
        EXPECT_EQ(u->HostPort(), c.hostPort) << c.text;
        EXPECT_EQ(u->PortNumber(), c.portNumber) << c.text;
    }
    for (const char* no : {"example.com", "://h", "1http://h", "http://h:0", "http://h:65536",
                           "http://h:8o", "http://[::1"})
        EXPECT_FALSE(ParseUrl(no)) << no;
}

TEST(Url, WithoutPasswordKeepsAllElse) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://ana:secret@db:5432/team?sslmode=require",
         "postgresql://ana@db:5432/team?sslmode=require"},
        {"postgresql://db/team?Password=x&sslmode=require&password=y",
         "postgresql://db/team?sslmode=require"},
        {"postgresql://db/team?password=x", "postgresql://db/team"},
        {"https://ana@h/p#f", "https://ana@h/p#f"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(ParseUrl(url)->WithoutPassword(), shown);
}

TEST(Url, LoopbackHosts) {
    for (const char* yes : {"localhost", "LocalHost", "127.0.0.1", "127.1.2.254", "::1"})
        EXPECT_TRUE(IsLoopbackHost(yes)) << yes;
    for (const char* no : {"127.0.0.1.example.com", "127.0.0", "127.0.0.256", "10.0.0.1",
                           "localhost.example", "::2", ""})
        EXPECT_FALSE(IsLoopbackHost(no)) << no;
}

// Every form a secret may be written back in is masked.
TEST(Url, ASecretIsMaskedInEveryForm) {
    using Forms = std::vector<std::string>;
    EXPECT_EQ(SecretForms({"a +/\"b"}),
              (Forms{"a +/\"b", "a%20%2B%2F%22b", "a+%2B%2F%22b", "a%20%2b%2f%22b", "a +/\\\"b",
                     "a +\\/\\\"b", "YSArLyJi"}));
    EXPECT_EQ(SecretForms({"ab", ""}), (Forms{"ab", "YWI="}));
    ServiceRequest r;
    r.url = "https://h/?k=a%2b%2fb&b=a%2B%2Fb";
    r.secrets = {"a+/b"};
    EXPECT_EQ(r.ShownUrl(), "https://h/?k=***&b=***");
}

}  // namespace
}  // namespace vx
