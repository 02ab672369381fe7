// The PostgreSQL client library, loaded the first time a program names a PostgreSQL store. A
// program that never does (a job on a SQLite store, --version, a board's worker) neither loads
// it nor the twenty libraries it brings, and a machine without it says so only to whoever names
// such a store.
#pragma once

#include <libpq-fe.h>

#include "platform/Result.h"

namespace veldmark::store {

// The functions the store calls, by libpq's own names less "PQ".
struct LibPq {
    decltype(&PQconnectdbParams) connectdbParams;
    decltype(&PQstatus) status;
    decltype(&PQerrorMessage) errorMessage;
    decltype(&PQfinish) finish;
    decltype(&PQsetNoticeProcessor) setNoticeProcessor;
    decltype(&PQexec) exec;
    decltype(&PQprepare) prepare;
    decltype(&PQexecPrepared) execPrepared;
    decltype(&PQresultStatus) resultStatus;
    decltype(&PQresultErrorMessage) resultErrorMessage;
    decltype(&PQclear) clear;
    decltype(&PQntuples) ntuples;
    decltype(&PQnfields) nfields;
    decltype(&PQftype) ftype;
    decltype(&PQgetisnull) getisnull;
    decltype(&PQgetvalue) getvalue;
    decltype(&PQgetlength) getlength;
    decltype(&PQconninfoParse) conninfoParse;
    decltype(&PQconninfoFree) conninfoFree;
    decltype(&PQfreemem) freemem;
    decltype(&PQencryptPasswordConn) encryptPasswordConn;
};

// Loaded once for the whole program, and kept; the reason it cannot be, each time it is asked.
Result<const LibPq*> LoadLibPq();

}  // namespace veldmark::store
