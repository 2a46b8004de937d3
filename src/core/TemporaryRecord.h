#pragma once

#include <QString>
#include <QStringList>

namespace caddora::core {

// The temporary entries this process has in flight (hidden conversion outputs beside their
// sources, upload bodies, download folders), written to a small file per process in the
// application's data folder. A run that is killed leaves its file behind, and the next start
// sweeps what it lists. An entry is a path whose file name is a prefix: every entry of its
// folder whose name begins with it belongs to it.
class TemporaryRecord
{
public:
    // Recorded while it lives; when it goes, its entries are removed from the disk and it from
    // the record.
    class Entry
    {
    public:
        explicit Entry(QString path);
        ~Entry();
        [[nodiscard]] const QString &path() const { return m_path; }
        Entry(const Entry &) = delete;
        Entry &operator=(const Entry &) = delete;

    private:
        QString m_path;
    };

    static void add(const QString &path);
    static void remove(const QString &path);
    // Removes the path's entries from the disk and the path from the record, as an Entry does
    // when it goes.
    static void discard(const QString &path);

    // Removes what this process has in flight, and its record: the last step of an orderly
    // stop after its children have ended.
    static void removeAllInFlight();

    // Removes the entries recorded by processes that are no longer running, and their records;
    // returns the paths swept. Only names with one of the application's temporary prefixes, and
    // the updates' staging folders (a UUID in "Caddora/Updates"), are ever removed, whatever a
    // record says.
    static QStringList sweepLeftovers();

    // Removes every entry of the path's folder whose name begins with the path's file name.
    static void removeWithPrefix(const QString &path);

    // The folder of the records.
    [[nodiscard]] static QString folder();
};

} // namespace caddora::core
