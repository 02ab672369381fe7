/*
 * Answers the page and asset paths through one shared handler, which looks the request's path up
 * among the built-in assets and answers 404 where there is none. Only / depends on operatorPage,
 * being either an asset or a redirect.
 */
#include "web/PageRoutes.h"

#include <httplib.h>

#include <string>

#include "web/Assets.h"

namespace veldmark::web {

void AddPageRoutes(HttpServer& server, bool operatorPage) {
    httplib::Server& routes = server.routes();
    const auto serveAsset = [](const httplib::Request& request, httplib::Response& response) {
        // The path comes without its query, so /line/job?x=1 finds the same asset as /line/job.
        const Asset* asset = FindAsset(request.path);
        if (asset == nullptr) {
            AnswerError(response, 404, "no such page or route");
            return;
        }
        // Every page file is text, in UTF-8.
        response.set_content(std::string(asset->bytes),
                             std::string(asset->type) + "; charset=utf-8");
    };
    if (operatorPage) {
        routes.Get("/", serveAsset);
    } else {
        routes.Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/line");
        });
    }
    // No icon: said so, rather than a "not found" in every browser's console.
    routes.Get("/favicon.ico",
               [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    routes.Get("/line", serveAsset);
    routes.Get("/line/job", serveAsset);
    // The pattern admits no further slash, so only names directly under /assets/ reach the lookup.
    routes.Get("/assets/[A-Za-z0-9_.-]+", serveAsset);
    routes.Get("/api/v1/openapi.json", serveAsset);
}

}  // namespace veldmark::web
