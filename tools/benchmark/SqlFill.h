// SQL that makes a benchmark's rows inside the engine itself (a million jobs in a few statements):
// the same expressions written for SQLite and for PostgreSQL.
#pragma once

#include <string>

namespace veldmark::benchmark {

struct SqlFill {
    bool postgres = false;

    // A table of n, 0 to rows - 1, to select from.
    std::string Series(long long rows) const {
        return postgres ? "SELECT n FROM generate_series(0::bigint, " + std::to_string(rows - 1) +
                              ") AS n"
                        : "WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE "
                          "n < " +
                              std::to_string(rows - 1) + ") SELECT n FROM s";
    }
    // The number, zero-padded to width digits.
    std::string Padded(const std::string& number, int width) const {
        const std::string zeros(static_cast<std::size_t>(width), '0');
        return postgres
                   ? "lpad((" + number + ")::text, " + std::to_string(width) + ", '0')"
                   : "substr('" + zeros + "' || (" + number + "), -" + std::to_string(width) + ")";
    }
    // A text's bytes, as a blob column holds them.
    std::string Bytes(const std::string& text) const {
        return postgres ? "convert_to(" + text + ", 'UTF8')" : "CAST(" + text + " AS BLOB)";
    }
    // A text's bytes in lower-case hex.
    std::string Hex(const std::string& text) const {
        return postgres ? "encode(convert_to(" + text + ", 'UTF8'), 'hex')"
                        : "lower(hex(" + text + "))";
    }
    // The byte (0-255) as two hex digits.
    std::string HexByte(const std::string& byte) const {
        return postgres ? "lpad(to_hex(" + byte + "), 2, '0')" : "printf('%02x', " + byte + ")";
    }
    // A time seconds after the Unix epoch, as the store writes times.
    std::string StoreTime(const std::string& seconds) const {
        return postgres ? "to_char(to_timestamp(" + seconds +
                              ") AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"
                        : "strftime('%Y-%m-%dT%H:%M:%fZ', " + seconds + ", 'unixepoch')";
    }
};

}  // namespace veldmark::benchmark
