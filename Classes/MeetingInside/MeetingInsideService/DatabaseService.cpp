#include "Classes/MeetingInside/MeetingInsideService/DatabaseService.h"

#include <sqlite3.h>

#include "Classes/Utils/Log/ZMLog.h"
#include "platform/foundation/FileLocations.h"


void SqliteStatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

DatabaseService& DatabaseService::shared() {
    static DatabaseService* instance = [] {
        std::string caches = zmplatform::CachesDirectory();
        zmplatform::CreateDirectories(caches);
        return new DatabaseService(caches + "/ZBMeeting.db");
    }();
    return *instance;
}

DatabaseService::DatabaseService(std::string path)
    : m_path(std::move(path)), m_databaseQueue("zm.database") {
    openSqlite();
}

DatabaseService::~DatabaseService() {
    m_databaseQueue.cancelAll();
    m_databaseQueue.waitUntilAllOperationsAreFinished();
    closeDB();
}

bool DatabaseService::openSqlite() {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        ZMLogError("打开数据库失败 %s: %s", m_path.c_str(), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        m_db = nullptr;
        return false;
    }
    m_db = db;
    ZMLogInfo("打开数据库成功");
    return true;
}

void DatabaseService::closeDB() {
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

namespace {

bool Bind(sqlite3_stmt* statement, const std::vector<std::string>& values) {
    if (sqlite3_bind_parameter_count(statement) != static_cast<int>(values.size())) return false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].data(), static_cast<int>(values[i].size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            return false;
    }
    return true;
}

}  // namespace

SqliteStatement DatabaseService::queryWithSQLString(const std::string& sql, const std::vector<std::string>& values) {
    sqlite3_stmt* raw = nullptr;
    if (!m_db || sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()) + 1, &raw, nullptr) != SQLITE_OK ||
        !raw) {
        ZMLogError("SQL获取失败 %s", m_db ? sqlite3_errmsg(m_db) : "no database");
        sqlite3_finalize(raw);
        return nullptr;
    }
    SqliteStatement statement(raw);
    if (!Bind(raw, values)) {
        ZMLogError("SQL获取失败: the values do not fit the statement");
        return nullptr;
    }
    return statement;
}

bool DatabaseService::inTransaction(const std::function<bool()>& body) {
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    if (!execWithSQLString("BEGIN IMMEDIATE;")) return false;
    bool ok = body();
    if (ok) ok = execWithSQLString("COMMIT;");
    // A failed COMMIT leaves the transaction open: roll it back too.
    if (!ok && m_db && !sqlite3_get_autocommit(m_db)) execWithSQLString("ROLLBACK;");
    return ok;
}

bool DatabaseService::execWithSQLString(const std::string& sql, const std::vector<std::string>& values) {
    std::lock_guard<std::recursive_mutex> lock(m_writeMutex);
    bool ok = false;
    if (m_db && values.empty()) {
        char* message = nullptr;
        ok = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok) ZMLogError("SQL EXEC失败 %s", message ? message : "");
        sqlite3_free(message);
    } else if (m_db) {
        SqliteStatement statement = queryWithSQLString(sql, values);
        if (statement) {
            int rc;
            while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            }
            ok = rc == SQLITE_DONE;
            if (!ok) ZMLogError("SQL EXEC失败 %s", sqlite3_errmsg(m_db));
        }
    } else {
        ZMLogError("SQL EXEC失败: no database");
    }
    if (ok) ZMLogDebug("SQL EXEC成功");
    return ok;
}

