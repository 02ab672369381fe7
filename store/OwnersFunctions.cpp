/*
 * Builds the statements that make and guard functions run as the store's owner, and reads the
 * schema name those functions are fixed to.
 */
#include "store/OwnersFunctions.h"

namespace veldmark::store {

std::string OwnersFunction(const std::string& signature, std::string_view returns,
                           std::string_view language, const std::string& schema,
                           const std::string& body) {
    // PostgreSQL searches pg_temp first unless the path names it, so it is put last. The body must
    // not contain $veldmark$, which would end it early.
    return "CREATE OR REPLACE FUNCTION " + signature + " RETURNS " + std::string(returns) +
           " LANGUAGE " + std::string(language) + " SECURITY DEFINER SET search_path = " + schema +
           ", pg_temp AS $veldmark$ " + body + " $veldmark$";
}

std::string KeptFromPublic(const std::string& signature) {
    return "REVOKE ALL ON FUNCTION " + signature + " FROM PUBLIC";
}

Result<std::string> QuotedStoreSchema(SqlConnection& connection) {
    const auto named = connection.Run("SELECT quote_ident(current_schema())", {});
    if (!named) {
        return named.failure();
    }
    // current_schema() is NULL when the search_path names no schema that exists.
    const std::string schema = named->empty() ? "" : AsText(named->front()[0]);
    if (schema.empty()) {
        return Failure{
            "the store's schema has no name: the login's search_path names none "
            "that is there"};
    }
    return schema;
}

}  // namespace veldmark::store
