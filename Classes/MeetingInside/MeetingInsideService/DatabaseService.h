// The phone book's local database: one SQLite file ("ZBMeeting.db" in the caches folder), opened
// once per process by the first use of shared(), and the serial queue its loads and imports run on.
//
// Every value reaches a statement as a bound parameter ("?" in the text), never pasted into it, so
// a name with a quote is stored as typed and cannot change what the statement does.
//
// Threads: the connection is opened in SQLite's serialised mode, so several threads may use it at
// once. A read on the connection sees what a transaction under way has written but not committed:
// whoever must see only committed rows (the edit screen's repeat check) runs on databaseQueue,
// behind the import, and writers that must not wait for an import's transaction (the main
// thread) queue there too. Locks, in this order:
//   m_writeMutex (recursive): held by every execWithSQLString and, for its whole run, by
//     inTransaction, so another thread's write waits for the transaction's end instead of joining
//     it (a transaction belongs to the connection, not to a thread: a save from the edit screen
//     would otherwise be rolled back with a failed import);
//   the engine's own connection mutex.
// inTransaction's body runs under m_writeMutex: it may use this service, and must not wait for
// another thread that writes here.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/OperationQueue.h"

struct sqlite3;
struct sqlite3_stmt;


struct SqliteStatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};
// A prepared statement; finalised when it goes.
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

class DatabaseService {
public:
    // The process's instance over "<caches folder>/ZBMeeting.db", created on first use.
    static DatabaseService& shared();

    // Opens the database at path (created when missing). A failure is logged; every statement
    // then fails.
    explicit DatabaseService(std::string path);
    ~DatabaseService();
    DatabaseService(const DatabaseService&) = delete;
    DatabaseService& operator=(const DatabaseService&) = delete;

    zmplatform::OperationQueue& databaseQueue() { return m_databaseQueue; }
    const std::string& path() const { return m_path; }

    // Runs sql with values bound to its "?" in order; true when the engine reports success.
    // Without values the text may hold several statements.
    bool execWithSQLString(const std::string& sql, const std::vector<std::string>& values = {});
    // Compiles sql with values bound; null (logged) when it cannot be prepared.
    SqliteStatement queryWithSQLString(const std::string& sql, const std::vector<std::string>& values = {});

    // Runs body between BEGIN and COMMIT; when body answers false or the commit fails, everything
    // it wrote is rolled back. True when committed. Transactions do not nest.
    bool inTransaction(const std::function<bool()>& body);

    void closeDB();

private:
    bool openSqlite();

    std::string m_path;
    sqlite3* m_db = nullptr;
    std::recursive_mutex m_writeMutex;
    zmplatform::OperationQueue m_databaseQueue;
};

