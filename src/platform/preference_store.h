#pragma once
// The persistent key-value store: one SQLite file, one table of typed values. Every write is its
// own transaction, so an acknowledged write survives a crash and a value is never half written.
//
// Writes are issued on the caller's thread and committed, in issue order, by one worker thread with
// its own connection, so that no file sync ever blocks the caller. An issued write is visible to
// every read at once; flush() acknowledges it once it is durable.
//
// A profile that cannot be written (a read-only mount, a folder without write permission) is opened
// for reading: what was stored stays usable, and every change fails at its flush.

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;

namespace quenna {

class PreferenceStore {
public:
    enum class Kind { String, Int, Double, Bool, StringList };
    using Value = std::variant<QString, qint64, double, bool, QStringList>;
    struct Entry {
        QString key;
        Value value;
    };

    // Called with the failure's text when a flush finds a write that failed, on the flushing thread.
    using FailureListener = std::function<void(const QString& failure)>;

    // Opens (creating when absent) the database at path. Raises StorageError naming the file and
    // the reason when it cannot be used; an existing file is never deleted or overwritten. An
    // existing database that cannot be written is opened read-only (see isReadOnly()).
    explicit PreferenceStore(const QString& path);
    // Waits until every issued write is committed: quitting loses nothing.
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Typed getters: empty for an absent key, TypeError when the stored kind differs.
    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    std::optional<Value> get(const QString& key) const;

    // Readers for the values the program keeps for itself: a value of another kind (a damaged or
    // foreign write) reads as absent and is logged once per key, so that one bad value never stops
    // the program. Storage failures still raise.
    std::optional<QString> readString(const QString& key) const;
    std::optional<qint64> readInt(const QString& key) const;
    std::optional<double> readDouble(const QString& key) const;
    std::optional<bool> readBool(const QString& key) const;
    std::optional<QStringList> readStringList(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setBool(const QString& key, bool value);
    void setStringList(const QString& key, const QStringList& value);
    // Writes are queued for the worker; reads see them at once. A write that fails to commit is
    // logged and raised by the next flush().
    void set(const QString& key, const Value& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    // Every entry, sorted by key.
    std::vector<Entry> entries() const;

    // Completes once every write issued before the call is durable on disk. Raises StorageError
    // ("Cannot write preference store ...") when any write issued since the previous flush failed to
    // commit. Touches nothing of the store after its wait, so the store may be gone by then.
    QCoro::Task<void> flush();

    const QString& path() const { return m_path; }
    // Whether the file could only be opened for reading: every write then fails.
    bool isReadOnly() const { return m_readOnly; }
    // Told of every failed write that a flush reports, before the flush raises it, so that the
    // program can tell the user once for all its callers.
    void setFailureListener(FailureListener listener) { m_failureListener = std::move(listener); }
    static Kind kindOf(const Value& value);
    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString& name);

private:
    struct Row;
    class Committer;
    // A write not yet committed: a value, or none for a removal. seq tells the worker whether a
    // later write to the same key has replaced it in the meantime.
    struct Pending {
        std::optional<Value> value;
        quint64 seq;
    };

    std::optional<Row> read(const QString& key) const;
    void enqueue(const QString& key, std::optional<Value> value);
    // Opens both connections and the committer; readOnlyMode is an SQLite URI parameter such as
    // "mode=ro", or null for the normal read-write store.
    void open(const char* readOnlyMode);
    void migrate();
    void exec(const char* sql);
    [[noreturn]] void fail(const QString& action) const;
    template <typename T, typename Getter>
    std::optional<T> readOrAbsent(const QString& key, Getter getter) const;

    QString m_path;
    bool m_readOnly = false;
    FailureListener m_failureListener;
    sqlite3* m_db = nullptr;              // reads, on the caller's thread
    mutable QSet<QString> m_reportedKeys; // values of the wrong kind already logged
    // Issued writes not yet committed; the worker drops an entry once its last write is done.
    mutable std::mutex m_pendingMutex;
    std::map<QString, Pending> m_pending;
    quint64 m_nextSeq = 0;
    std::unique_ptr<Committer> m_committer;
};

} // namespace quenna
