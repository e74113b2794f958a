// The phone book's import of 5,000 device contacts (one existence query and one write per contact,
// all in one transaction) followed by the load of the list, beside the same rows inserted
// with bound statements in one plain transaction followed by the same load. Each round runs both
// sides on fresh database files, in alternating order; prints min and median ratios.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <unistd.h>

#include "Classes/MeetingInside/MeetingInsideService/DatabaseService.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallViewModel.h"
#include "bench/common/BenchCommon.h"
#include "platform/contactstore/ContactStore.h"

namespace fs = std::filesystem;

namespace {

constexpr int kContacts = 5000;

struct Row {
    std::string name, number;
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (int i = 0; i < kContacts; ++i)
        rows.push_back({"Family" + std::to_string(i % 97) + "Given" + std::to_string(i), std::to_string(13000000000LL + i)});
    return rows;
}

void WriteContacts(const fs::path& path, const std::vector<Row>& rows) {
    std::ofstream out(path);
    out << "[";
    for (size_t i = 0; i < rows.size(); ++i)
        out << (i ? "," : "") << "{\"identifier\":\"" << i << "\",\"givenName\":\"" << rows[i].name
            << "\",\"phoneNumbers\":[\"+86 " << rows[i].number << "\"]}";
    out << "]";
}

double Ms(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

double Ours(const fs::path& dir, const fs::path& contacts) {
    fs::remove(dir / "ours.db");
    DatabaseService db((dir / "ours.db").string());
    auto store = std::make_shared<zmplatform::CNContactStore>(contacts.string());
    auto vm = PhoneCallViewModel::create(db, store);
    std::promise<void> done;
    auto sub = vm->signalNeedReloadContact().subscribe([&](const PhoneCallViewModel::ReloadResult&) { done.set_value(); });
    auto start = std::chrono::steady_clock::now();
    vm->syncLocalContacts();
    done.get_future().get();
    double ms = Ms(start);
    if (vm->dataSource().size() != static_cast<size_t>(kContacts)) std::fprintf(stderr, "import lost rows\n");
    return ms;
}

double Plain(const fs::path& dir, const std::vector<Row>& rows) {
    fs::remove(dir / "plain.db");
    DatabaseService db((dir / "plain.db").string());
    db.execWithSQLString(
        "CREATE TABLE IF NOT EXISTS contactInfo(name text NOT NULL, phoneNumber text NOT NULL UNIQUE, email text, "
        "position text, company text, address text);");
    auto start = std::chrono::steady_clock::now();
    db.execWithSQLString("BEGIN");
    for (const Row& r : rows)
        db.execWithSQLString(
            "REPLACE INTO contactInfo (name,phoneNumber,email,position,company,address) VALUES(?,?,?,?,?,?);",
            {r.name, r.number, "(null)", "(null)", "(null)", "(null)"});
    db.execWithSQLString("COMMIT");
    size_t count = 0;
    auto statement = db.queryWithSQLString("SELECT * FROM contactInfo ORDER BY name");
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
        PhoneCallModel m;
        m.name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        m.phoneNumber = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
        ++count;
    }
    double ms = Ms(start);
    if (count != rows.size()) std::fprintf(stderr, "plain insert lost rows\n");
    return ms;
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    fs::path dir = fs::temp_directory_path() / ("bench_phonebook_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto rows = Rows();
    WriteContacts(dir / "contacts.json", rows);
    zmplatform::CNContactStore::setAuthorizationStatus(zmplatform::CNAuthorizationStatus::Authorized);
    std::vector<double> ours, plain;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            ours.push_back(Ours(dir, dir / "contacts.json"));
            plain.push_back(Plain(dir, rows));
        } else {
            plain.push_back(Plain(dir, rows));
            ours.push_back(Ours(dir, dir / "contacts.json"));
        }
    }
    fs::remove_all(dir);
    zmbench::PrintLoadAverage("after");
    zmbench::PrintRatioLine("import and load of 5000 contacts, min", "import", Min(ours), "one transaction", Min(plain),
                            "import/transaction", 1, " ms");
    zmbench::PrintRatioLine("import and load of 5000 contacts, median", "import", zmbench::Percentile(ours, 0.5),
                            "one transaction", zmbench::Percentile(plain, 0.5), "import/transaction", 1, " ms");
    return 0;
}
