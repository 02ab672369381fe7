/*
 * Checks that HidePasswords puts *** for the password in connection URLs, URL parameters and
 * key=value options, and leaves the rest of the text as it was.
 */
#include <gtest/gtest.h>

#include "platform/TextUtil.h"

namespace veldmark::platform {
namespace {

TEST(HidePasswords, EveryPasswordATextCarriesIsHidden) {
    // In a URL the password runs from the colon after the user to the last '@' before the host, so
    // p@ss:w goes whole. A quoted value runs past blanks and an escaped quote to its closing
    // quote.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"postgresql://line:s3cret@db:5432/veldmark", "postgresql://line:***@db:5432/veldmark"},
        {"postgres://line:p@ss:w@db/v", "postgres://line:***@db/v"},  // '@' and ':' inside it
        {"postgresql://line@db/v", "postgresql://line@db/v"},         // no password
        {"postgresql://db/v?user=line&password=s3cret&sslmode=require",
         "postgresql://db/v?user=line&password=***&sslmode=require"},
        {"host=db password=s3cret user=line", "host=db password=*** user=line"},
        {"host=db PASSWORD = 's3 cr\\'et' user=line", "host=db PASSWORD = *** user=line"},
        {"unknown options postgresql://u:pw@h/db --bogus",
         "unknown options postgresql://u:***@h/db --bogus"},
        {"sqlite:/var/lib/veldmark/jobs.db", "sqlite:/var/lib/veldmark/jobs.db"},
        {"mypassword=kept", "mypassword=kept"},  // not the setting
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HidePasswords(c.text), c.shown) << c.text;
    }
}

}  // namespace
}  // namespace veldmark::platform
