/*
 * Checks SqliteInstance against real SQLite files in a temporary folder: table and row calls, odd
 * table names, result lists, logging, opening and closing, and the Base64 coding of values. The
 * fixture opens store.db through an instance held by an autorelease pool, and its tests drive that
 * instance or create further ones in the same way. Effects are confirmed by independent means: a
 * second SQLite connection reads the file, /proc/self/fd shows what is still open, and LogCapture
 * holds the log lines. The coding tests at the end call static functions and need no fixture.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/util/SqliteInstance.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "tests/support/TestSupport.h"

using engine::LogCapture;
using vorn_test::TempDir;

namespace {

// Descriptors of this process open on the file (a connection keeps one).
int openHandles(const std::string& file) {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    // -1 matches neither 0 nor 1, so a system without /proc fails the handle checks instead of
    // passing as "closed".
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        char target[4096];
        ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
        // readlink adds no terminator, so the text is built from len. Entries that are not links,
        // such as "." and "..", give -1 and are skipped. The match is exact, so the caller must
        // pass the absolute path as the kernel reports it, with symbolic links resolved.
        if (len > 0 && std::string(target, static_cast<size_t>(len)) == file) ++n;
    }
    closedir(d);
    return n;
}

// Instances come from create() as raw pointers that no test deletes; the pool current at that time
// owns them. A test that needs an earlier destruction opens an inner pool of its own.
class SqliteInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool must exist before create(), which hands the new instance to it.
        pool.reset(new engine::ScopedAutoreleasePool());
        LogCapture::start();
        LogCapture::setEcho(false);
        db = SqliteInstance::create(path().c_str());
        // A fatal failure in SetUp makes gtest skip the test body, so tests may use db without
        // checking it again.
        ASSERT_TRUE(db->isOpen());
    }
    void TearDown() override {
        // The switch is static and would otherwise stay on for whichever test runs next in this
        // process.
        SqliteInstance::setLogRowValues(false);
        // Destroys the instances, and so closes their files, while the capture is still running
        // and the folder still exists. db dangles from here on.
        pool.reset();
        LogCapture::setEcho(true);
        LogCapture::stop();
    }
    std::string path(const char* name = "store.db") const { return dir.path() + "/" + name; }
    // What another connection sees in the file (the store's result is not
    // trusted to check itself).
    std::string outside(const std::string& sql, const char* file = "store.db") const {
        sqlite3* other = nullptr;
        // SQLite normally sets the handle even when opening fails, which is why the close below is
        // unconditional.
        EXPECT_EQ(SQLITE_OK, sqlite3_open(path(file).c_str(), &other));
        std::string out;
        sqlite3_exec(
            other, sql.c_str(),
            [](void* p, int n, char** values, char**) {
                std::string* s = static_cast<std::string*>(p);
                // Columns are joined by "|" and each row ends in ";", so the row (1, 'ann', 10,
                // NULL) becomes "1|ann|10|NULL;". Writing NULL out keeps it distinct from an empty
                // string, which SqliteInstance's own rows do not do.
                for (int i = 0; i < n; ++i) *s += std::string(values[i] ? values[i] : "NULL") + (i + 1 < n ? "|" : ";");
                return 0;
            },
            &out, nullptr);
        sqlite3_close(other);
        return out;
    }
    // Counts captured lines that begin with "ID="; rfind with position 0 can match only at the
    // start, so the same text further along a line does not count.
    int rowLogLines() const {
        int n = 0;
        for (const engine::LogLine& l : LogCapture::lines())
            if (l.text.rfind("ID=", 0) == 0) ++n;
        return n;
    }

    // Declared first and therefore destroyed last, after the pool and the connections it owns.
    TempDir dir;
    std::unique_ptr<engine::ScopedAutoreleasePool> pool;
    SqliteInstance* db = nullptr;
};

}  // namespace

TEST_F(SqliteInstanceTest, TablesRowsAndQueries) {
    EXPECT_FALSE(db->table_is_exist("player"));
    ASSERT_EQ(0, db->create_table("player", "id INTEGER PRIMARY KEY, name TEXT, level INTEGER, note TEXT"));
    EXPECT_TRUE(db->table_is_exist("player"));
    EXPECT_FALSE(db->table_is_exist("Player "));  // exactly that name
    EXPECT_EQ(0, db->insert_data("player", "1, 'ann', 10, NULL"));
    EXPECT_EQ(0, db->insert_data("player", "2, 'bob', 20, 'x'"));
    EXPECT_EQ(0, db->insert_data("player", "3, 'cid', 30, ''"));
    // id 1 is taken by 'ann', so the primary key rejects the row.
    EXPECT_EQ(SQLITE_CONSTRAINT, db->insert_data("player", "1, 'dup', 0, NULL"));
    EXPECT_EQ(SQLITE_ERROR, db->insert_data("player", "1, 2"));  // wrong column count

    EXPECT_EQ(0, db->change_data("player", "level = level + 1, note = 'up'", "name = 'bob'"));
    EXPECT_EQ(0, db->delete_data("player", "id = 3"));
    EXPECT_EQ("1|ann|10|NULL;2|bob|21|up;", outside("SELECT * FROM player ORDER BY id"));

    // Only bob matches, his level having gone from 20 to 21 by the update above.
    EXPECT_EQ(1, db->record_is_exist("player", "level > 20"));
    EXPECT_EQ(0, db->record_is_exist("player", "level > 100"));
    // The result is the same 0 as for no match, so a caller cannot tell the two apart; -1 is kept
    // for missing arguments or no open database.
    EXPECT_EQ(0, db->record_is_exist("player", "no_such_column = 1"));  // a failed query

    ASSERT_EQ(0, db->query_all("player"));
    ASSERT_EQ(2, db->query_data_count());
    const std::vector<SqliteInstance::Row>& rows = db->query_data_list();
    // Each row maps every column by name; NULL is empty text.
    EXPECT_EQ((SqliteInstance::Row{{"id", "1"}, {"level", "10"}, {"name", "ann"}, {"note", ""}}), rows[0]);
    EXPECT_EQ((SqliteInstance::Row{{"id", "2"}, {"level", "21"}, {"name", "bob"}, {"note", "up"}}), rows[1]);

    // A new query replaces the list: two rows before, one now. That is why the rows above are
    // checked first.
    ASSERT_EQ(0, db->query_data("player", "name = 'bob'"));
    ASSERT_EQ(1, db->query_data_count());
    EXPECT_EQ("bob", db->query_data_list()[0].at("name"));
}

TEST_F(SqliteInstanceTest, CreatingAnExistingTableLeavesItUnchanged) {
    ASSERT_EQ(0, db->create_table("t", "a TEXT"));
    ASSERT_EQ(0, db->insert_data("t", "'kept'"));
    std::string schema = outside("SELECT sql FROM sqlite_master WHERE name = 't'");
    // The column text is valid SQL (a column "completely" of type "different", then "columns
    // INTEGER"), so the 0 comes from leaving the table alone, and a replaced table would show up
    // in the schema text.
    EXPECT_EQ(0, db->create_table("t", "completely different, columns INTEGER"));
    EXPECT_EQ(schema, outside("SELECT sql FROM sqlite_master WHERE name = 't'"));
    EXPECT_EQ("kept;", outside("SELECT a FROM t"));
}

TEST_F(SqliteInstanceTest, TableNamesAreTakenLiterally) {
    // Each name would break or change a statement if pasted in carelessly. Put unescaped between
    // double quotes, the last one would give CREATE TABLE "victim" (a); DROP TABLE victim; CREATE
    // TABLE "z" (v TEXT). The name with two adjacent quotes must keep both.
    const char* names[] = {
        "odd\"name",
        "x; DROP TABLE victim; --",
        "semi;colon",
        "a\"\"b",
        "\"",
        "name with spaces",
        "victim\" (a); DROP TABLE victim; CREATE TABLE \"z",
    };
    ASSERT_EQ(0, db->create_table("victim", "a"));
    ASSERT_EQ(0, db->insert_data("victim", "'still here'"));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(db->table_is_exist(name));
        ASSERT_EQ(0, db->create_table(name, "v TEXT"));
        EXPECT_TRUE(db->table_is_exist(name));
        EXPECT_EQ(0, db->insert_data(name, "'one'"));
        EXPECT_EQ(0, db->insert_data(name, "'two'"));
        EXPECT_EQ(0, db->change_data(name, "v = 'uno'", "v = 'one'"));
        EXPECT_EQ(0, db->delete_data(name, "v = 'two'"));
        // Of the two rows, 'one' has become 'uno' and 'two' is gone, so exactly one row is left
        // for the query below.
        EXPECT_EQ(1, db->record_is_exist(name, "v = 'uno'"));
        ASSERT_EQ(0, db->query_all(name));
        ASSERT_EQ(1, db->query_data_count());
        EXPECT_EQ("uno", db->query_data_list()[0].at("v"));
        // The schema holds exactly that name, as one table.
        EXPECT_EQ("1;", outside("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = " +
                                std::string("'") + [&] {
                                    std::string q;
                                    // Doubles single quotes so the name can stand inside an SQL
                                    // string literal. No name in the list has one yet; this keeps
                                    // the check valid if one is added.
                                    for (const char* p = name; *p; ++p) q += *p == '\'' ? std::string("''") : std::string(1, *p);
                                    return q;
                                }() + "'"));
    }
    EXPECT_EQ("still here;", outside("SELECT a FROM victim"));
    // The seven names plus victim; a stray table made by a split name would raise the count.
    EXPECT_EQ("8;", outside("SELECT count(*) FROM sqlite_master WHERE type = 'table'"));
}

TEST_F(SqliteInstanceTest, FragmentsCannotChainASecondStatement) {
    ASSERT_EQ(0, db->create_table("t", "a INTEGER"));
    ASSERT_EQ(0, db->insert_data("t", "1"));
    // The ")" closes the value list early and "--" hides the one that would follow, so the text is
    // well-formed SQL and is refused only for holding several statements.
    EXPECT_EQ(SQLITE_ERROR, db->insert_data("t", "2); DROP TABLE t; --"));
    EXPECT_EQ(SQLITE_ERROR, db->delete_data("t", "a = 5; DELETE FROM t"));
    // The condition 1 alone would match the stored row, so 0 shows that the whole text was
    // refused.
    EXPECT_EQ(0, db->record_is_exist("t", "1; DROP TABLE t"));
    EXPECT_TRUE(LogCapture::contains("more than one statement"));
    // A single 1 also shows that the first part of the refused insert, the value 2, was not
    // stored.
    EXPECT_EQ("1;", outside("SELECT a FROM t"));
    // Trailing ";", blanks and comments are not a second statement.
    EXPECT_EQ(0, db->insert_data("t", "2);  ; -- the end"));
    EXPECT_EQ(0, db->query_data("t", "a > 0 /* all */ ;"));
    // The rows 1 and 2: the insert with the trailing comment did go through.
    EXPECT_EQ(2, db->query_data_count());
}

TEST_F(SqliteInstanceTest, AConditionThatMatchesNothingEmptiesTheResultList) {
    ASSERT_EQ(0, db->create_table("t", "a INTEGER, b TEXT"));
    ASSERT_EQ(0, db->insert_data("t", "1, 'x'"));
    ASSERT_EQ(0, db->query_all("t"));
    ASSERT_EQ(1, db->query_data_count());
    // Matching nothing is a success, so callers must look at the count and not at the return code.
    EXPECT_EQ(0, db->query_data("t", "a = 99"));
    EXPECT_EQ(0, db->query_data_count());
    EXPECT_TRUE(db->query_data_list().empty());
    // A failing query empties the list too.
    ASSERT_EQ(0, db->query_all("t"));
    // The list was refilled with one row just before, so the zero count that follows is this
    // failed query's doing.
    EXPECT_NE(0, db->query_all("missing_table"));
    EXPECT_EQ(0, db->query_data_count());
}

TEST_F(SqliteInstanceTest, RowLogLine) {
    ASSERT_EQ(0, db->create_table("two", "id TEXT, secret TEXT, more TEXT"));
    ASSERT_EQ(0, db->insert_data("two", "'7', 'hunter2', 'm'"));
    ASSERT_EQ(0, db->insert_data("two", "NULL, NULL, NULL"));
    ASSERT_EQ(0, db->create_table("one", "only TEXT"));
    ASSERT_EQ(0, db->insert_data("one", "'solo'"));

    // Off by default: no row values reach the log, only the count.
    EXPECT_FALSE(SqliteInstance::logRowValues());
    // Drops what the setup statements logged, so the checks see this query's lines only.
    LogCapture::clear();
    ASSERT_EQ(0, db->query_all("two"));
    EXPECT_EQ(0, rowLogLines());
    EXPECT_FALSE(LogCapture::contains("hunter2"));
    EXPECT_TRUE(LogCapture::contains("SqliteInstance: 2 rows from two"));

    SqliteInstance::setLogRowValues(true);
    LogCapture::clear();
    ASSERT_EQ(0, db->query_all("two"));
    ASSERT_EQ(2, rowLogLines());
    // The line gives the values of the first two columns, then their names. "secret" is second in
    // the table but last alphabetically, so the order is that of the columns, not of the names.
    EXPECT_TRUE(LogCapture::contains("ID=7,name=hunter2, name1=id, name2=secret"));
    EXPECT_TRUE(LogCapture::contains("ID=,name=, name1=id, name2=secret"));  // NULL logged as ""
    // A one-column table fills the list and writes no row line.
    LogCapture::clear();
    ASSERT_EQ(0, db->query_all("one"));
    EXPECT_EQ(1, db->query_data_count());
    EXPECT_EQ("solo", db->query_data_list()[0].at("only"));
    EXPECT_EQ(0, rowLogLines());
}

TEST_F(SqliteInstanceTest, MissingArgumentsAndNoDatabaseGiveMinusOne) {
    ASSERT_EQ(0, db->create_table("t", "a"));
    // The calls run while the array is being filled, in the order written, and the loop only
    // compares stored results. The null open comes last so that the cases before it have an open
    // database whatever it does.
    struct Case {
        const char* what;
        int result;
    } withDb[] = {
        {"create_table null name", db->create_table(nullptr, "a")},
        {"create_table empty columns", db->create_table("u", "")},
        {"insert_data null values", db->insert_data("t", nullptr)},
        {"insert_data empty table", db->insert_data("", "1")},
        {"change_data null condition", db->change_data("t", "a = 1", nullptr)},
        {"change_data null assignments", db->change_data("t", nullptr, "a = 1")},
        {"delete_data empty condition", db->delete_data("t", "")},
        {"record_is_exist null table", db->record_is_exist(nullptr, "1")},
        {"query_all null", db->query_all(nullptr)},
        {"query_data null condition", db->query_data("t", nullptr)},
        {"open_sqlite null", db->open_sqlite(nullptr)},
    };
    // An empty or null condition is refused and not read as "every row", so a delete or change
    // needs an explicit one.
    for (const Case& c : withDb) EXPECT_EQ(-1, c.result) << c.what;
    EXPECT_FALSE(db->table_is_exist(nullptr));
    EXPECT_TRUE(db->isOpen());  // a refused open keeps the database open

    // Without a path, create() gives a usable object with no connection.
    SqliteInstance* none = SqliteInstance::create();
    EXPECT_FALSE(none->isOpen());
    EXPECT_EQ(-1, none->close_sqlite());
    EXPECT_FALSE(none->table_is_exist("t"));
    EXPECT_EQ(-1, none->create_table("t", "a"));
    EXPECT_EQ(-1, none->insert_data("t", "1"));
    EXPECT_EQ(-1, none->change_data("t", "a = 1", "1"));
    EXPECT_EQ(-1, none->delete_data("t", "1"));
    EXPECT_EQ(-1, none->record_is_exist("t", "1"));
    EXPECT_EQ(-1, none->query_all("t"));
    EXPECT_EQ(-1, none->query_data("t", "1"));
    EXPECT_EQ(0, none->query_data_count());
}

TEST_F(SqliteInstanceTest, AFailedOpenKeepsNoConnection) {
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"a folder that does not exist", dir.path() + "/no/such/folder/x.db"},
        {"a folder", dir.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // create() returns an object even when the open fails; isOpen() is how a caller finds out.
        SqliteInstance* s = SqliteInstance::create(c.path.c_str());  // not reported
        EXPECT_FALSE(s->isOpen());
        EXPECT_EQ(-1, s->create_table("t", "a"));
        EXPECT_EQ(-1, s->query_all("t"));
        EXPECT_EQ(-1, s->close_sqlite());
        // The open of an instance that had a database fails the same way,
        // and the old database is closed first.
        SqliteInstance* t = SqliteInstance::create(path("other.db").c_str());
        ASSERT_TRUE(t->isOpen());
        // Unlike a null path, which is refused with the old database left open, a path that fails
        // costs the instance its old connection.
        EXPECT_NE(0, t->open_sqlite(c.path.c_str()));
        EXPECT_FALSE(t->isOpen());
        EXPECT_EQ(0, openHandles(path("other.db")));
        EXPECT_EQ(-1, t->insert_data("t", "1"));
    }
    // A file that is not a database opens (SQLite reads lazily) and its
    // statements fail with SQLite's code.
    std::string junk = dir.write("junk.db", std::string(4096, 'j'));
    SqliteInstance* j = SqliteInstance::create(junk.c_str());
    ASSERT_TRUE(j->isOpen());
    // isOpen() therefore says nothing about the content; the bad header shows up at the first
    // statement that reads the file.
    EXPECT_EQ(SQLITE_NOTADB, j->create_table("t", "a"));
}

TEST_F(SqliteInstanceTest, OpenWhileOpenSwitchesDatabasesAndCloseCloses) {
    ASSERT_EQ(0, db->create_table("first", "a"));
    EXPECT_EQ(1, openHandles(path()));
    ASSERT_EQ(0, db->open_sqlite(path("second.db").c_str()));
    EXPECT_EQ(0, openHandles(path()));  // the first database was closed
    EXPECT_EQ(1, openHandles(path("second.db")));
    EXPECT_FALSE(db->table_is_exist("first"));
    ASSERT_EQ(0, db->create_table("second", "a"));
    // Each file lists only its own table, so the create after the switch went to the second file.
    EXPECT_EQ("first;", outside("SELECT name FROM sqlite_master", "store.db"));
    EXPECT_EQ("second;", outside("SELECT name FROM sqlite_master", "second.db"));
    EXPECT_EQ(0, db->close_sqlite());
    EXPECT_FALSE(db->isOpen());
    EXPECT_EQ(0, openHandles(path("second.db")));
    EXPECT_EQ(-1, db->close_sqlite());
    EXPECT_EQ(-1, db->query_all("second"));
    // Reopening finds what was stored.
    ASSERT_EQ(0, db->open_sqlite(path("store.db").c_str()));
    // The same instance can be opened again after a close.
    EXPECT_TRUE(db->table_is_exist("first"));
}

TEST_F(SqliteInstanceTest, DestructionClosesTheDatabase) {
    {
        // Owns the instance made in this block; leaving the block destroys it, and s must not be
        // used afterwards.
        engine::ScopedAutoreleasePool inner;
        SqliteInstance* s = SqliteInstance::create(path("gone.db").c_str());
        ASSERT_EQ(0, s->create_table("t", "a"));
        ASSERT_EQ(0, s->insert_data("t", "1"));
        ASSERT_EQ(0, s->query_all("t"));
        EXPECT_EQ(1, openHandles(path("gone.db")));
    }
    // SQLite holds the file open while a prepared statement is unfinalised, so zero also shows
    // that the query left none behind.
    EXPECT_EQ(0, openHandles(path("gone.db")));
    EXPECT_EQ("1;", outside("SELECT a FROM t", "gone.db"));
}

TEST(SqliteValueCodingTest, EncodeAndDecodeRoundTrip) {
    struct Case {
        std::string text;
        // Base64 turns each started group of three bytes into four characters, padded with "=":
        // "hello world" has 11 bytes, so four groups and 16 characters. The last case holds bytes
        // that are not valid UTF-8 and yields "/", which belongs to the standard alphabet and not
        // the URL one.
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"a", "YQ=="},  // one character needs four bytes of output
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"hello world", "aGVsbG8gd29ybGQ="},
        {"\xE4\xB8\xAD\xE6\x96\x87 text \xFF\xFE", "5Lit5paHIHRleHQg//4="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.encoded, SqliteInstance::encodeValue(c.text)) << c.text;
        EXPECT_EQ(c.text, SqliteInstance::decodeValue(SqliteInstance::encodeValue(c.text))) << c.text;
    }
    // Lengths 0 to 299 cover all three padding cases many times over.
    for (size_t n = 0; n < 300; ++n) {
        std::string text;
        // The remainder is 0 to 254, so adding 1 gives 1 to 255; for n = 2 the bytes are 3 and 40.
        // A zero byte would cut the decoded text short and break the round trip.
        for (size_t i = 0; i < n; ++i) text += static_cast<char>(1 + (i * 37 + n) % 255);  // no zero bytes
        ASSERT_EQ(text, SqliteInstance::decodeValue(SqliteInstance::encodeValue(text))) << n;
    }
}

TEST(SqliteValueCodingTest, DecodingStopsAtTheFirstZeroByteAndRefusesNonBase64) {
    // The explicit length 5 is needed, as a plain literal would end at the zero byte before it was
    // ever encoded.
    EXPECT_EQ("ab", SqliteInstance::decodeValue(SqliteInstance::encodeValue(std::string("ab\0cd", 5))));
    EXPECT_EQ("", SqliteInstance::decodeValue(SqliteInstance::encodeValue(std::string("\0x", 2))));
    // In order: characters outside the alphabet, a length that is not a multiple of four (twice),
    // padding in the middle, and a blank. The empty result looks the same as a decoded empty
    // value.
    for (const char* bad : {"not base64!", "YQ=", "Y", "YQ==YQ==", "Y Q=="})
        EXPECT_EQ("", SqliteInstance::decodeValue(bad)) << bad;
}
