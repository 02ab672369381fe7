#include "session/JobRows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "flash/IdentityText.h"
#include "flash/SystemData.h"
#include "platform/Sha256.h"
#include "platform/TextUtil.h"
#include "platform/UtcTime.h"
#include "session/JobFacts.h"
#include "store/RecordStore.h"
#include "store/StoreTime.h"

namespace veldmark {

namespace {

// 16 bytes as a UUID of the given version (RFC 9562: its version and variant bits set).
std::string Uuid(std::array<std::uint8_t, 16> bytes, int version) {
    // The high half of byte 6 becomes the version and its low half is kept: 0xAB with version 4
    // gives 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | version << 4);
    // The top two bits become binary 10, so 0xFF gives 0xBF and this group starts with 8, 9, a or
    // b.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which makes groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// A job's end: its start, in the store's form, plus its seconds.
std::string EndOf(const std::string& started, double seconds) {
    const auto start = store::ParseUtcTime(started);
    // A start that cannot be parsed is given back as the end too.
    if (!start) {
        return started;
    }
    // Adding 0.5 before the cast rounds to the nearest millisecond: 1.2346 s becomes 1235.1, cut
    // to 1235.
    return platform::UtcText(
        *start + std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5)),
        platform::kStoreTime);
}

}  // namespace

std::string NewJobId() {
    std::random_device random;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Each draw fills four bytes, low byte first, so four draws fill all sixteen.
        const std::uint32_t word = random();
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    return Uuid(bytes, 4);
}

std::string JobIdOfLine(const std::string& line) {
    platform::Sha256 hash;
    hash.Update(line.data(), line.size());
    const auto digest = hash.Finish().value_or(platform::Sha256::Digest{});
    std::array<std::uint8_t, 16> bytes{};
    // The first 16 of the digest's 32 bytes are kept. Version 8 is the UUID form for an
    // application's own layout.
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    return Uuid(bytes, 8);
}

std::string PrintableOfHex(const std::string& hex) {
    // Hex that cannot be converted gives an empty text. Otherwise there is one character for each
    // byte: "410042" becomes "A.B".
    std::string text = platform::BytesOfHex(hex).value_or("");
    for (char& c : text) {
        if (!platform::IsPrintableAscii(c)) {
            c = '.';
        }
    }
    return text;
}

// The checks give 0 for a good value, hence the comparisons that make the valid flags.
store::IdentitySeen IdentitySeenOf(const std::uint8_t* record) {
    return {SerialHex(record), SerialPrintable(record), CheckSerialNumber(record) == 0,
            FormatMac(record), CheckMacAddress(record) == 0};
}

Result<store::JobRow> JobRowFromRecord(const nlohmann::json& record) {
    const auto refuse = [](const std::string& why) { return Failure{why}; };
    if (!record.is_object()) {
        return refuse("not a JSON object");
    }
    for (const char* field : {"time", "program", "job", "result"}) {
        if (!record.contains(field) || !record[field].is_string()) {
            return refuse(std::string("no \"") + field + "\" of a job record");
        }
    }
    if (!record.contains("board") || !record["board"].is_number_integer()) {
        return refuse("no \"board\" of a job record");
    }
    store::JobRow row;
    row.jobId = record.value("job_id", "");
    row.program = record["program"];
    row.version = record.value("version", "");
    row.board = record["board"];
    row.kind = record["job"];
    row.options = record.value("options", nlohmann::json::object()).dump();
    const auto started = store::StoreTime(record["time"].get<std::string>());
    if (!started) {
        return refuse("its \"time\": " + started.reason());
    }
    row.startedAt = *started;
    row.seconds = record.value("seconds", 0.0);
    row.endedAt = EndOf(row.startedAt, row.seconds);
    row.result = record["result"];
    row.status = record.value("status", "");
    row.messages = record.value("errors", nlohmann::json::array())
                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    row.firstDifference = record.value("first_difference", "");
    if (const auto recipe = RecipeFromJson(record.value("recipe", nlohmann::json()))) {
        row.recipe = recipe->name;
        row.recipeVersion = recipe->version;
    }
    if (record.contains("provisioning") && record["provisioning"].is_object()) {
        // What the job did with the identity, and the identity the board carries at the end.
        const auto& note = record["provisioning"];
        row.identityAction = note.value("action", "");
        row.identityPool = note.value("pool", "");
        const std::string hex = note.value("serial", "");
        if (!hex.empty()) {
            row.identityAtEnd =
                store::IdentitySeen{hex, PrintableOfHex(hex), true, note.value("mac", ""), true};
        }
    }
    const auto identityOf =
        [](const nlohmann::json& identity) -> std::optional<store::IdentitySeen> {
        if (!identity.is_object()) {
            return std::nullopt;
        }
        const std::string hex = identity.value("serial", "");
        return store::IdentitySeen{hex, PrintableOfHex(hex), identity.value("serial_valid", false),
                                   identity.value("mac", ""), identity.value("mac_valid", false)};
    };
    if (record.contains("identity")) {
        row.identityAtStart = identityOf(record["identity"]);
    }
    // Lines of earlier versions hold no identity at the end but the one provisioning noted.
    if (record.contains("identity_at_end")) {
        if (auto end = identityOf(record["identity_at_end"])) {
            row.identityAtEnd = std::move(end);
        }
    }
    const auto count = [&record](const char* field) -> std::uint64_t {
        const auto found = record.find(field);
        return found != record.end() && found->is_number_unsigned() ? found->get<std::uint64_t>()
                                                                    : 0;
    };
    row.bytesWritten = count("bytes_written");
    row.sectorsErased = static_cast<std::uint32_t>(count("sectors_erased"));
    row.sectorsSkipped = static_cast<std::uint32_t>(count("sectors_skipped"));
    row.verified = record.contains("verified") && record["verified"].is_boolean() &&
                   record["verified"].get<bool>();
    for (const auto& file : record.value("files", nlohmann::json::array())) {
        if (file.is_object()) {
            row.files.push_back(StoredFileFromJson(file));
        }
    }
    return row;
}

}  // namespace veldmark
