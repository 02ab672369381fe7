/*
 * Opens libpq at run time and fills a table with the addresses of the functions the store calls.
 * LoadLibPq runs Load once, which opens the library and has Resolve look up the names one by one.
 * The outcome, a full table or the reason there is none, stays in one static value that later
 * calls read without loading again.
 */
#include "store/postgres/LibPq.h"

#include <memory>
#include <string>

#include "platform/SharedLibrary.h"

namespace veldmark::store {

namespace {

// A library that is set means success and a full table; when it is null, reason says why and
// functions must not be called.
struct Loaded {
    std::unique_ptr<platform::SharedLibrary> library;
    LibPq functions{};
    std::string reason;
};

template <typename Function>
bool Resolve(const platform::SharedLibrary& library, const char* name, Function& function,
             std::string& reason) {
    const auto symbol = library.Find(name);
    if (!symbol) {
        reason = std::string(name) + " is missing: " + symbol.reason();
        return false;
    }
    function = reinterpret_cast<Function>(*symbol);
    return true;
}

Loaded Load() {
    Loaded loaded;
    const std::string file = platform::SharedLibraryFileName("pq", 5);
    // Never unloaded: libpq and what it brings (TLS, Kerberos, LDAP) keep thread-local data and
    // exit handlers that the process's end still reaches.
    auto opened = platform::SharedLibrary::Load(file, platform::SharedLibrary::Lifetime::Process);
    if (!opened) {
        loaded.reason =
            "the PostgreSQL client library (" + file + ") could not be loaded: " + opened.reason();
        return loaded;
    }
    loaded.library = std::move(*opened);
    const platform::SharedLibrary& library = *loaded.library;
    LibPq& pq = loaded.functions;
    std::string missing;
    // The chain stops at the first name not found, so missing holds one name and the fields after
    // it stay null.
    const bool all = Resolve(library, "PQconnectdbParams", pq.connectdbParams, missing) &&
                     Resolve(library, "PQstatus", pq.status, missing) &&
                     Resolve(library, "PQerrorMessage", pq.errorMessage, missing) &&
                     Resolve(library, "PQfinish", pq.finish, missing) &&
                     Resolve(library, "PQsetNoticeProcessor", pq.setNoticeProcessor, missing) &&
                     Resolve(library, "PQexec", pq.exec, missing) &&
                     Resolve(library, "PQprepare", pq.prepare, missing) &&
                     Resolve(library, "PQexecPrepared", pq.execPrepared, missing) &&
                     Resolve(library, "PQresultStatus", pq.resultStatus, missing) &&
                     Resolve(library, "PQresultErrorMessage", pq.resultErrorMessage, missing) &&
                     Resolve(library, "PQclear", pq.clear, missing) &&
                     Resolve(library, "PQntuples", pq.ntuples, missing) &&
                     Resolve(library, "PQnfields", pq.nfields, missing) &&
                     Resolve(library, "PQftype", pq.ftype, missing) &&
                     Resolve(library, "PQgetisnull", pq.getisnull, missing) &&
                     Resolve(library, "PQgetvalue", pq.getvalue, missing) &&
                     Resolve(library, "PQgetlength", pq.getlength, missing) &&
                     Resolve(library, "PQconninfoParse", pq.conninfoParse, missing) &&
                     Resolve(library, "PQconninfoFree", pq.conninfoFree, missing) &&
                     Resolve(library, "PQfreemem", pq.freemem, missing) &&
                     Resolve(library, "PQencryptPasswordConn", pq.encryptPasswordConn, missing);
    if (!all) {
        loaded.reason = "the PostgreSQL client library (" + file +
                        ") is not one this program can use: " + missing;
        // LoadLibPq takes an empty library as failure, so a half-filled table is never handed out.
        loaded.library.reset();
    }
    return loaded;
}

}  // namespace

Result<const LibPq*> LoadLibPq() {
    // Loaded at the first call, by whichever thread makes it; kept until the program ends.
    static const Loaded loaded = Load();
    // A failure is kept like a success: Load is not tried again, so a library installed meanwhile
    // is found only by a new run of the program.
    if (!loaded.library) {
        return Failure{loaded.reason};
    }
    return &loaded.functions;
}

}  // namespace veldmark::store
