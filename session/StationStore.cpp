#include "session/StationStore.h"

#include "platform/ProcessIdentity.h"
#include "store/StoreLocation.h"

namespace veldmark {

StationStore OpenStationStore(const std::optional<std::string>& url,
                              const std::optional<std::string>& station) {
    StationStore opened;
    StoreSettings& settings = opened.settings;
    settings.required = url.has_value();
    settings.host = platform::HostName();
    settings.station = station.value_or(settings.host);
    const auto location = url ? store::ParseStoreUrl(*url) : store::DefaultStoreLocation();
    if (!location) {
        settings.unavailable = location.reason();
        opened.problem = location.reason();
        return opened;
    }
    opened.store = store::MakeStore(*location);
    settings.store = opened.store.get();
    if (const auto open = opened.store->Open(); !open) {
        // Each job tries again (a server may be back by then).
        opened.problem = open.reason();
        return opened;
    }
    const auto marked = opened.store->MarkAbandoned(
        settings.station, settings.host, [](const store::ProcessTag& process) {
            return platform::IsRunning({process.id, process.start});
        });
    if (marked) {
        opened.abandoned = *marked;
    } else {
        opened.problem = marked.reason();
    }
    return opened;
}

}  // namespace veldmark
