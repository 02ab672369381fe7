// The line's routes, over the record store a line's stations share: the dashboard (/line) and a
// job's page (/line/job), and under /api/v1 the stations, the jobs (the history's filters, paging,
// CSV), a job, the pools (with when each runs out), the recipes and the summary (passes and
// failures by hour, failures by reason). A station serves them beside its own; veldmark-cli serve
// serves them alone, on a supervisor's PC with no boards.
#pragma once

#include <memory>
#include <string>

#include "store/RecordStore.h"
#include "web/HttpServer.h"

namespace veldmark::web {

// store: opened as a reader of its own (its queries take turns on its connection, not on the
// station's).
void AddLineRoutes(HttpServer& server, std::shared_ptr<store::RecordStore> store);

// Why the store cannot answer, as a page's viewer is told it (503): without where the store is,
// the database server's address and port, nor the URL and its user.
std::string WithoutStoreAddress(const std::string& reason);

}  // namespace veldmark::web
