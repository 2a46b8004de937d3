#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace caddora::core {

// The application's user defaults: one settings store plus launch-argument overrides.
// Arguments of the form "-key value" win over the stored value for this run and are never
// written back. Safe to call from any thread.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    static UserDefaults &standard();

    // Reads "-key value" pairs (the first entry is the program and is skipped).
    void setLaunchArguments(const QStringList &arguments);
    void clearLaunchArguments();

    // Points the store at another INI file (tests use a temporary one).
    void setStoragePath(const QString &iniPath);
    [[nodiscard]] QString storagePath() const;

    [[nodiscard]] bool contains(const QString &key) const;
    // The raw value: the launch override first, then the stored value; invalid when absent.
    [[nodiscard]] QVariant value(const QString &key) const;
    [[nodiscard]] std::optional<QString> string(const QString &key) const;
    // The text of a switch that carries a value ("connectKey", "autoConvert"): absent when it is
    // missing or blank; otherwise as written, blanks included.
    [[nodiscard]] std::optional<QString> nonBlankString(const QString &key) const;
    // YES/NO, true/false and 1/0 in any letter case; anything else counts as absent.
    [[nodiscard]] std::optional<bool> optionalBool(const QString &key) const;
    [[nodiscard]] bool boolValue(const QString &key, bool fallback = false) const;
    // A whole number written in decimal; anything else counts as absent.
    [[nodiscard]] std::optional<qint64> integer(const QString &key) const;
    [[nodiscard]] std::optional<double> real(const QString &key) const;
    // A list of strings; the store keeps a list of one item as plain text, so a text counts as
    // that one item. A value of any other type counts as absent.
    [[nodiscard]] std::optional<QStringList> stringList(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Parses the boolean spellings that count; nullopt for anything else.
    [[nodiscard]] static std::optional<bool> parseBool(const QVariant &value);

Q_SIGNALS:
    // Emitted on the thread that wrote the value.
    void changed(const QString &key);

private:
    UserDefaults();
    ~UserDefaults() override;
    QSettings &settings() const;

    mutable QMutex m_mutex;
    QString m_path;
    mutable std::unique_ptr<QSettings> m_settings;
    QHash<QString, QString> m_overrides;
};

} // namespace caddora::core
