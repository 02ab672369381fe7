/*
 * Reads a SqlValue as the type a caller wants, whichever alternative it holds, so that callers
 * need not know how a column arrived. The conversions report no error: what they cannot convert
 * becomes a fallback value.
 */
#include "store/SqlConnection.h"

#include <cstdlib>

namespace veldmark::store {

Result<std::string> SqlConnection::PasswordHash(const std::string&, const std::string&) {
    return Failure{"this store has no logins"};
}

// Null and blobs give otherwise, but text goes through strtoll: "12ab" gives 12, and text with no
// leading number gives 0, not otherwise. A double loses its fraction toward zero, so -2.7 gives
// -2.
std::int64_t AsInt(const SqlValue& value, std::int64_t otherwise) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number;
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return static_cast<std::int64_t>(*real);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return std::strtoll(text->c_str(), nullptr, 10);
    }
    return otherwise;
}

double AsDouble(const SqlValue& value) {
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*number);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return std::strtod(text->c_str(), nullptr);
    }
    return 0;
}

std::string AsText(const SqlValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* bytes = std::get_if<Blob>(&value)) {
        return bytes->bytes;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    return "";
}

// Tells null from an empty string, which AsText returns alike.
bool IsNull(const SqlValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

}  // namespace veldmark::store
