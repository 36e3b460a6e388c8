/*
 * Builds SQL text from quoted table names and the caller's fragments and runs it on the one
 * connection in m_db. Writes and queries go through run, which prepares with prepareOne, steps to
 * the end and finalizes; the two existence tests step once themselves, because they need a single
 * count. A query clears m_rows, and readRecord then appends one entry per row. A database must be
 * open first, otherwise operations stop before touching SQLite.
 */
#include "core/util/SqliteInstance.h"

#include <sqlite3.h>

#include <atomic>

#include "engine/base/CCLog.h"
#include "engine/platform/CCBase64.h"

namespace {

// One switch for all instances. Relaxed order is enough because no other data is published through
// it.
std::atomic<bool> g_logRowValues{false};

bool missing(const char* text) { return !text || !*text; }

}  // namespace

SqliteInstance* SqliteInstance::create() {
    SqliteInstance* instance = new SqliteInstance();
    instance->autorelease();
    return instance;
}

SqliteInstance* SqliteInstance::create(const char* path) {
    SqliteInstance* instance = create();
    instance->open_sqlite(path);
    return instance;
}

SqliteInstance::~SqliteInstance() {
    // The deferring close: a busy connection is closed as soon as its last
    // statement is finalized instead of leaking.
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_rows.clear();
}

// The old connection goes before the new open is tried, so a failed open leaves no database at
// all, not the earlier one. A missing path returns sooner and leaves the current connection alone.
int SqliteInstance::open_sqlite(const char* path) {
    if (missing(path)) return -1;
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open(path, &db);
    if (rc != SQLITE_OK) {
        // SQLite hands back a connection even when opening failed.
        sqlite3_close(db);
        return rc;
    }
    m_db = db;
    return rc;
}

// Unlike the destructor, this uses the plain close, which refuses with SQLITE_BUSY while
// statements are unfinalized. The connection then stays usable and m_db is kept, so the caller can
// try again.
int SqliteInstance::close_sqlite() {
    if (!m_db) return -1;
    int rc = sqlite3_close(m_db);
    if (rc == SQLITE_OK) m_db = nullptr;
    return rc;
}

std::string SqliteInstance::quoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        // An undoubled inner quote would end the identifier early, and the rest of the name would
        // be read as SQL.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// On SQLITE_OK the caller owns the statement and must finalize it; on any other result it is null
// and there is nothing to free.
int SqliteInstance::prepareOne(const std::string& sql, sqlite3_stmt** statement) {
    *statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, statement, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return rc;
    }
    // SQLite reports success with a null statement for text that is empty or only comments, so
    // this needs its own check.
    if (!*statement) return SQLITE_ERROR;  // no statement at all
    // What follows may only be blanks, ";" and comments: compiling it (never
    // running it) tells whether it holds another statement.
    while (tail && *tail) {
        // For "DELETE FROM t; DROP TABLE u" the tail is " DROP TABLE u", which compiles to a
        // statement, so both are finalized and neither runs. A tail that does not compile is
        // refused too. A lone ";" yields no statement and the loop moves on.
        sqlite3_stmt* extra = nullptr;
        const char* next = nullptr;
        int extraRc = sqlite3_prepare_v2(m_db, tail, -1, &extra, &next);
        if (extraRc != SQLITE_OK || extra) {
            sqlite3_finalize(extra);
            sqlite3_finalize(*statement);
            *statement = nullptr;
            engine::log("SqliteInstance: refusing SQL text that holds more than one statement");
            return SQLITE_ERROR;
        }
        // Without progress through the text the loop would never end.
        if (!next || next == tail) break;
        tail = next;
    }
    return SQLITE_OK;
}

// Rows are appended as they are stepped, so when a later step fails the error code is returned
// while the rows read before it stay in m_rows.
int SqliteInstance::run(const std::string& sql, bool keepRows) {
    sqlite3_stmt* statement = nullptr;
    int rc = prepareOne(sql, &statement);
    if (rc != SQLITE_OK) return rc;
    for (;;) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            if (keepRows) readRecord(statement);
            continue;
        }
        // SQLITE_DONE is not zero, but callers take 0 as success, so a normal end is mapped to
        // SQLITE_OK.
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        break;
    }
    sqlite3_finalize(statement);
    return rc;
}

void SqliteInstance::readRecord(sqlite3_stmt* statement) {
    int columns = sqlite3_column_count(statement);
    if (columns < 1) return;
    Row row;
    std::string names[2];
    std::string values[2];
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        // The text call must come before sqlite3_column_bytes: it may convert the value, and the
        // byte count then refers to the converted text. Using that count keeps zero bytes inside a
        // value. NULL is stored as "", so a row cannot tell the two apart.
        const unsigned char* text = sqlite3_column_text(statement, i);  // null for SQL NULL
        std::string value = text ? std::string(reinterpret_cast<const char*>(text),
                                               static_cast<size_t>(sqlite3_column_bytes(statement, i)))
                                 : std::string();
        std::string key = name ? name : "";
        if (i < 2) {
            names[i] = key;
            values[i] = value;
        }
        // When two result columns share a name, the later one overwrites the earlier.
        row[key] = value;
    }
    m_rows.push_back(std::move(row));
    if (columns >= 2 && g_logRowValues.load(std::memory_order_relaxed))
        engine::log("ID=%s,name=%s, name1=%s, name2=%s", values[0].c_str(), values[1].c_str(), names[0].c_str(),
                    names[1].c_str());
}

bool SqliteInstance::table_is_exist(const char* name) {
    if (missing(name) || !m_db) return false;
    sqlite3_stmt* statement = nullptr;
    if (prepareOne("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?", &statement) != SQLITE_OK)
        return false;
    bool exists = false;
    // Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite take its own copy of the name.
    if (sqlite3_bind_text(statement, 1, name, -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* count = sqlite3_column_text(statement, 0);
        // A count has no leading zeros, so its first digit decides: "0" means no table, while "1"
        // or "10" means there is one.
        exists = count && count[0] != '0';
    }
    sqlite3_finalize(statement);
    return exists;
}

// Only the name is compared: an existing table with other columns also gives 0 and is left as it
// is.
int SqliteInstance::create_table(const char* name, const char* columns) {
    if (missing(name) || missing(columns) || !m_db) return -1;
    if (table_is_exist(name)) return SQLITE_OK;
    return run("CREATE TABLE " + quoteIdentifier(name) + " (" + columns + ")", false);
}

// There is no column list, so the values must cover the table's columns in their declared order,
// as in "1, 'x'".
int SqliteInstance::insert_data(const char* table, const char* values) {
    if (missing(table) || missing(values) || !m_db) return -1;
    return run("INSERT INTO " + quoteIdentifier(table) + " VALUES (" + values + ")", false);
}

// The condition is required, so changing every row has to be asked for explicitly, for instance
// with "1". A condition that matches no row still returns 0, because the statement itself
// succeeded.
int SqliteInstance::change_data(const char* table, const char* assignments, const char* condition) {
    if (missing(table) || missing(assignments) || missing(condition) || !m_db) return -1;
    return run("UPDATE " + quoteIdentifier(table) + " SET " + assignments + " WHERE " + condition, false);
}

int SqliteInstance::delete_data(const char* table, const char* condition) {
    if (missing(table) || missing(condition) || !m_db) return -1;
    return run("DELETE FROM " + quoteIdentifier(table) + " WHERE " + condition, false);
}

int SqliteInstance::record_is_exist(const char* table, const char* condition) {
    if (missing(table) || missing(condition) || !m_db) return -1;
    sqlite3_stmt* statement = nullptr;
    if (prepareOne("SELECT count(*) FROM " + quoteIdentifier(table) + " WHERE " + condition, &statement) != SQLITE_OK)
        return 0;
    // count(*) without grouping gives one row even when nothing matches, so getting a row proves
    // nothing; the number in it decides.
    int found = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int64(statement, 0) != 0 ? 1 : 0;
    sqlite3_finalize(statement);
    return found;
}

int SqliteInstance::query_all(const char* table) {
    // Clearing comes before the argument check, so a refused call also drops the previous result.
    // References into query_data_list's rows are invalid from here on.
    m_rows.clear();
    if (missing(table) || !m_db) return -1;
    int rc = run("SELECT * FROM " + quoteIdentifier(table), true);
    if (!g_logRowValues.load(std::memory_order_relaxed))
        engine::log("SqliteInstance: %d rows from %s", query_data_count(), table);
    return rc;
}

int SqliteInstance::query_data(const char* table, const char* condition) {
    m_rows.clear();
    if (missing(table) || missing(condition) || !m_db) return -1;
    int rc = run("SELECT * FROM " + quoteIdentifier(table) + " WHERE " + condition, true);
    if (!g_logRowValues.load(std::memory_order_relaxed))
        engine::log("SqliteInstance: %d rows from %s", query_data_count(), table);
    return rc;
}

std::string SqliteInstance::encodeValue(const std::string& text) {
    if (text.empty()) return std::string();
    // The encoder sizes its own output (4 bytes per started 3).
    return engine::base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string SqliteInstance::decodeValue(const std::string& text) {
    if (text.empty()) return std::string();
    std::string decoded;
    if (!engine::base64Decode(text.data(), text.size(), &decoded)) return std::string();
    // Values holding a zero byte do not survive a round trip: "ab", a zero and "cd" encode in full
    // but come back as "ab".
    size_t zero = decoded.find('\0');
    if (zero != std::string::npos) decoded.resize(zero);
    return decoded;
}

void SqliteInstance::setLogRowValues(bool on) { g_logRowValues.store(on, std::memory_order_relaxed); }

bool SqliteInstance::logRowValues() { return g_logRowValues.load(std::memory_order_relaxed); }
