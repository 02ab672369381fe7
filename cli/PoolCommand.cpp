// pool: the identity pools of the record store: add one, list them, show one.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "cli/Command.h"
#include "cli/CommandList.h"
#include "session/PoolChecks.h"
#include "session/StoreForms.h"

namespace veldmark::cli {

namespace {

class PoolCommand final : public Command {
  public:
    const char* name() const override { return "pool"; }
    bool needsBoards() const override { return false; }
    bool usesStore() const override { return true; }
    bool onlyReadsStore() const override { return !add_->parsed(); }
    std::optional<RoleNeed> roleNeeded() const override {
        if (add_->parsed()) {
            return RoleNeed{store::StoreRole::Engineer, "pool add"};
        }
        return Command::roleNeeded();
    }

    CLI::App* Define(CLI::App& program, const ProgramOptions&) override {
        auto* command = program.add_subcommand(
            name(),
            "the record store's pools of identities (serial number and MAC) for new boards");
        command->require_subcommand(1);
        add_ = command->add_subcommand(
            "add",
            "a new pool: serial numbers by a format from a counter's range, MACs from a "
            "range, paired in turn");
        add_->add_option("name", spec_.name, "the pool's name (letters, digits, '.', '_', '-')")
            ->required();
        add_->add_option("--serial-format", spec_.serialFormat,
                         "the serial number, in std::format syntax with the counter its one "
                         "integer argument: VM{:06}; every one exactly 8 bytes")
            ->type_name("FORMAT")
            ->required();
        add_->add_option("--first", firstText_, "the counter's first number")
            ->type_name("N")
            ->required();
        add_->add_option("--last", lastText_, "the counter's last number")
            ->type_name("N")
            ->required();
        add_->add_option("--mac-first", macFirst_, "the first MAC address")
            ->type_name("MAC")
            ->required();
        add_->add_option("--mac-last", macLast_, "the last MAC address (the range includes it)")
            ->type_name("MAC")
            ->required();
        add_->add_option("--failover-margin", spec_.failoverMargin,
                         "how many identities the pool steps past, voided, when it first issues "
                         "on another server than the one it last issued on (a standby promoted): "
                         "more than a line issues in the replication's lag")
            ->type_name("N")
            ->check(CLI::Range(std::int64_t{0}, std::int64_t{1000000}))
            ->default_val(store::PoolSpec::kDefaultFailoverMargin);
        list_ = command->add_subcommand("list", "every pool and what its ledger holds");
        show_ = command->add_subcommand("show", "one pool and what its ledger holds");
        show_->add_option("name", shown_, "the pool's name")->required();
        return command;
    }

    void Check() override {
        if (add_->parsed()) {
            // Each pair ties an option's text to the field of spec_ it fills, so one loop body
            // serves both ends; the address of the text later tells which option to name in the
            // error.
            for (const auto& [text, number] :
                 {std::pair{&firstText_, &spec_.first}, std::pair{&lastText_, &spec_.last}}) {
                const auto [end, error] =
                    std::from_chars(text->data(), text->data() + text->size(), *number);
                // from_chars stops at the first character that does not fit and still reports
                // success: 12x yields 12 with end at the x, so end must reach the end of the text.
                // A number too large for the type comes back as an error, while -5 parses and
                // needs the sign test.
                if (text->empty() || error != std::errc() || end != text->data() + text->size() ||
                    *number < 0) {
                    throw CLI::ValidationError(
                        text == &firstText_ ? "--first" : "--last",
                        "'" + *text + "' is not a counter's number: give a whole number from 0 " +
                            "to " + std::to_string(std::numeric_limits<std::int64_t>::max()));
                }
            }
            for (const auto& [text, mac] :
                 {std::pair{&macFirst_, &spec_.macFirst}, std::pair{&macLast_, &spec_.macLast}}) {
                const auto parsed = store::ParseMac(*text);
                if (!parsed) {
                    throw CLI::ValidationError(text == &macFirst_ ? "--mac-first" : "--mac-last",
                                               parsed.reason());
                }
                *mac = *parsed;
            }
        }
    }

    int Run(CommandContext& context) override {
        store::RecordStore* db = UsableStore(context);
        if (db == nullptr) {
            return RefusedByUnusableStore(context);
        }
        const std::string& name = context.store->settings.name;
        if (add_->parsed()) {
            if (const auto checked = CheckPool(spec_); !checked) {
                return RefusedByStore(context, name,
                                      "pool " + spec_.name + ": " + checked.reason());
            }
            if (const auto added = db->AddPool(spec_); !added) {
                return RefusedByStore(
                    context, name,
                    "the record store " + name + ": pool " + spec_.name + ": " + added.reason());
            }
            shown_ = spec_.name;
            TellShorterRange(context);
        }
        const auto pools = db->PoolStatuses(list_->parsed() ? std::nullopt : std::optional(shown_));
        if (!pools) {
            return RefusedByStore(context, name,
                                  "the record store " + name + ": " + pools.reason());
        }
        if (list_->parsed() && !context.display.json()) {
            context.display.Output({}, Row("NAME", "SIZE", "FREE", "RESERVED", "COMMITTED",
                                           "VOIDED", "RETIRED", "NEXT"));
        }
        for (const store::PoolStatus& pool : *pools) {
            context.display.Output(PoolJson(pool), list_->parsed() ? ListLine(pool) : Shown(pool));
        }
        return kExitCompleted;
    }

  private:
    // A pool holds as many identities as its shorter range: said, since the longer one's end is
    // never reached (nor kept from other pools).
    void TellShorterRange(CommandContext& context) const {
        // The serial numbers are cut when the last one issued falls short of --last. With --first
        // 1, --last 100 and 40 MACs, serials is 100 and macs is 40, the last number issued is 40,
        // and the text names the serial numbers 1 to 40 in the pool's format. When neither range
        // is cut, nothing is said.
        const bool serialsCut = store::LastIssuedNumber(spec_) != spec_.last;
        if (!serialsCut && store::LastIssuedMac(spec_) == spec_.macLast) {
            return;
        }
        const std::int64_t serials = spec_.last - spec_.first + 1;
        // Both ends belong to the range, hence the added one: a first and last MAC that are equal
        // make one address.
        const std::uint64_t macs = spec_.macLast - spec_.macFirst + 1;
        const std::int64_t size = store::PoolSize(spec_);
        const std::string text =
            "pool " + spec_.name + " holds " + std::to_string(size) + " identities: its " +
            (serialsCut
                 ? "MAC range has " + std::to_string(macs) + " addresses for " +
                       std::to_string(serials) + " serial numbers, so it issues " +
                       store::FormatSerial(spec_.serialFormat, spec_.first).value_or("") + " to " +
                       store::FormatSerial(spec_.serialFormat, store::LastIssuedNumber(spec_))
                           .value_or("")
                 : "serial numbers are " + std::to_string(serials) + " for " +
                       std::to_string(macs) + " MACs, so it issues " +
                       store::MacText(spec_.macFirst) + " to " +
                       store::MacText(store::LastIssuedMac(spec_)));
        context.display.Report(
            {{"type", "note"}, {"pool", spec_.name}, {"size", size}, {"text", text}},
            "veldmark-cli: " + text);
    }

    template <typename... Texts>
    static std::string Row(const Texts&... texts) {
        char line[512];
        // The format takes exactly eight texts, so a column added to the heading or to ListLine
        // must be added here and in the other too. The temporary strings live until snprintf
        // returns, which keeps their pointers valid; a line longer than the buffer is cut.
        std::snprintf(line, sizeof line, "%-16s %10s %10s %10s %10s %8s %8s  %s",
                      std::string(texts).c_str()...);
        return line;
    }

    static std::string ListLine(const store::PoolStatus& pool) {
        // A pool with no next identity has nothing to dereference, so the column says that it is
        // used up.
        const std::string next =
            pool.next ? pool.next->serial + " " + pool.next->macText() : "(used up)";
        return Row(pool.spec.name, std::to_string(pool.size), std::to_string(pool.free),
                   std::to_string(pool.reserved), std::to_string(pool.committed),
                   std::to_string(pool.voided), std::to_string(pool.retired), next);
    }

    static std::string Shown(const store::PoolStatus& pool) {
        const auto serial = [&](std::int64_t number) {
            return store::FormatSerial(pool.spec.serialFormat, number).value_or("?");
        };
        return "pool " + pool.spec.name + "\n  serial numbers " + serial(pool.spec.first) + " to " +
               serial(pool.spec.last) + " ('" + pool.spec.serialFormat + "', " +
               std::to_string(pool.spec.first) + " to " + std::to_string(pool.spec.last) +
               ")\n  MACs           " + store::MacText(pool.spec.macFirst) + " to " +
               store::MacText(pool.spec.macLast) + "\n  identities     " +
               std::to_string(pool.size) + ": " + std::to_string(pool.free) + " free, " +
               std::to_string(pool.reserved) + " reserved, " + std::to_string(pool.committed) +
               " committed, " + std::to_string(pool.voided) + " voided, " +
               std::to_string(pool.retired) + " retired\n  failover margin " +
               std::to_string(pool.spec.failoverMargin) + "\n  next           " +
               (pool.next ? pool.next->serial + " " + pool.next->macText() : "(used up)");
    }

    // The parser owns the subcommands; these pointers are kept to ask after parsing which one was
    // given, and hold only as long as the parser does.
    CLI::App* add_ = nullptr;
    CLI::App* list_ = nullptr;
    CLI::App* show_ = nullptr;
    store::PoolSpec spec_;
    std::string firstText_;
    std::string lastText_;
    std::string macFirst_;
    std::string macLast_;
    // Filled by show's argument, or by Run after an add; list leaves it empty and does not use it.
    std::string shown_;
};

}  // namespace

std::unique_ptr<Command> MakePoolCommand() {
    return std::make_unique<PoolCommand>();
}

}  // namespace veldmark::cli
