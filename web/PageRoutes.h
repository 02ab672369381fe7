// The pages and the files they load, all built into the program (Assets.h): the operator page at
// / where a station serves it (elsewhere / leads to the line's dashboard), the dashboard at /line,
// a job's page at /line/job, their scripts and styles under /assets, and the API's OpenAPI
// document.
#pragma once

#include "web/HttpServer.h"

namespace veldmark::web {

void AddPageRoutes(HttpServer& server, bool operatorPage);

}  // namespace veldmark::web
