#include "store/ValueDatabase.h"

#include "store/ReadConnections.h"
#include "store/StoreFolder.h"
#include "store/StoreLog.h"
#include "store/StoredValue.h"
#include "store/ValueSealer.h"

#include <sodium.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Long enough for another instance's write to finish, short enough not to hang a window.
constexpr int kBusyTimeoutMs = 10000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS salt(id INTEGER PRIMARY KEY CHECK (id = 1), "
    "salt BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS sealed(name BLOB PRIMARY KEY, value BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS keyring(id INTEGER PRIMARY KEY CHECK (id = 1));";

// One prepared statement, finalized on every path out.
class Statement {
public:
    Statement(sqlite3* database, const char* sql) {
        sqlite3_prepare_v2(database, sql, -1, &m_statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool IsValid() const { return m_statement != nullptr; }
    void BindBlob(int index, const void* data, size_t size) {
        // A zero-length blob must still be a blob, not NULL, so the empty name is a name.
        static const char kEmpty = 0;
        sqlite3_bind_blob64(m_statement, index, size ? data : &kEmpty, size, SQLITE_TRANSIENT);
    }
    void BindText(int index, const char* text) {
        sqlite3_bind_text(m_statement, index, text, -1, SQLITE_STATIC);
    }
    int Step() { return sqlite3_step(m_statement); }
    sqlite3_stmt* Get() const { return m_statement; }
    std::string ColumnText(int column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return text ? std::string(text) : std::string();
    }
    std::vector<unsigned char> ColumnBlob(int column) {
        const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_statement, column));
        const int size = sqlite3_column_bytes(m_statement, column);
        return data ? std::vector<unsigned char>(data, data + size) : std::vector<unsigned char>();
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// SQLite's own word that the file is damaged, rather than busy or out of memory.
bool SaysDamaged(sqlite3* database) {
    const int code = sqlite3_errcode(database) & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

std::optional<std::vector<unsigned char>> ReadSalt(sqlite3* database) {
    Statement select(database, "SELECT salt FROM salt WHERE id = 1");
    if (!select.IsValid() || select.Step() != SQLITE_ROW)
        return std::nullopt;
    std::vector<unsigned char> salt = select.ColumnBlob(0);
    if (salt.size() != CValueSealer::kSaltBytes)
        return std::nullopt;
    return salt;
}

} // namespace

CValueDatabase::~CValueDatabase() {
    if (m_owned)
        sqlite3_close_v2(m_database);
}

CValueDatabase::CValueDatabase(CValueDatabase&& other) noexcept
    : m_database(std::exchange(other.m_database, nullptr)), m_owned(other.m_owned),
      m_path(std::move(other.m_path)), m_folder(std::move(other.m_folder)) {}

std::optional<CValueDatabase> CValueDatabase::OpenExisting(const CStoreLocation& location) {
    std::optional<CStoreFolder> folder = CStoreFolder::Open(location, CStoreFolder::Access::Read);
    if (!folder || !folder->CheckDatabase())
        return std::nullopt;
    sqlite3* database = CReadConnections::For(location.DatabasePath(), folder->DatabaseDevice(),
                                              folder->DatabaseInode(), folder->TakeDatabaseDescriptor());
    if (!database)
        return std::nullopt;
    return CValueDatabase(database, false, location);
}

std::optional<CValueDatabase> CValueDatabase::OpenForWriting(const CStoreLocation& location) {
    std::optional<CStoreFolder> folder = CStoreFolder::Open(location, CStoreFolder::Access::Write);
    if (!folder || !folder->CheckDatabase())
        return std::nullopt;
    // No symbolic link is followed, and SQLite's journal lives beside the file.
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(location.DatabasePath().c_str(), &database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(database);
        return std::nullopt;
    }
    CValueDatabase opened(database, true, location);
    sqlite3_busy_timeout(database, kBusyTimeoutMs);
    // The file SQLite opened by path must be the one checked. Temporary tables stay in
    // memory rather than in a shared temporary folder; deleted values are overwritten
    // rather than left in free pages.
    if (!folder->PathsStillMatch() ||
        !opened.Execute("PRAGMA temp_store = MEMORY; PRAGMA secure_delete = ON"))
        return std::nullopt;
    return opened;
}

bool CValueDatabase::Execute(const char* sql) {
    return sqlite3_exec(m_database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CValueDatabase::IsSound() {
    Statement check(m_database, "PRAGMA quick_check");
    if (!check.IsValid() || check.Step() != SQLITE_ROW) {
        NoteDamage();
        return false;
    }
    const std::string verdict = check.ColumnText(0);
    if (verdict == "ok")
        return true;
    NoteDamage(verdict.c_str());
    return false;
}

void CValueDatabase::NoteDamage(const char* detail) {
    if (!detail && !SaysDamaged(m_database))
        return;
    // Repairing could lose what a better tool would still save; the file stays as it is.
    ReportStoreErrorOnce("damaged " + m_path, 0,
                         "The password store's file \"" + m_path + "\" is damaged (" +
                             (detail ? detail : sqlite3_errmsg(m_database)) +
                             "); it is kept as it is, and no password is saved in it");
}

bool CValueDatabase::HasTable(const char* name) {
    Statement table(m_database, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    // The schema's names are text, which a blob never equals.
    table.BindText(1, name);
    return table.IsValid() && table.Step() == SQLITE_ROW;
}

bool CValueDatabase::HasLegacyValues() {
    return HasTable("value");
}

bool CValueDatabase::HoldsValues() {
    Statement sealed(m_database, "SELECT EXISTS (SELECT 1 FROM sealed)");
    if (!sealed.IsValid() || sealed.Step() != SQLITE_ROW || sqlite3_column_int(sealed.Get(), 0) != 0)
        return true;
    if (!HasLegacyValues())
        return false;
    Statement legacy(m_database, "SELECT EXISTS (SELECT 1 FROM value)");
    return !legacy.IsValid() || legacy.Step() != SQLITE_ROW || sqlite3_column_int(legacy.Get(), 0) != 0;
}

bool CValueDatabase::HasKeyringMark() {
    // Every write keeps the mark up to date (see Write), so where it can be it alone
    // says; looking through every value would cost each recall, a keystroke's work.
    if (HasTable("keyring")) {
        Statement mark(m_database, "SELECT EXISTS (SELECT 1 FROM keyring)");
        // Unreadable counts as marked: the stricter reading.
        return !mark.IsValid() || mark.Step() != SQLITE_ROW || sqlite3_column_int(mark.Get(), 0) != 0;
    }
    // A file of an earlier version, which kept no mark: its keyring values say.
    if (!HasTable("sealed"))
        return false;
    Statement sealed(m_database, "SELECT EXISTS (SELECT 1 FROM sealed WHERE substr(value, 1, 1) = ?)");
    const unsigned char keyring = CValueSealer::kKeyring;
    sealed.BindBlob(1, &keyring, 1);
    return !sealed.IsValid() || sealed.Step() != SQLITE_ROW || sqlite3_column_int(sealed.Get(), 0) != 0;
}

bool CValueDatabase::SetKeyringMark() {
    return Execute("INSERT OR IGNORE INTO keyring(id) VALUES (1)");
}

void CValueDatabase::ReportValuesSealedOtherwise() {
    // Counted once per run: a recall runs on every keystroke.
    const std::string subject = "sealed otherwise " + m_folder;
    if (StoreErrorReported(subject))
        return;
    sqlite3_int64 count = 0;
    if (HasTable("sealed")) {
        Statement sealed(m_database, "SELECT count(*) FROM sealed WHERE substr(value, 1, 1) IS NOT ?");
        const unsigned char keyring = CValueSealer::kKeyring;
        sealed.BindBlob(1, &keyring, 1);
        if (sealed.IsValid() && sealed.Step() == SQLITE_ROW)
            count += sqlite3_column_int64(sealed.Get(), 0);
    }
    if (HasLegacyValues()) {
        Statement legacy(m_database, "SELECT count(*) FROM value");
        if (legacy.IsValid() && legacy.Step() == SQLITE_ROW)
            count += sqlite3_column_int64(legacy.Get(), 0);
    }
    if (count == 0)
        return;
    ReportStoreErrorOnce(subject, 0,
                         "The password store \"" + m_folder + "\" holds " + std::to_string(count) +
                             (count == 1 ? " value" : " values") +
                             " not sealed with its secret in the desktop keyring; they are ignored, "
                             "since whoever can write its file could have put them there");
}

std::optional<std::vector<unsigned char>> CValueDatabase::SaltForWriting() {
    if (std::optional<std::vector<unsigned char>> salt = ReadSalt(m_database))
        return salt;
    if (HoldsValues()) {
        ReportStoreError(0, "The password store's salt is missing or damaged while it holds values; "
                            "nothing is written, so the earlier values stay as they are");
        return std::nullopt;
    }
    Statement insert(m_database, "INSERT OR REPLACE INTO salt(id, salt) VALUES (1, ?)");
    std::vector<unsigned char> fresh = CValueSealer::NewSalt();
    insert.BindBlob(1, fresh.data(), fresh.size());
    if (!insert.IsValid() || insert.Step() != SQLITE_DONE)
        return std::nullopt;
    return fresh;
}

std::optional<std::vector<unsigned char>> CValueDatabase::SealedAt(const std::vector<unsigned char>& name) {
    Statement select(m_database, "SELECT value FROM sealed WHERE name = ?");
    if (!select.IsValid()) {
        NoteDamage();
        return std::nullopt;
    }
    select.BindBlob(1, name.data(), name.size());
    const int step = select.Step();
    if (step == SQLITE_ROW)
        return select.ColumnBlob(0);
    if (step != SQLITE_DONE)
        NoteDamage();
    return std::nullopt;
}

std::optional<std::string> CValueDatabase::ReadSealed(const StoreKeys& keys,
                                                      const std::vector<unsigned char>& salt,
                                                      std::string_view ssid) {
    const CValueSealer sealer(keys, salt);
    if (const std::optional<std::vector<unsigned char>> sealed = SealedAt(sealer.NameOf(ssid)))
        return DecodeStoredValue(keys, ssid, StoredValue{salt, *sealed});
    if (!keys.keyringSecret)
        return std::nullopt;
    // A value moved under the keyring keeps the key string's name for its SSID until
    // that SSID is saved again; only the keyring's secret opens it there.
    const std::vector<unsigned char> moved =
        CValueSealer(StoreKeys{keys.keyString, nullptr}, salt).NameOf(ssid);
    if (const std::optional<std::vector<unsigned char>> sealed = SealedAt(moved))
        return sealer.Open(moved, *sealed);
    return std::nullopt;
}

std::optional<std::string> CValueDatabase::ReadLegacy(std::string_view keyString,
                                                      const std::vector<unsigned char>& salt,
                                                      std::string_view ssid) {
    if (!HasLegacyValues())
        return std::nullopt;
    Statement select(m_database, "SELECT nonce, cipher FROM value WHERE name = ?");
    if (!select.IsValid())
        return std::nullopt;
    select.BindBlob(1, ssid.data(), ssid.size());
    if (select.Step() != SQLITE_ROW)
        return std::nullopt;
    return DecodeLegacyValue(keyString, ssid,
                             LegacyStoredValue{salt, select.ColumnBlob(0), select.ColumnBlob(1)});
}

std::optional<std::string> CValueDatabase::Read(const FolderKeys& keys, std::string_view ssid) {
    const std::optional<std::vector<unsigned char>> salt = ReadSalt(m_database);
    if (!salt) {
        NoteDamage();
        return std::nullopt;
    }
    if (KeyringGuards(keys.keyring)) {
        ReportValuesSealedOtherwise();
        if (!keys.keys.keyringSecret)
            return std::nullopt;
        return ReadSealed(keys.keys, *salt, ssid);
    }
    if (std::optional<std::string> value = ReadSealed(keys.keys, *salt, ssid))
        return value;
    return ReadLegacy(keys.keys.keyString, *salt, ssid);
}

bool CValueDatabase::WriteSealed(const StoreKeys& keys, const std::vector<unsigned char>& salt,
                                 std::string_view ssid, std::string_view value) {
    const CValueSealer sealer(keys, salt);
    const std::vector<unsigned char> name = sealer.NameOf(ssid);
    const std::optional<std::vector<unsigned char>> sealed = sealer.Seal(name, value);
    if (!sealed)
        return false;
    Statement upsert(m_database, "INSERT OR REPLACE INTO sealed(name, value) VALUES (?, ?)");
    upsert.BindBlob(1, name.data(), name.size());
    upsert.BindBlob(2, sealed->data(), sealed->size());
    if (!upsert.IsValid() || upsert.Step() != SQLITE_DONE)
        return false;
    if (!keys.keyringSecret)
        return true;
    // Whatever carries the key string's name of the SSID is older now: a value moved
    // under the keyring, or one sealed otherwise, which counts for nothing here.
    const std::vector<unsigned char> older =
        CValueSealer(StoreKeys{keys.keyString, nullptr}, salt).NameOf(ssid);
    Statement remove(m_database, "DELETE FROM sealed WHERE name = ?");
    remove.BindBlob(1, older.data(), older.size());
    return remove.IsValid() && remove.Step() == SQLITE_DONE;
}

bool CValueDatabase::MoveKeyStringValues(const StoreKeys& keys, const std::vector<unsigned char>& salt) {
    struct Row {
        std::vector<unsigned char> name, sealed;
    };
    std::vector<Row> rows;
    {
        Statement select(m_database, "SELECT name, value FROM sealed WHERE substr(value, 1, 1) = ?");
        const unsigned char keyStringOnly = CValueSealer::kKeyStringOnly;
        select.BindBlob(1, &keyStringOnly, 1);
        if (!select.IsValid())
            return false;
        while (select.Step() == SQLITE_ROW)
            rows.push_back({select.ColumnBlob(0), select.ColumnBlob(1)});
    }
    // A row's name is a keyed hash of its SSID, which the row does not hold, so the
    // value is re-sealed under the keyring's secret where it is, its name bound to it
    // as before (see ReadSealed).
    const CValueSealer keyString(StoreKeys{keys.keyString, nullptr}, salt);
    const CValueSealer keyring(keys, salt);
    for (const Row& row : rows) {
        std::optional<std::string> value = keyString.Open(row.name, row.sealed);
        if (!value)
            continue; // not ours to judge: kept as it is, and ignored from now on
        const std::optional<std::vector<unsigned char>> sealed = keyring.Seal(row.name, *value);
        sodium_memzero(value->data(), value->size());
        if (!sealed)
            return false;
        Statement update(m_database, "UPDATE sealed SET value = ? WHERE name = ?");
        update.BindBlob(1, sealed->data(), sealed->size());
        update.BindBlob(2, row.name.data(), row.name.size());
        if (!update.IsValid() || update.Step() != SQLITE_DONE)
            return false;
    }
    return true;
}

bool CValueDatabase::ConvertLegacyValues(const StoreKeys& keys, const std::vector<unsigned char>& salt) {
    if (!HasLegacyValues())
        return true;
    struct Row {
        std::string name;
        std::vector<unsigned char> nonce, cipher;
    };
    std::vector<Row> rows;
    {
        Statement select(m_database, "SELECT name, nonce, cipher FROM value");
        if (!select.IsValid())
            return false;
        while (select.Step() == SQLITE_ROW) {
            const std::vector<unsigned char> name = select.ColumnBlob(0);
            rows.push_back(
                {std::string(name.begin(), name.end()), select.ColumnBlob(1), select.ColumnBlob(2)});
        }
    }
    const CValueSealer sealer(keys, salt);
    for (const Row& row : rows) {
        std::optional<std::string> value =
            DecodeLegacyValue(keys.keyString, row.name, LegacyStoredValue{salt, row.nonce, row.cipher});
        if (!value)
            continue; // not ours to judge: kept as it is
        // A value too long to be read back whole was never recallable; it goes too.
        const std::vector<unsigned char> name = sealer.NameOf(row.name);
        const std::optional<std::vector<unsigned char>> sealed = sealer.Seal(name, *value);
        sodium_memzero(value->data(), value->size());
        if (sealed) {
            Statement insert(m_database, "INSERT OR IGNORE INTO sealed(name, value) VALUES (?, ?)");
            insert.BindBlob(1, name.data(), name.size());
            insert.BindBlob(2, sealed->data(), sealed->size());
            if (!insert.IsValid() || insert.Step() != SQLITE_DONE)
                return false;
        }
        Statement remove(m_database, "DELETE FROM value WHERE name = ?");
        remove.BindBlob(1, row.name.data(), row.name.size());
        if (!remove.IsValid() || remove.Step() != SQLITE_DONE)
            return false;
    }
    bool empty = false;
    {
        Statement left(m_database, "SELECT EXISTS (SELECT 1 FROM value)");
        empty = left.IsValid() && left.Step() == SQLITE_ROW && sqlite3_column_int(left.Get(), 0) == 0;
    }
    return !empty || Execute("DROP TABLE value");
}

bool CValueDatabase::Write(const FolderKeys& folderKeys, std::string_view ssid, std::string_view value) {
    if (value.size() > CValueSealer::kLongestValue)
        return false;
    // The write lock is taken at once, so two writers creating the salt cannot race.
    if (!Execute("BEGIN IMMEDIATE")) {
        NoteDamage();
        return false;
    }
    const bool written = IsSound() && WriteInTransaction(folderKeys, ssid, value);
    if (written && Execute("COMMIT"))
        return true;
    Execute("ROLLBACK");
    return false;
}

bool CValueDatabase::WriteInTransaction(const FolderKeys& folderKeys, std::string_view ssid,
                                        std::string_view value) {
    const StoreKeys& keys = folderKeys.keys;
    const KeyringStanding& keyring = folderKeys.keyring;
    // Looked at before the schema is made: a file of an earlier version has its mark
    // only in its keyring values, and gets it written here.
    const bool marked = HasKeyringMark();
    if (!Execute(kSchema) || (marked && !SetKeyringMark()))
        return false;
    const std::optional<std::vector<unsigned char>> salt = SaltForWriting();
    if (!salt)
        return false;
    if (keys.keyringSecret) {
        // Only the write after the secret's making moves what the file holds; later, a
        // value sealed otherwise is one somebody put there.
        const bool move = keyring.secretIsNew && !marked;
        if (!move)
            ReportValuesSealedOtherwise();
        return (!move || (MoveKeyStringValues(keys, *salt) && ConvertLegacyValues(keys, *salt))) &&
               WriteSealed(keys, *salt, ssid, value) && SetKeyringMark();
    }
    if (keyring.holdsSecret || marked) {
        ReportStoreError(0, "The password store \"" + m_folder +
                                "\" keeps its passwords with a secret in the desktop keyring, "
                                "which is not at hand (" +
                                std::string(keyring.reason.empty() ? "no keyring answered" : keyring.reason) +
                                "); the password is not saved, rather than saved less safely");
        return false;
    }
    // The earlier form's value of this SSID is replaced by this write.
    Statement remove(m_database, HasLegacyValues() ? "DELETE FROM value WHERE name = ?" : "SELECT ?");
    remove.BindBlob(1, ssid.data(), ssid.size());
    return remove.IsValid() && remove.Step() != SQLITE_ERROR && WriteSealed(keys, *salt, ssid, value) &&
           ConvertLegacyValues(keys, *salt);
}
