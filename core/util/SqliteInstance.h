#pragma once
// A small store over one SQLite 3 database file: open and close, create a
// table when it is missing, insert, update, delete, test for records, and
// queries whose rows are kept as column-name -> text maps.
//
// Results: the SQLite result code of the statement (0 when it succeeded), or
// -1 when a required argument is missing (null or empty text) or no database
// is open. The SQLite error message is not fetched or logged.
//
// Table names are always taken as names: they are written as quoted
// identifiers (double quotes, inner double quotes doubled), and
// table_is_exist binds the name as a parameter. Column definitions, value
// lists, assignments and conditions are SQL text composed by the calling
// code and inserted as they are: callers must never splice outside input
// into them (add a variant with bound "?" parameters when that need comes).
// Each operation runs exactly one statement; text after it other than
// blanks and ";" is refused with SQLITE_ERROR, so a fragment cannot chain a
// second statement.
//
// Row log: a query writes the row line "ID=%s,name=%s, name1=%s, name2=%s"
// (first two values, then the first two column names; NULL as "") for each
// row with at least two columns only while row logging is switched on
// (setLogRowValues, off by default): rows may hold account data, and Base64
// (encodeValue) is no protection. With it off, one line per query gives the
// row count.
//
// One thread at a time per instance (the main thread in this system); the
// result list is not guarded.
#include <map>
#include <string>
#include <vector>

#include "engine/base/CCObject.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteInstance : public engine::CCObject {
public:
    typedef std::map<std::string, std::string> Row;  // ordered by column name

    // Autoreleased, no database open.
    static SqliteInstance* create();
    // Autoreleased, with open_sqlite(path) tried; a failed open is not
    // reported (the instance has no database then, and operations give -1).
    static SqliteInstance* create(const char* path);
    // Closes the database (deferring the close until outstanding statements
    // are finalized when it is busy) and empties the result list.
    ~SqliteInstance() override;

    // -1 without a path, else SQLite's code for opening (creating when
    // missing) the file. A database open before is closed first. On failure
    // the connection SQLite hands back is closed and none is kept.
    int open_sqlite(const char* path);
    // -1 when none is open, else the code of closing; the handle is cleared
    // only when closing succeeded.
    int close_sqlite();
    bool isOpen() const { return m_db != nullptr; }

    // True when the schema lists a table of exactly that name; false when
    // the name is missing, no database is open or the query fails.
    bool table_is_exist(const char* name);
    // 0 without doing anything when the table exists.
    int create_table(const char* name, const char* columns);
    int insert_data(const char* table, const char* values);
    int change_data(const char* table, const char* assignments, const char* condition);
    int delete_data(const char* table, const char* condition);
    // 1 when at least one row meets the condition, 0 when none does or the
    // query fails, -1 as above.
    int record_is_exist(const char* table, const char* condition);
    // Both empty the result list first, then fill it with the rows read.
    int query_all(const char* table);
    int query_data(const char* table, const char* condition);
    int query_data_count() const { return static_cast<int>(m_rows.size()); }
    const std::vector<Row>& query_data_list() const { return m_rows; }

    // Base64 of the text; empty stays empty.
    static std::string encodeValue(const std::string& text);
    // The decoded text up to its first zero byte; empty stays empty, and
    // text that is not Base64 decodes to empty text.
    static std::string decodeValue(const std::string& text);

    // The per-row log line with row values (off by default).
    static void setLogRowValues(bool on);
    static bool logRowValues();

    // The quoted identifier form of a name: "a""b" for a"b.
    static std::string quoteIdentifier(const std::string& name);

private:
    SqliteInstance() = default;
    // Prepares exactly one statement (see above); SQLite's code, or
    // SQLITE_ERROR for trailing text.
    int prepareOne(const std::string& sql, sqlite3_stmt** statement);
    // Runs one statement to its end, reading its rows when keepRows is set.
    int run(const std::string& sql, bool keepRows);
    void readRecord(sqlite3_stmt* statement);

    sqlite3* m_db = nullptr;
    std::vector<Row> m_rows;
};
