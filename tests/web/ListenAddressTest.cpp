// --http's address: what it accepts, what it refuses and says why, and the page's address.
#include <gtest/gtest.h>

#include "web/ListenAddress.h"

namespace veldmark::web {
namespace {

// Runs each row of one table through ParseListenAddress and tells three outcomes apart: a refusal
// with a reason, a success holding nothing for "off", and a success holding host and port. UrlOf
// is then checked on addresses given directly.
TEST(ListenAddress, TakesHostAndPortOrOffAndSaysWhatIsWrongOtherwise) {
    // An empty why marks a row that must be accepted. The rows sit on the edges of the port range:
    // 0 passes, 65536 is one too many.
    const struct {
        const char* text;
        const char* host;  // null: off; "" with why: refused
        int port;
        const char* why;
    } cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080, ""},
        {"0.0.0.0:0", "0.0.0.0", 0, ""},
        {"[::1]:9000", "::1", 9000, ""},
        {"station-3.line:80", "station-3.line", 80, ""},
        {"off", nullptr, 0, ""},
        {"8080", "", 0, "no HOST:PORT"},
        {":8080", "", 0, "no HOST:PORT"},
        {"localhost:", "", 0, "the port is a number from 0 to 65535"},
        {"localhost:65536", "", 0, "the port is a number from 0 to 65535"},
        {"localhost:80x", "", 0, "the port is a number from 0 to 65535"},
        {"::1:8080", "", 0, "an IPv6 address goes in brackets"},
        {"[]:8080", "", 0, "an IPv6 address goes in brackets"},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseListenAddress(c.text);
        if (*c.why != '\0') {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_NE(parsed.reason().find(c.why), std::string::npos) << parsed.reason();
            // The reason must also quote the refused text, so the operator sees which value was
            // wrong.
            EXPECT_NE(parsed.reason().find(c.text), std::string::npos) << parsed.reason();
            continue;
        }
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.reason();
        if (c.host == nullptr) {
            // The outer result succeeded; only the optional inside it is empty.
            EXPECT_FALSE(parsed->has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed->has_value()) << c.text;
        EXPECT_EQ((*parsed)->host, c.host) << c.text;
        EXPECT_EQ((*parsed)->port, c.port) << c.text;
    }
    // The host is kept without brackets, so UrlOf has to put them back around an IPv6 address.
    EXPECT_EQ(UrlOf({"::1", 9000}), "http://[::1]:9000/");
    EXPECT_EQ(UrlOf({"127.0.0.1", 8080}), "http://127.0.0.1:8080/");
}

}  // namespace
}  // namespace veldmark::web
