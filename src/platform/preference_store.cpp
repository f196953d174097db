/*
 * Keeps typed preferences in an SQLite table and lets callers write without waiting for the disk.
 * A write is noted in m_pending and queued for the Committer, whose thread saves it over a second
 * connection; reads look in m_pending first and then in the file, so they see a write at once.
 * m_pendingMutex guards that map and is held across file reads. A failed write shows up in the log
 * and at the next flush, not at the setter. Destroying the store first commits whatever is still
 * queued.
 */
#include "platform/preference_store.h"

#include "core/errors.h"
#include "core/json_text.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPromise>
#include <QUrl>
#include <condition_variable>
#include <deque>
#include <exception>
#include <qcorofuture.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace quenna {

Q_LOGGING_CATEGORY(lcPreferences, "quenna.preferences", QtWarningMsg)

namespace {

// migrate() writes this number as a literal in its SQL, so the two have to change together.
constexpr int kSchemaVersion = 1;

// RAII for one prepared statement.
class Statement {
public:
    // A statement that cannot be prepared leaves m_stmt null; callers test the object before using
    // it and take the reason from the connection.
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }
    void bindText(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone before the statement
        // runs. Parameters count from 1, while result columns count from 0.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    QString text(int column) const {
        // The text is fetched before its length: sqlite3_column_bytes then gives the size of that
        // UTF-8 form.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// A list is stored in one column as a JSON array, so items may contain any separator: a and b,c
// become ["a","b,c"].
QString listToText(const QStringList& list) {
    Json array = Json::array();
    for (const QString& item : list)
        array.push_back(toStd(item));
    return fromStd(array.dump());
}

// Text that does not parse, or is not an array, gives an empty list, the same result as a stored
// empty list.
QStringList listFromText(const QString& text) {
    QStringList list;
    if (auto json = parseJson(text); json && json->is_array())
        for (const Json& item : *json)
            list.append(textForm(item));
    return list;
}

} // namespace

struct PreferenceStore::Row {
    Kind kind;
    Value value;
};

namespace {

// Opens one connection to the file; raises StorageError on failure. readOnlyMode (an SQLite URI
// parameter) opens it for reading only.
sqlite3* openConnection(const QString& path, const char* readOnlyMode) {
    sqlite3* db = nullptr;
    // The URI form is needed to pass the parameter. toEncoded escapes a question mark in the path
    // itself, which would otherwise start the parameters too early.
    const QByteArray name =
        readOnlyMode ? QUrl::fromLocalFile(path).toEncoded() + '?' + readOnlyMode : QFile::encodeName(path);
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use one
    // connection at the same time. That is why the worker has its own, and why reads on m_db run
    // under m_pendingMutex.
    const int flags = readOnlyMode ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX
                                   : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails. It carries the error
        // text and still has to be closed; it is null only when there was no memory for it.
        const QString reason =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw StorageError(QStringLiteral("Cannot open preference store %1: %2").arg(path, reason));
    }
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// SQLite writes the database and, beside it, its -wal and -shm files: it needs both the file and
// its folder.
bool canWrite(const QString& path) {
    // access also refuses W_OK on a file system mounted read-only, so such a profile counts as not
    // writable whatever its mode bits say.
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::access(folder.constData(), W_OK) == 0 && ::access(file.constData(), W_OK) == 0;
}

} // namespace

// Commits the issued writes one by one, in issue order, on its own thread and connection. A failure
// is logged and kept for the next flush; a flush is answered once everything before it is done.
class PreferenceStore::Committer {
public:
    // Takes over db and closes it in the destructor, after the thread has ended.
    Committer(PreferenceStore& store, sqlite3* db) : m_store(store), m_db(db), m_thread([this] { run(); }) {}

    ~Committer() {
        {
            // The flag is set under the mutex so that the worker cannot miss it between testing
            // its condition and going to sleep.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        // Waits until the queue is empty, so destruction can take as long as the commits still
        // outstanding.
        m_thread.join();
        sqlite3_close(m_db);
    }

    Committer(const Committer&) = delete;
    Committer& operator=(const Committer&) = delete;

    void write(const QString& key, std::optional<Value> value, quint64 seq) {
        push(Op{key, std::move(value), seq, std::nullopt});
    }

    // The marker travels through the same queue as the writes, so its place there decides which
    // writes it answers for. An empty text means that none of them failed.
    QFuture<QString> flush() {
        QPromise<QString> promise;
        promise.start();
        QFuture<QString> future = promise.future();
        push(Op{QString(), std::nullopt, 0, std::move(promise)});
        return future;
    }

private:
    struct Op {
        QString key;
        std::optional<Value> value; // none: a removal
        quint64 seq;
        std::optional<QPromise<QString>> flush; // set: a flush marker, answered with a failure text
    };

    void push(Op op) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(op));
        }
        m_wake.notify_one();
    }

    void run() {
        for (;;) {
            // The queue lock covers only taking the operation out. The commit runs without it, so
            // callers can go on queueing during a slow disk write.
            Op op;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    return; // stopping, and everything issued is done
                op = std::move(m_queue.front());
                m_queue.pop_front();
            }
            if (op.flush) {
                // A failure is handed to one flush only: after one failed write, the first flush
                // gets its text and a second flush right behind it gets an empty one.
                op.flush->addResult(m_failure.value_or(QString()));
                op.flush->finish();
                m_failure.reset();
                continue;
            }
            if (auto failure = commit(op)) {
                qCWarning(lcPreferences).noquote() << *failure;
                if (!m_failure)
                    m_failure = std::move(failure);
            }
            // Reads go to the file again, unless a later write to the key is still waiting.
            std::lock_guard lock(m_store.m_pendingMutex);
            // With writes 1 and 2 to one key, finishing 1 finds seq 2 in the map and leaves it, so
            // reads keep returning the newer value. The entry also goes when its commit failed;
            // reads then show what the file still holds.
            if (auto found = m_store.m_pending.find(op.key);
                found != m_store.m_pending.end() && found->second.seq == op.seq)
                m_store.m_pending.erase(found);
        }
    }

    // A single statement outside an explicit transaction is its own atomic, durable transaction.
    std::optional<QString> commit(const Op& op) {
        // The upsert replaces the kind along with the value, so a key may change its type.
        // Deleting a key that is not there also ends in SQLITE_DONE and counts as success.
        const char* sql = op.value
                              ? "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3) "
                                "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"
                              : "DELETE FROM preferences WHERE key = ?1";
        Statement stmt(m_db, sql);
        if (stmt) {
            stmt.bindText(1, op.key);
            if (op.value)
                bindValue(stmt, *op.value);
            if (sqlite3_step(stmt.get()) == SQLITE_DONE)
                return std::nullopt;
        }
        return QStringLiteral("Cannot write preference store %1: %2")
            .arg(m_store.m_path, QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    // The kind goes into its own column because the stored value alone is ambiguous: true and the
    // integer 1 are both stored as 1, and a list is text just like a string.
    static void bindValue(Statement& stmt, const Value& value) {
        stmt.bindText(2, kindName(kindOf(value)));
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>)
                    stmt.bindText(3, v);
                else if constexpr (std::is_same_v<T, qint64>)
                    sqlite3_bind_int64(stmt.get(), 3, v);
                else if constexpr (std::is_same_v<T, double>)
                    sqlite3_bind_double(stmt.get(), 3, v);
                else if constexpr (std::is_same_v<T, bool>)
                    sqlite3_bind_int(stmt.get(), 3, v ? 1 : 0);
                else
                    stmt.bindText(3, listToText(v));
            },
            value);
    }

    PreferenceStore& m_store;
    sqlite3* m_db;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Op> m_queue;
    bool m_stopping = false;
    std::optional<QString> m_failure; // the first failure since the last flush; worker only
    std::thread m_thread;             // last: it starts running once everything above exists
};

PreferenceStore::PreferenceStore(const QString& path) : m_path(path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::exception_ptr failure;
    try {
        // The normal way in, for reading and writing. Its failure is kept, because it is the one
        // reported if the read-only attempts fail as well.
        open(nullptr);
        return;
    } catch (const StorageError&) {
        failure = std::current_exception();
    }
    // What is stored stays usable on a profile that cannot be written, rather than the program
    // refusing to start over it. A read-only WAL database needs its -shm file, which such a folder
    // cannot hold unless it is there already; "immutable" reads the file without one, which is
    // exact once the last writer has checkpointed, as a closing store does.
    if (!QFileInfo(path).isFile() || canWrite(path))
        std::rethrow_exception(failure);
    // The order matters: "immutable" ignores locks and changes by other programs, so it is tried
    // only after plain read-only access has failed.
    for (const char* mode : {"mode=ro", "immutable=1"}) {
        try {
            open(mode);
            // Setters still queue their writes in this mode. The writer connection is read-only
            // too, so each commit fails, is logged and is reported by the next flush.
            m_readOnly = true;
            qCWarning(lcPreferences).noquote() << "preference store" << path << "is read-only";
            return;
        } catch (const StorageError&) {
        }
    }
    std::rethrow_exception(failure);
}

// Leaves either both connections open and the worker running, or nothing: on a StorageError both
// are closed and m_db is null again, which lets the constructor try another mode.
void PreferenceStore::open(const char* readOnlyMode) {
    m_db = openConnection(m_path, readOnlyMode);
    sqlite3* writer = nullptr;
    try {
        // The first statements read the header, so a file that is not a database fails here,
        // before anything could be written to it.
        exec("SELECT count(*) FROM sqlite_master");
        if (!readOnlyMode) {
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=FULL");
        }
        migrate();
        // Opened after migrate(), so the table exists before the worker can prepare its first
        // statement.
        writer = openConnection(m_path, readOnlyMode);
        // synchronous is a setting of each connection; the writer is the one that needs it.
        if (!readOnlyMode &&
            sqlite3_exec(writer, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw StorageError(QStringLiteral("Cannot open preference store %1: %2")
                                   .arg(m_path, QString::fromUtf8(sqlite3_errmsg(writer))));
        m_committer = std::make_unique<Committer>(*this, writer);
    } catch (const StorageError&) {
        sqlite3_close(writer);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

PreferenceStore::~PreferenceStore() {
    // Must come first: while it drains the queue, the worker still uses this store's m_pending,
    // its mutex and m_path.
    m_committer.reset(); // commits what is still queued
    sqlite3_close(m_db);
}

void PreferenceStore::fail(const QString& action) const {
    throw StorageError(QStringLiteral("Cannot %1 preference store %2: %3")
                           .arg(action, m_path, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void PreferenceStore::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        throw StorageError(QStringLiteral("Cannot open preference store %1: %2").arg(m_path, reason));
    }
}

// Reads the schema number kept in the file's header, which is 0 in a new database. A number above
// kSchemaVersion is refused before anything in the table is read or changed.
void PreferenceStore::migrate() {
    Statement version(m_db, "PRAGMA user_version");
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW)
        fail(QStringLiteral("read"));
    const int current = sqlite3_column_int(version.get(), 0);
    if (current > kSchemaVersion)
        throw StorageError(
            QStringLiteral("Cannot open preference store %1: it was written by a newer version "
                           "(schema %2)")
                .arg(m_path)
                .arg(current));
    if (current < 1) {
        // The table and its number are set in one transaction, so neither is saved without the
        // other. If a statement fails, open() closes the connection, which rolls the transaction
        // back. The value column has no declared type, so integers, doubles and text are stored as
        // they were bound. A read-only connection cannot make this step, so opening such a file
        // fails.
        exec("BEGIN IMMEDIATE;"
             "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, "
             "value NOT NULL);"
             "PRAGMA user_version=1;"
             "COMMIT;");
    }
}

PreferenceStore::Kind PreferenceStore::kindOf(const Value& value) {
    // Relies on the enumerators of Kind being in the same order as the alternatives of Value;
    // reordering one without the other would mislabel stored values.
    return static_cast<Kind>(value.index());
}

// These names are stored in the kind column. Renaming one would make the rows already written with
// it unreadable.
QString PreferenceStore::kindName(Kind kind) {
    switch (kind) {
    case Kind::String:
        return QStringLiteral("string");
    case Kind::Int:
        return QStringLiteral("int");
    case Kind::Double:
        return QStringLiteral("double");
    case Kind::Bool:
        return QStringLiteral("bool");
    case Kind::StringList:
        return QStringLiteral("list");
    }
    return {};
}

std::optional<PreferenceStore::Kind> PreferenceStore::kindFromName(const QString& name) {
    // The reverse of kindName, found by comparing; a new kind has to be added to this list as
    // well, or its rows count as unknown.
    for (Kind kind : {Kind::String, Kind::Int, Kind::Double, Kind::Bool, Kind::StringList})
        if (kindName(kind) == name)
            return kind;
    return std::nullopt;
}

// Looks at the file alone and takes no lock. Callers hold m_pendingMutex and have checked
// m_pending first; locking it here again would deadlock.
std::optional<PreferenceStore::Row> PreferenceStore::read(const QString& key) const {
    Statement stmt(m_db, "SELECT kind, value FROM preferences WHERE key = ?1");
    if (!stmt)
        fail(QStringLiteral("read"));
    stmt.bindText(1, key);
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        fail(QStringLiteral("read"));
    const auto kind = kindFromName(stmt.text(0));
    // Raised as TypeError rather than StorageError, so the read functions treat such a row as
    // absent while the get functions pass the error on.
    if (!kind)
        throw TypeError(QStringLiteral("Preference %1 has an unknown kind %2").arg(key, stmt.text(0)));
    switch (*kind) {
    case Kind::String:
        return Row{*kind, stmt.text(1)};
    case Kind::Int:
        return Row{*kind, static_cast<qint64>(sqlite3_column_int64(stmt.get(), 1))};
    case Kind::Double:
        return Row{*kind, sqlite3_column_double(stmt.get(), 1)};
    case Kind::Bool:
        return Row{*kind, sqlite3_column_int(stmt.get(), 1) != 0};
    case Kind::StringList:
        return Row{*kind, listFromText(stmt.text(1))};
    }
    return std::nullopt;
}

namespace {

// The type must match exactly, with no conversion between numbers: a value stored by setInt makes
// getDouble throw.
template <typename T>
std::optional<T> typed(const QString& key, const std::optional<PreferenceStore::Value>& value,
                       const char* wanted) {
    if (!value)
        return std::nullopt;
    if (const T* typedValue = std::get_if<T>(&*value))
        return *typedValue;
    throw TypeError(
        QStringLiteral("Preference %1 holds a %2, not a %3")
            .arg(key, PreferenceStore::kindName(PreferenceStore::kindOf(*value)), QString::fromUtf8(wanted)));
}

} // namespace

std::optional<PreferenceStore::Value> PreferenceStore::get(const QString& key) const {
    // Held across the file read: a write that is committed meanwhile is then either still pending
    // here or already in the file, never neither.
    std::lock_guard lock(m_pendingMutex);
    // A waiting removal is an entry without a value, so the key reads as absent although its row
    // is still in the file.
    if (auto found = m_pending.find(key); found != m_pending.end())
        return found->second.value;
    auto row = read(key);
    return row ? std::optional<Value>(row->value) : std::nullopt;
}

std::optional<QString> PreferenceStore::getString(const QString& key) const {
    return typed<QString>(key, get(key), "string");
}
std::optional<qint64> PreferenceStore::getInt(const QString& key) const {
    return typed<qint64>(key, get(key), "int");
}
std::optional<double> PreferenceStore::getDouble(const QString& key) const {
    return typed<double>(key, get(key), "double");
}
std::optional<bool> PreferenceStore::getBool(const QString& key) const {
    return typed<bool>(key, get(key), "bool");
}
std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const {
    return typed<QStringList>(key, get(key), "list");
}

// The forgiving form of the getters: a value of the wrong type counts as absent and is logged once
// per key. Other errors, such as a failed read, still reach the caller.
template <typename T, typename Getter>
std::optional<T> PreferenceStore::readOrAbsent(const QString& key, Getter getter) const {
    try {
        return (this->*getter)(key);
    } catch (const TypeError& error) {
        if (!m_reportedKeys.contains(key)) {
            m_reportedKeys.insert(key);
            qCWarning(lcPreferences) << "ignoring a stored value:" << error.what();
        }
        return std::nullopt;
    }
}

std::optional<QString> PreferenceStore::readString(const QString& key) const {
    return readOrAbsent<QString>(key, &PreferenceStore::getString);
}
std::optional<qint64> PreferenceStore::readInt(const QString& key) const {
    return readOrAbsent<qint64>(key, &PreferenceStore::getInt);
}
std::optional<double> PreferenceStore::readDouble(const QString& key) const {
    return readOrAbsent<double>(key, &PreferenceStore::getDouble);
}
std::optional<bool> PreferenceStore::readBool(const QString& key) const {
    return readOrAbsent<bool>(key, &PreferenceStore::getBool);
}
std::optional<QStringList> PreferenceStore::readStringList(const QString& key) const {
    return readOrAbsent<QStringList>(key, &PreferenceStore::getStringList);
}

// Setters and remove() all end here, and it returns before anything is on disk; await flush() to
// learn whether the write succeeded.
void PreferenceStore::enqueue(const QString& key, std::optional<Value> value) {
    quint64 seq = 0;
    {
        std::lock_guard lock(m_pendingMutex);
        seq = ++m_nextSeq;
        // Entered before the write is queued. The other way round, the worker could finish first,
        // find no entry to erase, and leave one behind that hides the file from then on. The lock
        // is released before the queue's is taken, so the two are never held together.
        m_pending[key] = Pending{value, seq};
    }
    m_committer->write(key, std::move(value), seq);
}

QCoro::Task<void> PreferenceStore::flush() {
    const FailureListener listener = m_failureListener; // taken now: the store may be gone after the wait
    const QFuture<QString> answer = m_committer->flush();
    // Nothing after this line may touch a member: the destructor answers waiting flushes too, and
    // by then the store can be gone.
    const QString failure = co_await answer;
    if (failure.isEmpty())
        co_return;
    if (listener)
        listener(failure);
    throw StorageError(failure);
}

void PreferenceStore::set(const QString& key, const Value& value) {
    enqueue(key, value);
}
void PreferenceStore::setString(const QString& key, const QString& value) {
    set(key, value);
}
void PreferenceStore::setInt(const QString& key, qint64 value) {
    set(key, value);
}
void PreferenceStore::setDouble(const QString& key, double value) {
    set(key, value);
}
void PreferenceStore::setBool(const QString& key, bool value) {
    set(key, value);
}
void PreferenceStore::setStringList(const QString& key, const QStringList& value) {
    set(key, value);
}

void PreferenceStore::remove(const QString& key) {
    enqueue(key, std::nullopt);
}

// Reads and decodes the whole value, so a row of an unknown kind throws TypeError here instead of
// counting as present.
bool PreferenceStore::contains(const QString& key) const {
    return get(key).has_value();
}

std::vector<PreferenceStore::Entry> PreferenceStore::entries() const {
    // Held to the end, so that the file and the waiting writes are seen at one moment. With a and
    // b in the file, b waiting to be removed and c waiting to be added, the result is a and c.
    std::lock_guard lock(m_pendingMutex);
    Statement stmt(m_db, "SELECT key FROM preferences ORDER BY key");
    if (!stmt)
        fail(QStringLiteral("read"));
    // Keyed by the UTF-8 form, so the order stays the file's own (bytewise) order.
    std::map<QByteArray, Entry> merged;
    QStringList keys;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW)
        keys.append(stmt.text(0));
    // Keys with a waiting write are skipped here, since the file's value for them is out of date;
    // the next loop adds those that have a new value.
    for (const QString& key : keys)
        if (!m_pending.contains(key))
            if (auto row = read(key))
                merged.emplace(key.toUtf8(), Entry{key, std::move(row->value)});
    for (const auto& [key, pending] : m_pending)
        if (pending.value)
            merged.emplace(key.toUtf8(), Entry{key, *pending.value});
    std::vector<Entry> result;
    result.reserve(merged.size());
    for (auto& [utf8, entry] : merged)
        result.push_back(std::move(entry));
    return result;
}

} // namespace quenna
