// The jobs table's columns, listed once: each one's name, how a row's field is written to it and
// how it is read back. Inserting a row and reading rows back both follow this one list, so the
// order of names and values cannot drift apart.
#pragma once

#include <string>
#include <vector>

#include "store/JobRow.h"
#include "store/SqlConnection.h"

namespace veldmark::store {

// "job_id, station, ...": what a SELECT or an INSERT names.
const std::string& JobColumnNames();
// The row's values, in that order.
std::vector<SqlValue> JobColumnValues(const JobRow& row);
// What a SELECT names: those, then the columns the server writes itself (the login, and when it
// took the row's start).
const std::string& JobColumnNamesRead();
// A row read back from values in that order.
JobRow JobOfColumns(const SqlRow& values);

// An empty text as NULL.
SqlValue OrNull(const std::string& text);

}  // namespace veldmark::store
