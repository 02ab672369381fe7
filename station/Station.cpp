#include "station/Station.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "flash/Sha256.h"
#include "job/ImageSlot.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/ProcessIdentity.h"
#include "platform/TextUtil.h"
#include "platform/UtcTime.h"
#include "session/BoardJobs.h"
#include "session/BoardProbe.h"
#include "session/JobFacts.h"
#include "session/JobRecorder.h"
#include "session/JobRows.h"
#include "session/RecordingDisplay.h"
#include "session/StationStore.h"
#include "station/Clones.h"
#include "station/Label.h"
#include "station/RecipeCheck.h"
#include "station/StationsUp.h"
#include "station/StoreWatch.h"
#include "store/StationNames.h"

namespace veldmark::station {

namespace {

// A probe that says nothing for this long is ended: a hung library call, not a slow one.
constexpr std::chrono::seconds kProbeTimeout{10};
// How often the loop looks whether it was asked to stop, between two probes.
constexpr std::chrono::milliseconds kStopPoll{50};
// How far back a station's job record is given again to a store whose server changed.
constexpr std::chrono::hours kReplayedSpan{24};
// How far a station's clock may be from the store's before it is told (a round trip, and clocks
// kept by NTP, stay well within it).
constexpr std::chrono::seconds kClockTolerance{5};

// Measured on the steady clock, so a change of the system's time does not bend a run's seconds.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The checks' display, whose question (an image that may reach the next slot's area) the recipe
// answers; a recipe is stored only where it does.
class AnsweredDisplay final : public JobDisplay {
  public:
    // Holds a reference to the shown display, which therefore has to outlive this one.
    AnsweredDisplay(JobDisplay& shown, bool yes) : shown_(shown), yes_(yes) {}
    void SetStatusText(const std::string& text) override { shown_.SetStatusText(text); }
    void SetProgressPosition(int position) override { shown_.SetProgressPosition(position); }
    void LockControls() override { shown_.LockControls(); }
    void UnlockControls() override { shown_.UnlockControls(); }
    void ShowErrorBox(int id, const std::string& text) override { shown_.ShowErrorBox(id, text); }
    void SetErrorReason(const std::string& reason) override { shown_.SetErrorReason(reason); }
    // The question's text is dropped and does not reach the shown display: nobody is waiting there
    // to answer it.
    bool AskYesNo(const std::string& /*text*/) override { return yes_; }

  private:
    JobDisplay& shown_;
    bool yes_;
};

// Why a board's job failed, as its head shows it: the last message and its reason.
std::string ReasonOf(const BoardJobResult& result) {
    if (result.outcome.takenOut) {
        return std::string(kTakenOutText) +
               (result.errors.empty() ? "" : " (" + MessageWithReason(result.errors.back()) + ")");
    }
    if (!result.errors.empty()) {
        return MessageWithReason(result.errors.back());
    }
    return FinalStatusText(result.outcome, result.status, result.errors);
}

}  // namespace

// A head: its view, the display its jobs show themselves on, and the thread of its run.
struct Station::HeadSlot {
    // The head's jobs' display: their status text and progress into the view, their messages
    // kept for the reason of a failure.
    class Display final : public JobDisplay {
      public:
        Display(Station& station, HeadSlot& slot) : station_(station), slot_(slot) {}
        void SetStatusText(const std::string& text) override {
            // The text is captured by reference, which is enough because Changed calls the
            // function before it returns.
            station_.Changed(slot_, [&text](HeadView& view) { view.status = text; });
        }
        void SetProgressPosition(int position) override {
            station_.Changed(slot_, [position](HeadView& view) {
                // Keeps the view within 0 to 100 whatever a job reports: 130 is shown as 100 and
                // -5 as 0.
                view.progress = std::clamp(position, 0, 100);
            });
        }
        void LockControls() override {}
        void UnlockControls() override {}
        // Nothing is taken from here: RunHead gets a failure's reason from the errors in the job's
        // result, through ReasonOf.
        void ShowErrorBox(int /*id*/, const std::string& /*text*/) override {}
        bool AskYesNo(const std::string& /*text*/) override { return station_.setup_.recipe.yes; }

      private:
        Station& station_;
        HeadSlot& slot_;
    };

    HeadSlot(Station& station, std::int32_t board) : display(station, *this) { view.board = board; }

    HeadView view;
    Display display;
    // Set by Launch before the state turns to running, since the seconds of a running head are
    // computed from it.
    std::chrono::steady_clock::time_point runStart;
    // Has to be joined before it is assigned again or destroyed: std::thread ends the program if
    // it is still joinable at either point.
    std::thread thread;
};

Station::Station(device::DeviceLibrary& library, StationSetup setup, StationEvents& events)
    : library_(library),
      setup_(std::move(setup)),
      events_(events),
      filesCheck_([this] { return CheckRecipeFiles(setup_.stored); }),
      startedAt_(platform::NowUtc()) {
    if (setup_.store != nullptr && !setup_.unwrittenPath.empty()) {
        unwritten_ = std::make_unique<UnwrittenRows>(setup_.unwrittenPath);
        setup_.record.store.unwritten = unwritten_.get();
    }
    for (const std::int32_t board : setup_.heads) {
        slots_.emplace(board, std::make_unique<HeadSlot>(*this, board));
    }
    if (setup_.store != nullptr) {
        watch_ = std::make_unique<StoreWatch>(
            setup_.storeUrl, [this](const std::string& text) { events_.Said(text); });
    }
}

// The runs use the station's members, so they have to end before those are destroyed.
Station::~Station() {
    JoinHeads();
}

Result<void> Station::Prepare(JobDisplay& checks) {
    AnsweredDisplay answered(checks, setup_.recipe.yes);
    RecordingDisplay recorded(answered);
    BoardWorkers workers;
    workers.inWorkers = true;
    BoardJobs jobs(
        library_, recorded, [&recorded](std::int32_t) -> JobDisplay& { return recorded; },
        setup_.sdkFolder, setup_.record, workers);
    prepared_ = jobs.Prepare(RequestOf(setup_.recipe), {});
    if (!prepared_) {
        return Failure{recorded.errors().empty() ? "the recipe's job was refused"
                                                 : "the recipe's job was refused: " +
                                                       MessageWithReason(recorded.errors().back())};
    }
    // The images the boards get are the bytes read now: each must be the recipe's.
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const auto& snapshot = prepared_->slotSnapshots[slot];
        if (!snapshot) {
            continue;
        }
        const auto file = std::find_if(
            setup_.stored.files.begin(), setup_.stored.files.end(),
            [slot](const store::RecipeFile& f) { return f.role == kImageSlots[slot].optionName; });
        const std::string digest = Sha256Hex(snapshot->bytes.get(), snapshot->length);
        if (file == setup_.stored.files.end() || file->sha256 != digest) {
            // Said before the job it read goes: the snapshot is the job's.
            Failure changed{"image file changed since the recipe was added: " + snapshot->path +
                            " (SHA-256 " +
                            (file == setup_.stored.files.end() ? "none" : file->sha256) +
                            " in the recipe, " + digest + " now)"};
            prepared_.reset();
            return changed;
        }
    }
    ready_ = std::make_shared<ReadyWorkers>(setup_.program, SharedHandlesOf(*prepared_));
    return {};
}

Result<void> Station::TakeName() {
    // Beside the line's stations as their beats say; a store away cannot say, and is waited for.
    if (setup_.store != nullptr) {
        if (const auto beats = setup_.store->Stations()) {
            StationStarting starting{
                setup_.record.store.station, setup_.record.store.host, platform::ThisProcess(), {}};
            for (const HeadView& head : heads()) {
                starting.heads.push_back(head.board);
            }
            if (auto beside = CheckStartBeside(*beats, starting, LineNow(*setup_.store)); !beside) {
                return beside;
            }
        }
    }
    if (Beat()) {
        return {};
    }
    const std::lock_guard lock(mutex_);
    if (!nameHeld_.empty()) {
        return Failure{nameHeld_};
    }
    return {};
}

void Station::Run(const std::function<bool()>& stop) {
    stop_ = stop;
    while (!stop()) {
        if (Beat()) {
            CheckServerHistory();
            CheckClock();
        }
        Look();
        const auto next = std::chrono::steady_clock::now() + setup_.probeEvery;
        while (!stop() && std::chrono::steady_clock::now() < next) {
            std::this_thread::sleep_for(kStopPoll);
        }
    }
    JoinHeads();
    Beat(true);
}

bool Station::Beat(bool stopped) {
    if (setup_.store == nullptr) {
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    // While the store is away it is asked at every look, to start boards again once it is back.
    if (!stopped && awaySince_.empty() && now - lastBeat_ < setup_.beatEvery && !beatSoon_) {
        return true;
    }
    beatSoon_ = false;
    lastBeat_ = now;
    store::StationBeat beat;
    beat.station = setup_.record.store.station;
    beat.host = setup_.record.store.host;
    beat.program = setup_.record.program;
    beat.version = setup_.record.version;
    const platform::ProcessIdentity self = platform::ThisProcess();
    beat.process = {self.id, self.start};
    beat.recipe = {setup_.stored.name, setup_.stored.version};
    beat.start = setup_.start == StartMode::Auto ? "auto" : "button";
    nlohmann::ordered_json heads = nlohmann::ordered_json::array();
    for (const HeadView& head : this->heads()) {
        heads.push_back({{"board", head.board},
                         {"state", HeadStateText(head.state)},
                         {"progress", head.progress},
                         {"serial", head.serialText},
                         {"serial_hex", head.serialHex},
                         {"mac", head.mac},
                         {"seconds", head.seconds},
                         {"reason", head.reason}});
    }
    beat.heads = heads.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const StationCounters counted = counters();
    beat.passed = counted.passed;
    beat.failed = counted.failed;
    beat.startedAt = startedAt_;
    if (stopped) {
        beat.stoppedAt = platform::NowUtc();
    }
    if (!awaySince_.empty()) {
        note_ = "the record store was away from " + awaySince_ + " to " + platform::NowUtc();
    }
    beat.note = clockNote_.empty() ? note_ : note_.empty() ? clockNote_ : note_ + "; " + clockNote_;
    if (watch_) {
        watch_->Began();
    }
    const auto beaten = setup_.store->Beat(beat);
    if (const std::string waited = watch_ ? watch_->Ended() : ""; !waited.empty()) {
        note_ = waited;  // the next beat's note: how long the line stood
    }
    const std::lock_guard lock(mutex_);
    if (!beaten && beaten.reason().find(store::kNameHeldRefusal) != std::string::npos) {
        nameHeld_ = beaten.reason();  // no store away: the name is not this login's
        return false;
    }
    if (!beaten) {
        if (awaySince_.empty()) {
            awaySince_ = platform::NowUtc();
            events_.Said("the record store is away (" + beaten.reason() +
                         "): no new board starts until it is back");
        }
        return false;
    }
    if (!awaySince_.empty()) {
        events_.Said(note_ + ": boards start again");
        awaySince_.clear();
    }
    // The rows its jobs could not write meanwhile (or before this start), in their order.
    if (unwritten_ && unwritten_->count() > 0) {
        const auto written = unwritten_->WriteTo(*setup_.store);
        if (!written) {
            events_.Said("the job rows kept in " + unwritten_->path() +
                         " could not all be written to the store yet: " + written.reason());
        } else if (*written > 0) {
            events_.Said(platform::CountOf(*written, "job row", "job rows") +
                         " kept while the store was away written to it");
        }
    }
    return true;
}

void Station::CheckServerHistory() {
    if (setup_.store == nullptr) {
        return;
    }
    const auto history = setup_.store->ServerHistory();
    if (!history || history->empty()) {
        return;
    }
    if (serverHistory_.empty() && !setup_.serverHistoryPath.empty()) {
        // The one seen before this start: a failover while the station was not running counts.
        std::ifstream kept(platform::PathFromUtf8(setup_.serverHistoryPath));
        std::string line;
        if (std::getline(kept, line)) {
            serverHistory_ = platform::Trim(line);
        }
    }
    if (!serverHistory_.empty() && *history != serverHistory_) {
        // The rows and identities of the last day: a failover loses seconds, a station may have
        // been cut off from the store for longer.
        const std::string since =
            platform::UtcText(std::chrono::floor<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now() - kReplayedSpan),
                              platform::kStoreTime);
        const std::string record =
            setup_.record.path.empty() ? DefaultJobRecordPath() : setup_.record.path;
        const auto replayed = ReplayJobRecord(*setup_.store, record, setup_.record.store.station,
                                              setup_.record.store.host, since);
        const std::string said = "the record store's server is another one (history " +
                                 serverHistory_ + ", now " + *history +
                                 ": a standby promoted, or a server restored)";
        if (!replayed) {
            events_.Said(said + ", and this station's job record could not be given to it: " +
                         replayed.reason() + "; tried again at the next beat");
            return;  // the history stays the old one: tried again
        }
        events_.Said(said + ": " + platform::CountOf(replayed->rows, "job row", "job rows") +
                     " and " + platform::CountOf(replayed->identities, "identity", "identities") +
                     " of this station's job record of the last day given to it again");
    }
    if (*history != serverHistory_ && !setup_.serverHistoryPath.empty()) {
        // Its folder is the job record's, made by the first job otherwise.
        std::error_code ignored;
        std::filesystem::create_directories(
            platform::PathFromUtf8(setup_.serverHistoryPath).parent_path(), ignored);
        const std::string line = *history + "\n";
        if (const auto kept =
                platform::ReplaceFileContents(setup_.serverHistoryPath, line.data(), line.size());
            !kept) {
            events_.Said("the record store's server history could not be kept in " +
                         setup_.serverHistoryPath + ": " + kept.reason());
        }
    }
    serverHistory_ = *history;
}

void Station::CheckClock() {
    if (setup_.store == nullptr) {
        return;
    }
    const auto storeNow = setup_.store->StoreClock();
    if (!storeNow) {
        return;
    }
    const auto here =
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    const auto off = std::chrono::duration_cast<std::chrono::seconds>(here - *storeNow);
    std::string said;
    if (off > kClockTolerance || -off > kClockTolerance) {
        said = "this station's clock is " +
               std::to_string(off.count() > 0 ? off.count() : -off.count()) + " s " +
               (off.count() > 0 ? "ahead of" : "behind") +
               " the record store's: its rows bear its own times (set its clock right)";
    }
    const std::lock_guard lock(mutex_);
    // Told when it goes off, or its offset changes by more than the tolerance, and when it is
    // right again.
    const bool news =
        said.empty() != clockNote_.empty() || std::chrono::abs(off - clockOff_) > kClockTolerance;
    if (news && !said.empty()) {
        events_.Said(said);
    } else if (news && !clockNote_.empty()) {
        events_.Said("this station's clock agrees with the record store's again");
    }
    if (news) {
        clockNote_ = said;
        clockOff_ = off;
    }
}

void Station::JoinHeads() {
    // Held throughout, so that Launch cannot put a new thread into a slot while it is being
    // joined. The caller must not hold mutex_, which the runs need in order to end.
    const std::lock_guard launching(launching_);
    for (auto& [board, slot] : slots_) {
        if (slot->thread.joinable()) {
            slot->thread.join();
        }
    }
}

void Station::Look() {
    const auto probed = ProbeBoards(kProbeTimeout, setup_.program);
    if (!probed) {
        const std::lock_guard lock(mutex_);
        if (!probeFailing_) {
            events_.Said("cannot see which boards are attached: " + probed.reason());
        }
        probeFailing_ = true;
        return;
    }
    CheckRowsKept();
    std::vector<HeadSlot*> toStart;
    std::vector<std::int32_t> empty;
    {
        const std::lock_guard lock(mutex_);
        if (probeFailing_) {
            events_.Said("the attached boards are seen again");
            probeFailing_ = false;
        }
        for (auto& [board, slot] : slots_) {
            const bool here = std::find(probed->begin(), probed->end(), board) != probed->end();
            const HeadState state = slot->view.state;
            if (!here && state != HeadState::Empty && state != HeadState::Running) {
                carried_.erase(board);
                flaggedClones_.erase(board);
                beatSoon_ = true;  // a board moved to another station is no clone of itself
                Changed(*slot, [](HeadView& view) {
                    HeadView empty;
                    empty.board = view.board;
                    view = empty;
                });
            } else if (here && state == HeadState::Empty) {
                Changed(*slot, [](HeadView& view) { view.state = HeadState::Attached; });
            }
            // An attached board starts by itself once the store can give it what it needs, and
            // every row of the boards before it is kept.
            if (here && slot->view.state == HeadState::Attached &&
                setup_.start == StartMode::Auto && awaySince_.empty() && rowsAtRisk_.empty()) {
                toStart.push_back(slot.get());
            }
            if (slot->view.state == HeadState::Empty) {
                empty.push_back(board);
            }
        }
    }
    for (HeadSlot* slot : toStart) {
        Launch(*slot, false);
    }
    // Started from this thread, which lives as long as the station: a worker ends with the
    // thread that started it. One that cannot start now is tried again with its board's run,
    // which says why it failed.
    if (ready_) {
        for (const std::int32_t board : empty) {
            static_cast<void>(ready_->Start(board));
        }
    }
}

int Station::StartAttached() {
    std::vector<HeadSlot*> toStart;
    {
        const std::lock_guard lock(mutex_);
        if (!awaySince_.empty()) {
            events_.Said("the record store is away: no board starts until it is back");
            return 0;
        }
        if (!rowsAtRisk_.empty()) {
            events_.Said(rowsAtRisk_);
            return 0;
        }
        for (auto& [board, slot] : slots_) {
            if (slot->view.state == HeadState::Attached) {
                toStart.push_back(slot.get());
            }
        }
    }
    for (HeadSlot* slot : toStart) {
        Launch(*slot, false);
    }
    return static_cast<int>(toStart.size());
}

Result<void> Station::Rerun(std::int32_t board) {
    HeadSlot* slot = nullptr;
    {
        const std::lock_guard lock(mutex_);
        const auto found = slots_.find(board);
        if (found == slots_.end()) {
            return Failure{"board " + std::to_string(board) + " is no head of this station"};
        }
        // Passed and failed heads are refused too; for those, the board has to be taken out and
        // put in again.
        if (found->second->view.state != HeadState::Done) {
            return Failure{"head " + std::to_string(board) + " is " +
                           HeadStateText(found->second->view.state) +
                           ", not done: only a board that passed before is run again"};
        }
        // Still valid after the lock is released, since slots are not removed while the station
        // lives.
        slot = found->second.get();
    }
    Launch(*slot, true);
    return {};
}

void Station::Launch(HeadSlot& slot, bool force) {
    const std::lock_guard launching(launching_);
    // stop_ is empty until Run has set it, and calling an empty std::function throws, so it is
    // tested first.
    if (stop_ && stop_()) {
        return;  // stopping: no board is started
    }
    // The head's last run has ended (its state is no longer running), so its thread has too, or
    // is about to: it takes no lock after its end.
    bool running = false;
    {
        const std::lock_guard lock(mutex_);
        running = slot.view.state == HeadState::Running;
    }
    // The thread of a running head is not waited for: that would hold up the other heads' starts
    // until its run ended.
    if (!running && slot.thread.joinable()) {
        slot.thread.join();
    }
    {
        const std::lock_guard lock(mutex_);
        // Decided under the lock, as the caller's list may be out of date. If Look and
        // StartAttached both picked the same head, the first call sets it running and the second
        // returns here.
        if (slot.view.state != HeadState::Attached && slot.view.state != HeadState::Done) {
            return;  // taken out meanwhile, or started by another call
        }
        // Set before the state changes, because Changed computes the seconds of a running head
        // from it; the other way round, the first view told would count from the run before.
        slot.runStart = std::chrono::steady_clock::now();
        // Clears what the last run left. The serial and MAC stay until this run has read the
        // board's identity.
        Changed(slot, [](HeadView& view) {
            view.state = HeadState::Running;
            view.status.clear();
            view.progress = 0;
            view.reason.clear();
            view.seconds = 0;
            view.jobId.clear();
            view.label.clear();
        });
    }
    // Started once the head is marked as running, so that a second start of the same head is
    // turned away.
    slot.thread = std::thread([this, &slot, force] { RunHead(slot, force); });
}

void Station::RunHead(HeadSlot& slot, bool force) {
    const std::int32_t board = slot.view.board;
    HeadState state = HeadState::Failed;
    std::string reason;
    std::string doneNote;  // where the board was done already: with what
    // Where a run ends before any job of the board's own holds why, the station's row says it:
    // refused (turned away), or failed where the board's identity record could not be read.
    bool jobHoldsWhy = false;
    bool identityUnread = false;
    std::optional<store::IdentitySeen> seenAtStart;
    {
        BoardWorkers workers;
        workers.inWorkers = true;
        workers.silence = setup_.silence;
        workers.storeUrl = setup_.storeUrl;
        workers.program = setup_.program;
        // The board's identity, provisioning and job in one worker.
        workers.keptPerBoard = true;
        workers.shared = SharedHandlesOf(*prepared_);
        workers.ready = ready_;
        workers.boardThere = [this](std::int32_t board) {
            const auto probed = ProbeBoards(kProbeTimeout, setup_.program);
            // Boards that cannot be seen are not said to be gone.
            return !probed || std::find(probed->begin(), probed->end(), board) != probed->end();
        };
        BoardJobs jobs(
            library_, slot.display, [&slot](std::int32_t) -> JobDisplay& { return slot.display; },
            setup_.sdkFolder, setup_.record, workers);
        jobs.StopWhen(stop_);
        const auto run = [&]() -> Result<HeadState> {
            if (const auto files = filesCheck_(); !files) {
                return files.failure();
            }
            const auto identity = jobs.ReadIdentity(board);
            if (!identity) {
                identityUnread = true;
                return identity.failure();
            }
            const store::IdentitySeen seen = IdentitySeenOf(identity->data());
            seenAtStart = seen;
            const auto show = [this, &slot](const std::string& serialHex,
                                            const std::string& serialText, const std::string& mac) {
                Changed(slot, [&](HeadView& view) {
                    view.serialHex = serialHex;
                    view.serialText = serialText;
                    view.mac = mac;
                });
            };
            if (seen.serialValid || seen.macValid) {
                if (auto clone = CarriedAlsoBy(board, seen)) {
                    show(seen.serialHex, seen.serialText, seen.macValid ? seen.mac : "");
                    return Failure{*clone};
                }
            }
            if (seen.serialValid) {
                show(seen.serialHex, seen.serialText, seen.macValid ? seen.mac : "");
                if (!force) {
                    const auto passed = PassedBefore(seen.serialHex);
                    if (!passed) {
                        return passed.failure();
                    }
                    // A pass of an earlier version of the recipe (or of a recipe file of its
                    // name, in an earlier session) is the operator's to run again: its flash holds
                    // what that version wrote, which this one cannot tell from a copy.
                    if (passed->has_value() && **passed != setup_.stored.version) {
                        doneNote =
                            **passed > 0
                                ? "passed " + store::RecipeNameText({setup_.stored.name, **passed})
                                : "passed " + setup_.stored.name + " in an earlier session";
                        return HeadState::Done;
                    }
                    if (passed->has_value()) {
                        // Done only where its flash holds what the pass wrote: a board carrying
                        // a passed board's identity over other bytes is a copy of it.
                        const auto holds = jobs.HoldsImages(board, *prepared_);
                        if (!holds) {
                            return holds.failure();
                        }
                        if (!*holds) {
                            return Failure{ClonedPassText(board, seen, RecipeText())};
                        }
                        doneNote = "passed " + RecipeText();
                        return HeadState::Done;
                    }
                }
            }
            std::string serialHex = seen.serialValid ? seen.serialHex : "";
            const std::int32_t boards[] = {board};
            if (!setup_.recipe.provision.empty()) {
                ProvisionRequest request;
                request.pool = setup_.recipe.provision;
                const BoardJobResult provisioned = jobs.Provision(request, boards).front();
                if (!provisioned.outcome.completed) {
                    jobHoldsWhy = true;
                    return Failure{ReasonOf(provisioned)};
                }
                if (const auto& note = provisioned.outcome.identity) {
                    show(note->serialHex, note->serialText, note->mac);
                    serialHex = note->serialHex;
                    // The ledger links this identity to another board: a clone, not written.
                    if (note->duplicate()) {
                        return Failure{IdentityClashText(*note)};
                    }
                    const store::IdentitySeen given{note->serialHex, note->serialText, true,
                                                    note->mac, true};
                    if (auto clone = CarriedAlsoBy(board, given)) {
                        return Failure{*clone};
                    }
                }
            }
            if (auto clone = FlaggedAsClone(board)) {
                return Failure{*clone};
            }
            jobHoldsWhy = true;
            const BoardJobResult written = jobs.RunPrepared(*prepared_, boards).front();
            Changed(slot, [&written](HeadView& view) { view.jobId = written.jobId; });
            if (ResultOf(written.outcome, !written.errors.empty()) != store::JobResult::Ok) {
                return Failure{ReasonOf(written)};
            }
            // A board of the same identity that came while this one was written.
            if (auto clone = FlaggedAsClone(board)) {
                return Failure{*clone};
            }
            if (const auto carried = CarriedNow(board)) {
                if (auto clone = CarriedAlsoBy(board, *carried)) {
                    return Failure{*clone};
                }
            }
            if (!serialHex.empty()) {
                const std::lock_guard lock(mutex_);
                passedHere_.insert(serialHex);
            }
            if (!setup_.recipe.label.empty()) {
                const HeadView now = View(slot);
                const std::string label =
                    PrintBoardLabel(written.jobId, now.serialText, now.serialHex, now.mac);
                Changed(slot, [&label](HeadView& view) { view.label = label; });
            }
            return HeadState::Passed;
        };
        const auto ran = run();
        if (ran) {
            state = *ran;
            reason = state == HeadState::Done ? doneNote : "";
        } else {
            reason = ran.reason();
            VoidReservationsOfGoneWorkers();
            if (!jobHoldsWhy) {
                RecordWithoutJob(
                    board, identityUnread ? store::JobResult::Failed : store::JobResult::Refused,
                    reason, seenAtStart);
            }
        }
    }
    Ended(slot, state, reason);
}

void Station::RecordWithoutJob(std::int32_t board, store::JobResult result,
                               const std::string& reason,
                               const std::optional<store::IdentitySeen>& seen) {
    JobRecorder recorder(setup_.record);
    recorder.StartClock();
    const JobOptions options = prepared_ ? OptionsOf(*prepared_) : JobOptions{};
    recorder.BeginRefused(board, KindOf(options));
    JobFacts facts = recorder.Facts();
    facts.options = options;
    facts.result = result;
    facts.status = reason;
    facts.messages = {{std::nullopt, reason, "", false}};
    facts.identityAtStart = seen;
    recorder.Record(facts);
}

void Station::CheckRowsKept() {
    if (!unwritten_) {
        return;
    }
    std::string atRisk;
    if (unwritten_->held() > 0) {
        if (const auto kept = unwritten_->KeepHeld(); !kept) {
            atRisk = platform::CountOf(unwritten_->held(), "job row", "job rows") +
                     " the record store could not take cannot be kept in " + unwritten_->path() +
                     " (" + kept.reason() +
                     "): no new board starts until the file or the store takes them";
        }
    }
    const std::lock_guard lock(mutex_);
    if (atRisk.empty() && !rowsAtRisk_.empty()) {
        events_.Said("the job rows held are kept again: boards start again");
    } else if (!atRisk.empty() && rowsAtRisk_.empty()) {
        events_.Said(atRisk);
    }
    rowsAtRisk_ = atRisk;
}

void Station::VoidReservationsOfGoneWorkers() {
    if (setup_.store == nullptr) {
        return;
    }
    const auto voided = setup_.store->VoidGoneReservations(
        setup_.record.store.station, setup_.record.store.host, ProcessRunning);
    if (voided && *voided > 0) {
        events_.Said(platform::CountOf(*voided, "identity", "identities") +
                     " reserved by a board's process that ended voided: never issued again, and "
                     "committed to the board that turns out to carry it");
    }
}

std::string Station::PrintBoardLabel(const std::string& jobId, const std::string& serialText,
                                     const std::string& serialHex, const std::string& mac) {
    LabelFields fields{serialText, serialHex, mac, RecipeText(), platform::NowUtc()};
    const auto printed = [&]() -> Result<std::string> {
        const auto zpl = ReadLabelTemplate(setup_.recipe.label);
        if (!zpl) {
            return zpl.failure();
        }
        const auto label = RenderLabel(*zpl, fields);
        if (!label) {
            return label.failure();
        }
        const auto destination = ParseLabelDestination(setup_.recipe.labelPrinter);
        if (!destination) {
            return destination.failure();
        }
        return PrintLabel(*destination, *label, fields);
    }();
    const std::string said = printed ? "printed: " + *printed : "not printed: " + printed.reason();
    if (setup_.store != nullptr && !jobId.empty()) {
        (void)setup_.store->NoteLabel(jobId, said);
    }
    return said;
}

Result<std::optional<std::int64_t>> Station::PassedBefore(const std::string& serialHex) {
    {
        const std::lock_guard lock(mutex_);
        if (passedHere_.contains(serialHex)) {
            return std::optional<std::int64_t>(setup_.stored.version);
        }
    }
    if (setup_.store == nullptr) {
        return std::optional<std::int64_t>();
    }
    const auto passed = setup_.store->PassedVersion(serialHex, setup_.stored.name);
    if (!passed) {
        return Failure{"the record store cannot say whether the board passed before: " +
                       passed.reason()};
    }
    // A recipe file's pass of another session: what that file held then is not known.
    if (passed->has_value() && **passed <= 0 && setup_.stored.version <= 0) {
        return std::optional<std::int64_t>(-1);
    }
    return *passed;
}

std::optional<std::string> Station::CarriedAlsoBy(std::int32_t board,
                                                  const store::IdentitySeen& seen) {
    std::vector<IdentityCarrier> others;
    {
        const std::lock_guard lock(mutex_);
        carried_[board] = seen;
        for (const auto& [other, identity] : carried_) {
            if (other == board || !SameIdentity(seen, identity)) {
                continue;
            }
            others.push_back({"", other});
            // The other board is a clone as much as this one: flagged, and failed where its run
            // has ended already.
            const std::string flag = CloneText(other, identity, {{"", board}});
            flaggedClones_[other] = flag;
            HeadSlot& slot = *slots_.at(other);
            const HeadState state = slot.view.state;
            if (state == HeadState::Passed || state == HeadState::Done) {
                passed_ -= state == HeadState::Passed ? 1 : 0;
                ++failed_;
                Changed(slot, [&flag](HeadView& view) {
                    view.state = HeadState::Failed;
                    view.reason = flag;
                });
            }
        }
        beatSoon_ = true;  // the line's other stations see what this head holds
    }
    if (setup_.store != nullptr) {
        // The line's other stations, as their heartbeats say (a store away says nothing).
        if (const auto beats = setup_.store->Stations()) {
            for (IdentityCarrier& carrier :
                 CarriersElsewhere(*beats, setup_.record.store.station, setup_.record.store.host,
                                   seen, LineNow(*setup_.store))) {
                others.push_back(std::move(carrier));
            }
        }
    }
    if (others.empty()) {
        return std::nullopt;
    }
    return CloneText(board, seen, others);
}

std::optional<std::string> Station::FlaggedAsClone(std::int32_t board) {
    const std::lock_guard lock(mutex_);
    const auto found = flaggedClones_.find(board);
    if (found == flaggedClones_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<store::IdentitySeen> Station::CarriedNow(std::int32_t board) {
    const std::lock_guard lock(mutex_);
    const auto found = carried_.find(board);
    if (found == carried_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string Station::RecipeText() const {
    return setup_.stored.version > 0
               ? store::RecipeNameText({setup_.stored.name, setup_.stored.version})
               : setup_.stored.name;
}

// Can be called with mutex_ already held, as Look, Launch and Ended do; the mutex is recursive for
// this. The front end is told under the same lock, so it hears changes in the order they happen,
// and it must not wait there for another thread that needs the station's views.
void Station::Changed(HeadSlot& slot, const std::function<void(HeadView&)>& change) {
    const std::lock_guard lock(mutex_);
    HeadView before = slot.view;
    change(slot.view);
    if (slot.view.state == HeadState::Running) {
        slot.view.seconds = SecondsSince(slot.runStart);
    }
    // A progress call that changes nothing is not news; the seconds alone are not either.
    before.seconds = slot.view.seconds;
    // A job that reports position 40 twice is heard once.
    if (before.state == slot.view.state && before.status == slot.view.status &&
        before.progress == slot.view.progress && before.serialHex == slot.view.serialHex &&
        before.mac == slot.view.mac && before.jobId == slot.view.jobId &&
        before.reason == slot.view.reason && before.label == slot.view.label) {
        return;
    }
    events_.HeadChanged(slot.view);
}

void Station::Ended(HeadSlot& slot, HeadState state, const std::string& reason) {
    const std::lock_guard lock(mutex_);
    if (state == HeadState::Passed) {
        ++passed_;
    } else if (state == HeadState::Failed) {
        ++failed_;
    }
    Changed(slot, [&](HeadView& view) {
        view.seconds = SecondsSince(slot.runStart);
        view.state = state;
        view.reason = reason;
        if (state == HeadState::Passed) {
            view.progress = 100;
        } else if (state == HeadState::Done) {
            view.status = reason;  // what it passed, not a job of this attach
            view.progress = 0;
        }
    });
}

HeadView Station::View(const HeadSlot& slot) const {
    const std::lock_guard lock(mutex_);
    return slot.view;
}

std::vector<HeadView> Station::heads() const {
    const std::lock_guard lock(mutex_);
    std::vector<HeadView> views;
    for (const auto& [board, slot] : slots_) {
        // The seconds are brought up to now in the copy alone. The slot's own value moves only
        // when something calls Changed, which may be a while ago. The views come in ascending
        // order of board number.
        HeadView view = slot->view;
        if (view.state == HeadState::Running) {
            view.seconds = SecondsSince(slot->runStart);
        }
        views.push_back(view);
    }
    return views;
}

StationCounters Station::counters() const {
    // Both counts are read under one lock, so they belong to the same moment. Seconds become
    // hours: 5400 give 1.5.
    const std::lock_guard lock(mutex_);
    return {passed_, failed_, SecondsSince(started_) / 3600};
}

}  // namespace veldmark::station
